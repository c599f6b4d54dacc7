' Drives the rate-control filter from a script by its registered name:
'   cscript //nologo DynRateCtrl.vbs [rate]
' Register the module first (regsvr32 QMVDynRateCtrl.dll). Prints what it reads back, one
' "name=value" a line; the exit code is 0 when every value read back is the one set, the
' number of values that did not otherwise, and 10 when the filter cannot be created.
Option Explicit

Const CannotCreateExitCode = 10

' Why CreateObject failed, and how to fix it for this host's bitness: a 32-bit host finds
' only the 32-bit build's registration, a 64-bit host only the 64-bit one's.
Function CannotCreateMessage(reason)
    Dim environment, bits, otherHost
    Set environment = CreateObject("WScript.Shell").Environment("Process")
    If environment("PROCESSOR_ARCHITECTURE") = "x86" Then
        bits = "32"
        If environment("PROCESSOR_ARCHITEW6432") <> "" Then
            otherHost = "; or, if you registered the 64-bit build, run this script with" & _
                " %SystemRoot%\System32\cscript.exe"
        End If
    Else
        bits = "64"
        otherHost = "; or, if you registered the 32-bit build, run this script with" & _
            " %SystemRoot%\SysWOW64\cscript.exe"
    End If
    CannotCreateMessage = "DynRateCtrl.vbs: cannot create QMVDynRateCtrl.DynRateCtrl (" & _
        reason & "). This " & bits & "-bit script host needs the " & bits & _
        "-bit build registered: regsvr32 QMVDynRateCtrl.dll from that build's folder" & _
        otherHost & "."
End Function

Dim rate, filter, failures
rate = 2.5
If WScript.Arguments.Count > 0 Then rate = CDbl(WScript.Arguments(0))
failures = 0

On Error Resume Next
Set filter = CreateObject("QMVDynRateCtrl.DynRateCtrl")
If Err.Number <> 0 Then
    WScript.Echo CannotCreateMessage(Err.Description)
    WScript.Quit CannotCreateExitCode
End If
On Error GoTo 0

filter.Enable = True
filter.Rate = rate
WScript.Echo "Rate=" & filter.Rate
WScript.Echo "Enable=" & filter.Enable
If filter.Rate <> rate Or filter.Enable <> True Then failures = failures + 1

' Out of range: the filter answers a success code and keeps its rate.
filter.Rate = 20
WScript.Echo "RateAfterOutOfRange=" & filter.Rate
If filter.Rate <> rate Then failures = failures + 1

' Back to the defaults (API level 0), while the filter is stopped.
filter.ResetToDefaultsEx 0
WScript.Echo "RateAfterReset=" & filter.Rate
If filter.Rate <> 1 Then failures = failures + 1

' The common members answer through the same object.
WScript.Echo "FilterName=" & filter.FilterName
WScript.Echo "FilterState=" & filter.FilterState
WScript.Echo "Pins=" & filter.InputPinsCount & "," & filter.OutputPinsCount
' The pins, and so their names (InputPinName, OutputPinName), exist once the filter is in a
' graph; a script that only creates the filter sees their count.
If filter.FilterState <> 0 Then failures = failures + 1

' Settings to an XML file beside the script and back.
Dim file
file = Left(WScript.ScriptFullName, InStrRev(WScript.ScriptFullName, "\")) & "DynRateCtrl.xml"
filter.Rate = rate
filter.ExportSettings file
filter.Rate = 1
filter.ImportSettings file
WScript.Echo "RateAfterImport=" & filter.Rate
If filter.Rate <> rate Then failures = failures + 1
CreateObject("Scripting.FileSystemObject").DeleteFile file

' GetAdjustedDuration takes a 64-bit integer by reference, a type VBScript has not got:
' call it from a compiled client instead.

Set filter = Nothing
WScript.Quit failures

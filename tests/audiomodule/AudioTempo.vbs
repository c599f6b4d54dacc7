' Creates the audio tempo filter by its registered name and drives it through IDispatch alone:
'   cscript //nologo AudioTempo.vbs rate
' Prints what it reads back, one "name=value" a line; exits with 10 when the filter cannot be
' created.
Option Explicit

Dim filter
On Error Resume Next
Set filter = CreateObject("QMAAudioTempo.AudioTempo")
If Err.Number <> 0 Then
    WScript.Echo "AudioTempo.vbs: cannot create QMAAudioTempo.AudioTempo (" & Err.Description & _
        "). Register it first: regsvr32 QMAAudioTempo.dll"
    WScript.Quit 10
End If
On Error GoTo 0

filter.Enable = True
filter.Rate = CDbl(WScript.Arguments(0))
WScript.Echo "Rate=" & filter.Rate
WScript.Echo "Enable=" & filter.Enable
WScript.Echo "FilterName=" & filter.FilterName
WScript.Echo "Pins=" & filter.InputPinsCount & "," & filter.OutputPinsCount

; The Windows installer of the filters, built by scripts/package.sh with makensis, which
; defines:
;   QMV_VERSION, QMV_MAKER, QMV_PRODUCT   version and names, from src/common/ModuleVersion.h
;   QMV_SETTINGS_PARENT                   the key below HKCU holding the filters' settings
;   QMV_PAYLOAD                           the release folder (the zip's content)
;   QMV_PAYLOAD_LIST                      the generated lists of its files and DLLs
;   QMV_OUTFILE                           the installer to write
; The 32-bit DLLs go to the 32-bit system folder, the 64-bit ones (on 64-bit Windows) to the
; native one, each registered by the regsvr32 of its bitness. Everything else goes to
; $INSTDIR with the uninstaller. Silent with /S; the uninstaller keeps the user's saved
; settings unless /REMOVESETTINGS is given or the box is ticked.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"
!include "${QMV_PAYLOAD_LIST}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QMVDynRateCtrl"
!define UNINSTALLER "Uninstall.exe"

Name "${QMV_PRODUCT} ${QMV_VERSION}"
OutFile "${QMV_OUTFILE}"
InstallDir "$PROGRAMFILES\QMVDynRateCtrl"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${QMV_VERSION}"
VIAddVersionKey "ProductName" "${QMV_PRODUCT}"
VIAddVersionKey "CompanyName" "${QMV_MAKER}"
VIAddVersionKey "FileVersion" "${QMV_VERSION}"
VIAddVersionKey "ProductVersion" "${QMV_VERSION}"
VIAddVersionKey "FileDescription" "${QMV_PRODUCT} Setup"
VIAddVersionKey "LegalCopyright" "Copyright (C) ${QMV_MAKER}"

!insertmacro MUI_PAGE_LICENSE "${QMV_PAYLOAD}/LICENSE"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var RegisterFailures

; regsvr32 of the system folder `folder` on `folder\name`; `options` adds /u to unregister.
; A failure is counted and said, with the exit code, in the details.
!macro RunRegsvr32 folder name options
    ExecWait '"${folder}\regsvr32.exe" /s ${options} "${folder}\${name}"' $0
    ${If} $0 != 0
        DetailPrint "regsvr32 ${options} ${folder}\${name} failed with exit code $0"
        IntOp $RegisterFailures $RegisterFailures + 1
    ${EndIf}
!macroend

; One file of the release below $INSTDIR: its folder there with backslashes, in the payload
; with slashes.
!macro InstallPayloadFile folder payloadFolder name
    SetOutPath "$INSTDIR\${folder}"
    File "${QMV_PAYLOAD}/${payloadFolder}/${name}"
!macroend
!macro RemovePayloadFile folder payloadFolder name
    Delete "$INSTDIR\${folder}\${name}"
!macroend
!macro RemovePayloadFolder folder
    RMDir "$INSTDIR\${folder}"
!macroend

; The DLLs of one architecture: into the system folder the file system shows now, then
; registered there.
!macro InstallModule arch name
    SetOutPath "$SYSDIR"
    File "${QMV_PAYLOAD}/${arch}/bin/${name}"
    !insertmacro RunRegsvr32 "$SYSDIR" "${name}" ""
!macroend
!macro InstallModule32 name
    !insertmacro InstallModule i686 "${name}"
!macroend
!macro InstallModule64 name
    !insertmacro InstallModule x86_64 "${name}"
!macroend
!macro UnregisterModule name
    !insertmacro RunRegsvr32 "$SYSDIR" "${name}" "/u"
!macroend
!macro RemoveModule name
    Delete /REBOOTOK "$SYSDIR\${name}"
!macroend
!macro RemoveEmptySettingsKey key
    DeleteRegKey /ifempty HKCU "${key}"
!macroend

Section "Filters" SectionFilters
    SectionIn RO
    StrCpy $RegisterFailures 0
    ; The uninstaller first: a failed install can still be removed.
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    !insertmacro QMV_PAYLOAD_FILES InstallPayloadFile

    !insertmacro QMV_MODULES_32 InstallModule32
    ${If} ${RunningX64}
        ${DisableX64FSRedirection}
        !insertmacro QMV_MODULES_64 InstallModule64
        ${EnableX64FSRedirection}
    ${EndIf}

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${QMV_PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${QMV_VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${QMV_MAKER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

    ${If} $RegisterFailures != 0
        MessageBox MB_ICONSTOP "$RegisterFailures of the filter DLLs could not be registered \
            (see the details). Run the uninstaller, then this setup again from an \
            administrator account." /SD IDOK
        SetErrorLevel 3
        Abort
    ${EndIf}
SectionEnd

Var KeepSettings

; Ticked, the uninstaller removes the saved settings too.
Section /o "un.Saved settings of the filters" SectionSettings
SectionEnd

Function un.onInit
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/REMOVESETTINGS" $1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SectionSettings}
    ${EndIf}
FunctionEnd

Section "un.Filters" SectionUnFilters
    SectionIn RO
    StrCpy $RegisterFailures 0
    ; Unregistering deletes the settings: kept aside and put back unless they are to go.
    StrCpy $KeepSettings 0
    ${IfNot} ${SectionIsSelected} ${SectionSettings}
        InitPluginsDir
        ExecWait '"$SYSDIR\reg.exe" export "HKCU\${QMV_SETTINGS_PARENT}" \
            "$PLUGINSDIR\settings.reg" /y' $0
        ${If} $0 == 0
            StrCpy $KeepSettings 1
        ${EndIf}
    ${EndIf}

    ${If} ${RunningX64}
        ${DisableX64FSRedirection}
        !insertmacro QMV_MODULES_64 UnregisterModule
        !insertmacro QMV_MODULES_64 RemoveModule
        ${EnableX64FSRedirection}
    ${EndIf}
    !insertmacro QMV_MODULES_32 UnregisterModule
    !insertmacro QMV_MODULES_32 RemoveModule

    ${If} ${SectionIsSelected} ${SectionSettings}
        DeleteRegKey HKCU "${QMV_SETTINGS_PARENT}"
        !insertmacro QMV_SETTINGS_PARENTS RemoveEmptySettingsKey
    ${ElseIf} $KeepSettings == 1
        ExecWait '"$SYSDIR\reg.exe" import "$PLUGINSDIR\settings.reg"' $0
        ${If} $0 != 0
            DetailPrint "The saved settings could not be put back: reg import exit code $0"
        ${EndIf}
    ${EndIf}

    !insertmacro QMV_PAYLOAD_FILES RemovePayloadFile
    !insertmacro QMV_PAYLOAD_FOLDERS RemovePayloadFolder
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${If} $RegisterFailures != 0
        SetErrorLevel 3
    ${EndIf}
SectionEnd

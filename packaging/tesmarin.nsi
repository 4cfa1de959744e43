; The per-user installer. tools/release.sh passes VERSION (1.2.3), VERSION4 (1.2.3.0),
; STAGE (the folder with the files to ship), ICON and OUTFILE.
;
; Silent: /S, with /STARTUP=0|1 and /SCREENSAVER=0|1 to override the options. Exit code 0
; on success, 2 when tesmarin could not be replaced (for example while its lock screen
; runs) or a file could not be written.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel user

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tesmarin"
; The very value the tray menu's "Start with Windows" reads and writes.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SPI_SETSCREENSAVEACTIVE 0x0011
!define SPIF_BOTH 3 ; SPIF_UPDATEINIFILE | SPIF_SENDCHANGE
!define SYNCHRONIZE 0x00100000

Name "tesmarin"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\tesmarin"
BrandingText "tesmarin ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "tesmarin"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "tesmarin ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "The tesmarin authors"
VIAddVersionKey /LANG=1033 "LegalCopyright" "MIT License, The tesmarin authors"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start tesmarin"
!define MUI_FINISHPAGE_RUN_FUNCTION startTray
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var trayWasRunning

; Asks a running tray to end the way its Quit command does (it takes WM_CLOSE as Quit)
; and waits for its process. A lock screen is a process of its own and is never asked.
!macro defineCloseTray un
Function ${un}closeTray
    StrCpy $trayWasRunning 0
    FindWindow $0 "TesmarinTray"
    ${If} $0 <> 0
        StrCpy $trayWasRunning 1
        System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1)'
        System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r1) p.r2'
        SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
        ${If} $2 <> 0
            System::Call 'kernel32::WaitForSingleObject(p r2, i 10000)'
            System::Call 'kernel32::CloseHandle(p r2)'
        ${EndIf}
    ${EndIf}
FunctionEnd

; $0 = the first program file that another process still holds, or "" when none does.
; Nobody else may have it open: a running tesmarin (a lock screen, the set-up dialog)
; maps its file, so the file cannot be opened exclusively. Waits a few seconds for
; processes that are ending.
Function ${un}busyFile
    StrCpy $3 0
    ${Do}
        StrCpy $0 ""
        ${ForEach} $1 0 1 + 1
            ${If} $1 = 0
                StrCpy $4 "$INSTDIR\tesmarin.exe"
            ${Else}
                StrCpy $4 "$INSTDIR\tesmarin.scr"
            ${EndIf}
            ${If} ${FileExists} $4
            ${AndIf} $0 == ""
                ; GENERIC_READ | GENERIC_WRITE | DELETE, no sharing, OPEN_EXISTING
                System::Call 'kernel32::CreateFileW(w r4, i 0xC0010000, i 0, p 0, i 3, i 0x80, p 0) p.r5'
                ${If} $5 = -1
                    StrCpy $0 $4
                ${Else}
                    System::Call 'kernel32::CloseHandle(p r5)'
                ${EndIf}
            ${EndIf}
        ${Next}
        ${If} $0 == ""
        ${OrIf} $3 >= 30
            ${Break}
        ${EndIf}
        Sleep 100
        IntOp $3 $3 + 1
    ${Loop}
FunctionEnd

Function ${un}restartTray
    ${If} $trayWasRunning = 1
    ${AndIf} ${FileExists} "$INSTDIR\tesmarin.exe"
        Exec '"$INSTDIR\tesmarin.exe"'
    ${EndIf}
FunctionEnd

; Takes tesmarin off the screen-saver setting, only where that names this installation's
; .scr (the long or the short form of its path).
Function ${un}clearScreenSaver
    ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    GetFullPathName /SHORT $1 "$INSTDIR\tesmarin.scr"
    ${If} $0 == "$INSTDIR\tesmarin.scr"
    ${OrIf} $0 == $1
        DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
        WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "0"
        System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 0, p 0, i ${SPIF_BOTH})'
    ${EndIf}
FunctionEnd
!macroend
!insertmacro defineCloseTray ""
!insertmacro defineCloseTray "un."

Section "tesmarin" secMain
    SectionIn RO
    Call closeTray
    ${Do}
        Call busyFile
        ${If} $0 == ""
            ${Break}
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "tesmarin is still running (perhaps its lock screen):$\r$\n$0$\r$\n$\r$\nUnlock it or close it, then choose Retry." /SD IDCANCEL IDRETRY retry
        Call restartTray
        DetailPrint "tesmarin is in use: nothing was changed."
        SetErrorLevel 2
        Abort
        retry:
    ${Loop}

    SetOutPath "$INSTDIR"
    ClearErrors
    File "${STAGE}\tesmarin.exe"
    File "${STAGE}\tesmarin.scr"
    File "${STAGE}\README.txt"
    File "${STAGE}\LICENSE.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "Could not write the program files into $INSTDIR." /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}

    CreateShortCut "$SMPROGRAMS\tesmarin.lnk" "$INSTDIR\tesmarin.exe" "" "$INSTDIR\tesmarin.exe" 0

    WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "tesmarin"
    WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "The tesmarin authors"
    WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\tesmarin.exe,0"
    WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

Section "Start with Windows" secStartup
SectionEnd

Section /o "Use as my screen saver" secSaver
SectionEnd

; The options are applied here, ticked or not: an update can also turn one off.
Section "-options"
    ${If} ${SectionIsSelected} ${secStartup}
        WriteRegStr HKCU "${RUN_KEY}" "tesmarin" '"$INSTDIR\tesmarin.exe" tray'
    ${Else}
        DeleteRegValue HKCU "${RUN_KEY}" "tesmarin"
    ${EndIf}
    ${If} ${SectionIsSelected} ${secSaver}
        ; What the .scr file's Install verb does for the current user.
        WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$INSTDIR\tesmarin.scr"
        WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
        System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_BOTH})'
    ${Else}
        Call clearScreenSaver
    ${EndIf}
    Call restartTray
SectionEnd

; The finish page's "Start tesmarin", unless the update already started it again.
Function startTray
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "Local\TesmarinTray") p.r0'
    ${If} $0 = 0
        Exec '"$INSTDIR\tesmarin.exe"'
    ${Else}
        System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
FunctionEnd

; Section ids are known only below the sections.
Function .onInit
    SetShellVarContext current
    ; An update offers what is in force now; a first install offers the defaults.
    ReadRegStr $0 HKCU "${UNINST_KEY}" "DisplayVersion"
    ${If} $0 != ""
        ReadRegStr $1 HKCU "${RUN_KEY}" "tesmarin"
        ${If} $1 == ""
            !insertmacro UnselectSection ${secStartup}
        ${EndIf}
        ReadRegStr $1 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
        ${If} $1 == "$INSTDIR\tesmarin.scr"
            !insertmacro SelectSection ${secSaver}
        ${EndIf}
    ${EndIf}
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/STARTUP=" $1
    ${IfNot} ${Errors}
        ${If} $1 == 1
            !insertmacro SelectSection ${secStartup}
        ${Else}
            !insertmacro UnselectSection ${secStartup}
        ${EndIf}
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/SCREENSAVER=" $1
    ${IfNot} ${Errors}
        ${If} $1 == 1
            !insertmacro SelectSection ${secSaver}
        ${Else}
            !insertmacro UnselectSection ${secSaver}
        ${EndIf}
    ${EndIf}
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section "Uninstall"
    Call un.closeTray
    Call un.busyFile
    ${If} $0 != ""
        Call un.restartTray
        MessageBox MB_OK|MB_ICONSTOP "tesmarin is still running (perhaps its lock screen):$\r$\n$0$\r$\n$\r$\nUnlock it or close it, then uninstall again. Nothing was removed." /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}

    Delete "$INSTDIR\tesmarin.exe"
    Delete "$INSTDIR\tesmarin.scr"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\tesmarin.lnk"
    DeleteRegValue HKCU "${RUN_KEY}" "tesmarin"
    Call un.clearScreenSaver
    DeleteRegKey HKCU "${UNINST_KEY}"

    ; The password, settings and log stay unless the user asks: silent removal keeps them.
    ${If} ${FileExists} "$APPDATA\Tesmarin\*.*"
        MessageBox MB_YESNO|MB_DEFBUTTON2|MB_ICONQUESTION "Also delete your tesmarin password, settings and log ($APPDATA\Tesmarin)?" /SD IDNO IDNO keep
        RMDir /r "$APPDATA\Tesmarin"
        keep:
    ${EndIf}
SectionEnd

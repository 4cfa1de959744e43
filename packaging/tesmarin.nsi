; The per-user installer. tools/release.sh passes VERSION (1.2.3), VERSION4 (1.2.3.0),
; STAGE (the folder with the files to ship), SIZEKB (their size), ICON, SIDE (the welcome
; and finish pages' picture) and OUTFILE.
; With a certificate it also passes SIGN, the script that signs a program in place.
;
; Silent: /S, with /STARTUP=0|1 and /SCREENSAVER=0|1 to override the options. Exit code 0
; on success, 2 when tesmarin could not be replaced (for example while its lock screen
; runs) or a file could not be written; the installed version then stays as it was. The
; uninstaller exits with 2 when tesmarin runs or a file could not be removed. tesmarin is
; registered under App Paths (HKCU's), so that Run and cmd's start find it by name.
; /ALLUSERS, run as an administrator: the machine-wide install, into Program Files, under
; HKLM (its uninstall entry, its App Paths name, its Run value for /STARTUP=1, the Event
; Log's source, the policy templates where the packaging has them), writing nothing to the
; installing account's HKCU: deployment tools run it as SYSTEM. Without administrator rights
; it writes nothing and exits with 3 (its uninstaller too). An update keeps the scope it finds.
; English and Korean, chosen by the user's display language.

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
; Apps & features shows a per-user and a machine-wide install side by side: the name says which.
!define NAME_USER "tesmarin"
!define NAME_MACHINE "tesmarin (all users)"
; Where Run (Win+R), cmd's start and PowerShell's Start-Process find "tesmarin" by name.
!define APP_PATHS_KEY "Software\Microsoft\Windows\CurrentVersion\App Paths\tesmarin.exe"
; The very value the tray menu's "Start with Windows" reads and writes.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SPI_SETSCREENSAVEACTIVE 0x0011
!define SPIF_BOTH 3 ; SPIF_UPDATEINIFILE | SPIF_SENDCHANGE
!define SYNCHRONIZE 0x00100000
; The Event Log's source: the program is its own message file (src/res/messages.mc).
!define EVENT_KEY "SYSTEM\CurrentControlSet\Services\EventLog\Application\tesmarin"
!define POLICY_DIR "$WINDIR\PolicyDefinitions"
!define NEEDS_ADMIN 3 ; the exit code of /ALLUSERS without administrator rights

Name "tesmarin"
OutFile "${OUTFILE}"
!ifdef SIGN
    ; The uninstaller is signed before it is packed, so the one written on the user's PC
    ; carries the signature; the installer once it is written. A failed signing fails the build.
    !uninstfinalize 'bash "${SIGN}" "%1"' = 0
    !finalize 'bash "${SIGN}" "%1"' = 0
!endif
InstallDir "$LOCALAPPDATA\Programs\tesmarin"
; An update goes where the installed copy is.
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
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

Var trayWasRunning
Var otherTrayNote ; the finish page's word on a tesmarin of another folder, or ""
Var leftBehind    ; the files a removal could not delete, one a line
Var allUsers      ; 1: the machine-wide install (SetShellVarContext all, SHCTX is HKLM)

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE}"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$(MUI_TEXT_FINISH_INFO_TEXT)$otherTrayNote"
!define MUI_FINISHPAGE_TEXT_LARGE ; room for the note and a long path
!define MUI_PAGE_CUSTOMFUNCTION_SHOW finishShow
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(startText)"
!define MUI_FINISHPAGE_RUN_FUNCTION startTray
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; No language dialog: the first language that matches the user's display language, else English.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Korean"

LangString secStartupName ${LANG_ENGLISH} "Start with Windows"
LangString secStartupName ${LANG_KOREAN} "Windows 시작 시 실행"
LangString secSaverName ${LANG_ENGLISH} "Use as my screen saver"
LangString secSaverName ${LANG_KOREAN} "화면 보호기로 사용"
LangString startText ${LANG_ENGLISH} "Start tesmarin"
LangString startText ${LANG_KOREAN} "tesmarin 시작"
LangString inUse ${LANG_ENGLISH} "tesmarin is still running (perhaps its lock screen):$\r$\n$0$\r$\n$\r$\nUnlock it or close it, then choose Retry."
LangString inUse ${LANG_KOREAN} "tesmarin이 아직 실행 중이에요 (잠금 화면일 수 있어요):$\r$\n$0$\r$\n$\r$\n잠금을 풀거나 닫은 뒤 다시 시도를 누르세요."
LangString inUseDetail ${LANG_ENGLISH} "tesmarin is in use: nothing was changed."
LangString inUseDetail ${LANG_KOREAN} "tesmarin이 사용 중이라 아무것도 바꾸지 않았어요."
LangString notWritten ${LANG_ENGLISH} "Could not write $0.$\r$\n$\r$\nThe installed tesmarin was left as it was."
LangString notWritten ${LANG_KOREAN} "$0 파일을 쓰지 못했어요.$\r$\n$\r$\n설치된 tesmarin은 그대로 두었어요."
LangString otherTray ${LANG_ENGLISH} "A tesmarin running from another folder was left running:"
LangString otherTray ${LANG_KOREAN} "다른 폴더에서 실행 중인 tesmarin은 그대로 두었어요:"
LangString unInUse ${LANG_ENGLISH} "tesmarin is still running (perhaps its lock screen):$\r$\n$0$\r$\n$\r$\nUnlock it or close it, then uninstall again. Nothing was removed."
LangString unInUse ${LANG_KOREAN} "tesmarin이 아직 실행 중이에요 (잠금 화면일 수 있어요):$\r$\n$0$\r$\n$\r$\n잠금을 풀거나 닫은 뒤 다시 제거하세요. 아무것도 지우지 않았어요."
LangString unLeft ${LANG_ENGLISH} "These files could not be removed:$\r$\n$leftBehind$\r$\nClose what uses them, then uninstall again."
LangString unLeft ${LANG_KOREAN} "다음 파일을 지우지 못했어요:$\r$\n$leftBehind$\r$\n쓰고 있는 프로그램을 닫은 뒤 다시 제거하세요."
LangString needAdmin ${LANG_ENGLISH} "Installing or removing tesmarin for all users needs administrator rights. Nothing was changed."
LangString needAdmin ${LANG_KOREAN} "모든 사용자용 tesmarin을 설치하거나 제거하려면 관리자 권한이 필요해요. 아무것도 바꾸지 않았어요."
LangString unKeepData ${LANG_ENGLISH} "Also delete your tesmarin password, settings and log ($APPDATA\Tesmarin)?"
LangString unKeepData ${LANG_KOREAN} "tesmarin 암호와 설정, 기록($APPDATA\Tesmarin)도 지울까요?"

; The files the installer writes into $INSTDIR, in the order they are put in place.
!macro forEachFile macro
    !insertmacro ${macro} "tesmarin.exe"
    !insertmacro ${macro} "tesmarin.scr"
    !insertmacro ${macro} "README.txt"
    !insertmacro ${macro} "LICENSE.txt"
    !insertmacro ${macro} "uninstall.exe"
!macroend

!macro defineShared un
; Asks a running tray to end the way its Quit command does (it takes WM_CLOSE as Quit)
; and waits for its process, but only a tray started from this installation: a portable
; copy's tray is left alone, and the finish page says so. A lock screen is a process of
; its own and is never asked.
Function ${un}closeTray
    StrCpy $trayWasRunning 0
    StrCpy $otherTrayNote ""
    FindWindow $0 "TesmarinTray"
    ${If} $0 <> 0
        System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1)'
        ; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
        System::Call 'kernel32::OpenProcess(i 0x00101000, i 0, i r1) p.r2'
        StrCpy $3 ""
        ${If} $2 <> 0
            System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r3, *i ${NSIS_MAX_STRLEN})'
        ${EndIf}
        Push $3
        Push "$INSTDIR\tesmarin.exe"
        Call ${un}samePath
        Pop $4
        ${If} $4 = 1
            StrCpy $trayWasRunning 1
            SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
            System::Call 'kernel32::WaitForSingleObject(p r2, i 10000)'
        ${ElseIf} $3 != ""
            StrCpy $otherTrayNote "$\r$\n$\r$\n$(otherTray)$\r$\n$3"
        ${EndIf}
        ${If} $2 <> 0
            System::Call 'kernel32::CloseHandle(p r2)'
        ${EndIf}
    ${EndIf}
FunctionEnd

; Pops two paths and pushes 1 when they name the same existing file (in long or short
; form, in any letter case), else 0.
Function ${un}samePath
    Exch $0 ; the second
    Exch
    Exch $1 ; the first
    Push $2
    Push $3
    StrCpy $2 0
    ${If} $1 != ""
        ${If} $1 == $0
            StrCpy $2 1
        ${Else}
            GetFullPathName /SHORT $3 $1
            GetFullPathName /SHORT $0 $0
            ${If} $3 != ""
            ${AndIf} $3 == $0
                StrCpy $2 1
            ${EndIf}
        ${EndIf}
    ${EndIf}
    StrCpy $0 $2
    Pop $3
    Pop $2
    Pop $1
    Exch $0
FunctionEnd

; $0 = the first program file that another process still holds, or "" when none does.
; Nobody else may have it open: a running tesmarin (a lock screen, the set-up dialog)
; maps its file, so the file cannot be opened exclusively. The copies an update moved
; aside count too: one that is left could not be deleted, so it still runs. Waits a few
; seconds for processes that are ending.
Function ${un}busyFile
    StrCpy $3 0
    ${Do}
        StrCpy $0 ""
        Delete "$INSTDIR\tesmarin.exe.old"
        Delete "$INSTDIR\tesmarin.scr.old"
        ${ForEach} $1 0 3 + 1
            ${Select} $1
            ${Case} 0
                StrCpy $4 "$INSTDIR\tesmarin.exe"
            ${Case} 1
                StrCpy $4 "$INSTDIR\tesmarin.scr"
            ${Case} 2
                StrCpy $4 "$INSTDIR\tesmarin.exe.old"
            ${CaseElse}
                StrCpy $4 "$INSTDIR\tesmarin.scr.old"
            ${EndSelect}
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

; Starts the tray again if closeTray ended it; once, whichever way out calls it.
Function ${un}restartTray
    ${If} $trayWasRunning = 1
    ${AndIf} ${FileExists} "$INSTDIR\tesmarin.exe"
        Exec '"$INSTDIR\tesmarin.exe"'
    ${EndIf}
    StrCpy $trayWasRunning 0
FunctionEnd

; $0 = 1 when the screen-saver setting names this installation's .scr, in the long or the
; short form of its path (the .scr's own Install verb may write either).
Function ${un}screenSaverIsOurs
    ReadRegStr $1 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    Push $1
    Push "$INSTDIR\tesmarin.scr"
    Call ${un}samePath
    Pop $0
FunctionEnd

; Takes tesmarin off the screen-saver setting, only where that names this installation.
Function ${un}clearScreenSaver
    ${If} $allUsers = 1
        Return ; set per user by Windows' own policy, never by this install
    ${EndIf}
    Call ${un}screenSaverIsOurs
    ${If} $0 = 1
        DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
        WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "0"
        System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 0, p 0, i ${SPIF_BOTH})'
    ${EndIf}
FunctionEnd

; $0 = 1 when "Start with Windows" starts this installation's tray (and not, say, a
; portable copy's), in the command's long or short form.
Function ${un}startupIsOurs
    ReadRegStr $1 SHCTX "${RUN_KEY}" "tesmarin"
    StrCpy $0 0
    ; The tray's own form: the quoted path, then " tray".
    StrCpy $2 $1 1
    StrCpy $3 $1 "" -6
    ${If} $2 == '"'
    ${AndIf} $3 == '" tray'
        StrCpy $1 $1 -6 1
        Push $1
        Push "$INSTDIR\tesmarin.exe"
        Call ${un}samePath
        Pop $0
    ${EndIf}
FunctionEnd

Function ${un}clearStartup
    Call ${un}startupIsOurs
    ${If} $0 = 1
        DeleteRegValue SHCTX "${RUN_KEY}" "tesmarin"
    ${EndIf}
FunctionEnd

; $0 = 1 when the account runs with an administrator's token (elevated, or SYSTEM).
Function ${un}isAdmin
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 == "Admin"
        StrCpy $0 1
    ${Else}
        StrCpy $0 0
    ${EndIf}
FunctionEnd

; The machine-wide scope, or the exit with its own code when it cannot be had.
Function ${un}enterAllUsers
    Call ${un}isAdmin
    ${If} $0 = 0
        MessageBox MB_OK|MB_ICONSTOP "$(needAdmin)" /SD IDOK
        SetErrorLevel ${NEEDS_ADMIN}
        Quit
    ${EndIf}
    StrCpy $allUsers 1
    SetShellVarContext all
FunctionEnd
!macroend
!insertmacro defineShared ""
!insertmacro defineShared "un."

; An update writes every new file beside the old one first ("<name>.new"), then moves the
; old ones aside ("<name>.old") and the new ones in, one by one. A failure at any step puts
; the old files back, so tesmarin is either wholly the old version or wholly the new one.
!macro stageOne name
    ${If} $0 == ""
        ClearErrors
        !if "${name}" == "uninstall.exe"
            WriteUninstaller "$INSTDIR\${name}.new"
        !else
            File "/oname=${name}.new" "${STAGE}\${name}"
        !endif
        ; A folder in the way is no file, whatever the error flag says.
        ${If} ${Errors}
        ${OrIfNot} ${FileExists} "$INSTDIR\${name}.new"
        ${OrIf} ${FileExists} "$INSTDIR\${name}.new\*.*"
            StrCpy $0 "$INSTDIR\${name}"
        ${EndIf}
    ${EndIf}
!macroend
!macro unstageOne name
    Delete "$INSTDIR\${name}.new"
!macroend
!macro dropOldOne name
    Delete "$INSTDIR\${name}.old"
!macroend
; (Testing ${Errors} clears the flag, so each step tests it once.)
!macro placeOne name
    ${If} $0 == ""
        ClearErrors
        ${If} ${FileExists} "$INSTDIR\${name}"
            Rename "$INSTDIR\${name}" "$INSTDIR\${name}.old"
        ${EndIf}
        ${If} ${Errors}
            StrCpy $0 "$INSTDIR\${name}"
        ${Else}
            Rename "$INSTDIR\${name}.new" "$INSTDIR\${name}"
            ${If} ${Errors}
                StrCpy $0 "$INSTDIR\${name}"
            ${EndIf}
        ${EndIf}
    ${EndIf}
!macroend
; A new file put in place is moved aside, not deleted: Windows refuses to delete a program
; that runs (or a file a scanner holds) but lets it be renamed, and a new file left in place
; would keep the old one out.
!macro restoreOne name
    ${IfNot} ${FileExists} "$INSTDIR\${name}.new"
        Rename "$INSTDIR\${name}" "$INSTDIR\${name}.new"
    ${EndIf}
    ${If} ${FileExists} "$INSTDIR\${name}.old"
    ${AndIfNot} ${FileExists} "$INSTDIR\${name}"
        Rename "$INSTDIR\${name}.old" "$INSTDIR\${name}"
    ${EndIf}
    Delete "$INSTDIR\${name}.new"
!macroend
; An update cut short between its two renames left "<name>.old" and no "<name>": the old file
; is the only whole one, so it goes back before anything deletes leftovers.
!macro recoverOne name
    ${If} ${FileExists} "$INSTDIR\${name}.old"
    ${AndIfNot} ${FileExists} "$INSTDIR\${name}"
        Rename "$INSTDIR\${name}.old" "$INSTDIR\${name}"
    ${EndIf}
!macroend

; $0 = "" when every file is in place, else the file that could not be written; nothing
; was changed then.
Function replaceFiles
    SetOutPath "$INSTDIR"
    !insertmacro forEachFile unstageOne ; left by an update that was cut short
    !insertmacro forEachFile dropOldOne
    StrCpy $0 ""
    !insertmacro forEachFile stageOne
    ${If} $0 != ""
        !insertmacro forEachFile unstageOne
        Return
    ${EndIf}
    !insertmacro forEachFile placeOne
    ${If} $0 != ""
        !insertmacro forEachFile restoreOne
        Return
    ${EndIf}
    ; An old copy that a process started after the check still runs stays until the next
    ; update or the removal.
    !insertmacro forEachFile dropOldOne
FunctionEnd

; The policy templates, each only where the stage has it (a build without them still works): the
; zip's copies, named by their full path. (${__FILEDIR__} is relative to where makensis started,
; while makensis reads files from the script's folder, so no template was ever found through it.)
!macro policyTemplates macro
    !if /FileExists "${STAGE}/policies/tesmarin.admx"
        !insertmacro ${macro} "" "tesmarin.admx"
    !endif
    !if /FileExists "${STAGE}/policies/en-US/tesmarin.adml"
        !insertmacro ${macro} "en-US" "tesmarin.adml"
    !endif
    !if /FileExists "${STAGE}/policies/ko-KR/tesmarin.adml"
        !insertmacro ${macro} "ko-KR" "tesmarin.adml"
    !endif
!macroend
!macro installTemplate folder name
    SetOutPath "${POLICY_DIR}\${folder}"
    File "${STAGE}\policies\${folder}\${name}"
!macroend
!macro removeTemplate folder name
    Delete "${POLICY_DIR}\${folder}\${name}"
!macroend

Section "tesmarin" secMain
    SectionIn RO
    AddSize ${SIZEKB} ; the files are written by replaceFiles, where NSIS does not count them
    !insertmacro forEachFile recoverOne
    Call closeTray
    ${Do}
        Call busyFile
        ${If} $0 == ""
            ${Break}
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(inUse)" /SD IDCANCEL IDRETRY retry
        Call restartTray
        DetailPrint "$(inUseDetail)"
        SetErrorLevel 2
        Abort
        retry:
    ${Loop}

    Call replaceFiles
    ${If} $0 != ""
        Call restartTray
        MessageBox MB_OK|MB_ICONSTOP "$(notWritten)" /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}

    CreateShortCut "$SMPROGRAMS\tesmarin.lnk" "$INSTDIR\tesmarin.exe" "" "$INSTDIR\tesmarin.exe" 0

    ${If} $allUsers = 1
        WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "${NAME_MACHINE}"
    ${Else}
        WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "${NAME_USER}"
    ${EndIf}
    WriteRegStr SHCTX "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINST_KEY}" "Publisher" "The tesmarin authors"
    WriteRegStr SHCTX "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\tesmarin.exe,0"
    WriteRegStr SHCTX "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
    ; Run in place with _?= the uninstaller does the removal itself and its caller can
    ; wait for its exit code; started bare it would hand over to a copy and return at once.
    WriteRegStr SHCTX "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" _?=$INSTDIR'
    WriteRegStr SHCTX "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
    WriteRegDWORD SHCTX "${UNINST_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINST_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD SHCTX "${UNINST_KEY}" "EstimatedSize" $0
    WriteRegStr SHCTX "${APP_PATHS_KEY}" "" "$INSTDIR\tesmarin.exe"

    ${If} $allUsers = 1
        WriteRegExpandStr HKLM "${EVENT_KEY}" "EventMessageFile" "$INSTDIR\tesmarin.exe"
        WriteRegDWORD HKLM "${EVENT_KEY}" "TypesSupported" 7 ; error, warning, information
        !insertmacro policyTemplates installTemplate
    ${EndIf}
SectionEnd

Section "$(secStartupName)" secStartup
SectionEnd

Section /o "$(secSaverName)" secSaver
SectionEnd

; The options are applied here, ticked or not: an update can also turn one off.
Section "-options"
    ; Machine-wide: HKLM's Run value, for every user.
    ${If} ${SectionIsSelected} ${secStartup}
        ; Where a machine-wide install starts tesmarin for every user, a value of the user's
        ; own beside it would start it twice.
        ReadRegStr $0 HKLM "${RUN_KEY}" "tesmarin"
        ${If} $allUsers = 1
        ${OrIf} $0 == ""
            WriteRegStr SHCTX "${RUN_KEY}" "tesmarin" '"$INSTDIR\tesmarin.exe" tray'
        ${EndIf}
    ${Else}
        Call clearStartup
    ${EndIf}
    ${If} $allUsers = 1
        ; The screen saver is each user's setting: Windows' own policy sets it for all.
    ${ElseIf} ${SectionIsSelected} ${secSaver}
        ; What the .scr file's Install verb does for the current user; a setting that
        ; names this .scr already (in either form) is left as it is.
        Call screenSaverIsOurs
        ${If} $0 = 0
            WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$INSTDIR\tesmarin.scr"
        ${EndIf}
        WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
        System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_BOTH})'
    ${Else}
        Call clearScreenSaver
    ${EndIf}
    Call restartTray
SectionEnd

; Whatever failed (a file NSIS could not write and the user chose Abort), the files are
; the old ones and the tray runs again.
Function .onInstFailed
    !insertmacro forEachFile unstageOne
    Call restartTray
FunctionEnd

; While another copy's tray runs, the installed one would only say that one runs already.
Function finishShow
    ${If} $otherTrayNote != ""
        SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
        EnableWindow $mui.FinishPage.Run 0
    ${EndIf}
FunctionEnd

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
    StrCpy $allUsers 0
    ${GetParameters} $R0
    ; /ALLUSERS, or an update of a machine-wide install where no per-user one is.
    ClearErrors
    ${GetOptions} $R0 "/ALLUSERS" $1
    ${IfNot} ${Errors}
        StrCpy $allUsers 1
    ${Else}
        ReadRegStr $0 HKCU "${UNINST_KEY}" "DisplayVersion"
        ReadRegStr $1 HKLM "${UNINST_KEY}" "DisplayVersion"
        ${If} $0 == ""
        ${AndIf} $1 != ""
            StrCpy $allUsers 1
        ${EndIf}
    ${EndIf}
    ${If} $allUsers = 1
        Call enterAllUsers
        ClearErrors
        ${GetOptions} $R0 "/D=" $1
        ${If} ${Errors}
            ReadRegStr $1 HKLM "${UNINST_KEY}" "InstallLocation"
            ${If} $1 == ""
                StrCpy $1 "$PROGRAMFILES64\tesmarin"
            ${EndIf}
            StrCpy $INSTDIR $1
        ${EndIf}
        !insertmacro UnselectSection ${secSaver}
    ${EndIf}
    ; An update offers what is in force now; a first install offers the defaults.
    ReadRegStr $0 SHCTX "${UNINST_KEY}" "DisplayVersion"
    ${If} $0 != ""
        Call startupIsOurs
        ${If} $0 = 0
            !insertmacro UnselectSection ${secStartup}
        ${EndIf}
        Call screenSaverIsOurs
        ${If} $0 = 1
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
        ${AndIf} $allUsers = 0
            !insertmacro SelectSection ${secSaver}
        ${Else}
            !insertmacro UnselectSection ${secSaver}
        ${EndIf}
    ${EndIf}
FunctionEnd

Function un.onInit
    SetShellVarContext current
    StrCpy $allUsers 0
    ; The copy un.onUninstSuccess starts: once that uninstaller has ended, however long it
    ; ran, its file and the folder go. Its start time tells it from a later process that
    ; was given the same id.
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/CLEANUP=" $R1
    ${IfNot} ${Errors}
        ${GetOptions} $R0 "/STARTED=" $R2
        ; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
        System::Call 'kernel32::OpenProcess(i 0x00101000, i 0, i R1) p.r0'
        ${If} $0 <> 0
            System::Call 'kernel32::GetProcessTimes(p r0, *l .r1, *l .r2, *l .r3, *l .r4) i.r5'
            ${If} $5 <> 0
            ${AndIf} $1 == $R2
                System::Call 'kernel32::WaitForSingleObject(p r0, i -1)'
            ${EndIf}
            System::Call 'kernel32::CloseHandle(p r0)'
        ${EndIf}
        Delete "$INSTDIR\uninstall.exe"
        RMDir "$INSTDIR"
        SetErrorLevel 0
        Quit
    ${EndIf}
    ; The machine-wide install's uninstaller is the one in the folder HKLM's entry names: it
    ; removes that install's keys, never a per-user install's.
    ReadRegStr $1 HKLM "${UNINST_KEY}" "InstallLocation"
    Push $1
    Push "$INSTDIR\uninstall.exe"
    Call un.samePathFolder
    Pop $0
    ${If} $0 = 1
        Call un.enterAllUsers
    ${EndIf}
FunctionEnd

; Pops a folder and a file: pushes 1 when the file lies in that folder.
Function un.samePathFolder
    Exch $0 ; the file
    Exch
    Exch $1 ; the folder
    ${If} $1 == ""
        StrCpy $0 0
    ${Else}
        Push "$1\uninstall.exe"
        Push $0
        Call un.samePath
        Pop $0
    ${EndIf}
    Pop $1
    Exch $0
FunctionEnd

!macro removeOne name
    Delete "$INSTDIR\${name}"
    ${If} ${FileExists} "$INSTDIR\${name}"
        StrCpy $leftBehind "$leftBehind$INSTDIR\${name}$\r$\n"
    ${EndIf}
!macroend

; The uninstaller itself. Run in place (as the entry's commands run it, so that their
; caller can wait for the removal), it holds its own file open until it ends: a copy of it
; in %TEMP% waits for that, then removes the file and the folder (see un.onInit). The copy
; starts only here, after the question and the Close button, and from %TEMP%, since a
; process's current folder cannot be removed. It stays in %TEMP%, as the copy an NSIS
; uninstaller started bare makes of itself does.
Function un.onUninstSuccess
    ${If} ${FileExists} "$INSTDIR\uninstall.exe"
        GetTempFileName $0
        CopyFiles /SILENT "$INSTDIR\uninstall.exe" $0
        System::Call 'kernel32::GetCurrentProcessId() i .r1'
        System::Call 'kernel32::GetCurrentProcess() p .r2'
        System::Call 'kernel32::GetProcessTimes(p r2, *l .r3, *l .r4, *l .r5, *l .r6)'
        SetDetailsPrint none
        SetOutPath "$TEMP"
        Exec '"$0" /S /CLEANUP=$1 /STARTED=$3 _?=$INSTDIR'
        SetDetailsPrint lastused
    ${EndIf}
FunctionEnd

Section "Uninstall"
    !insertmacro forEachFile recoverOne
    Call un.closeTray
    Call un.busyFile
    ${If} $0 != ""
        Call un.restartTray
        MessageBox MB_OK|MB_ICONSTOP "$(unInUse)" /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}

    ; Read while the files still give the short forms of their paths.
    Call un.clearStartup
    Call un.clearScreenSaver
    Delete "$SMPROGRAMS\tesmarin.lnk"

    StrCpy $leftBehind ""
    !insertmacro forEachFile unstageOne
    !insertmacro removeOne "tesmarin.exe"
    !insertmacro removeOne "tesmarin.scr"
    !insertmacro removeOne "README.txt"
    !insertmacro removeOne "LICENSE.txt"
    ; With a file left, the entry and the uninstaller stay, so the removal can be run again.
    ${If} $leftBehind != ""
        MessageBox MB_OK|MB_ICONSTOP "$(unLeft)" /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
    !insertmacro forEachFile dropOldOne
    DeleteRegKey SHCTX "${UNINST_KEY}"
    ; This scope's name goes only where it names this install's program.
    ReadRegStr $1 SHCTX "${APP_PATHS_KEY}" ""
    ${If} $1 == "$INSTDIR\tesmarin.exe"
        DeleteRegKey SHCTX "${APP_PATHS_KEY}"
    ${EndIf}
    ${If} $allUsers = 1
        ; The source goes only where it names this install's program.
        ReadRegStr $1 HKLM "${EVENT_KEY}" "EventMessageFile"
        Push $1
        Push "$INSTDIR\tesmarin.exe"
        Call un.samePath
        Pop $0
        ${If} $0 = 1
        ${OrIf} $1 == "$INSTDIR\tesmarin.exe"
            DeleteRegKey HKLM "${EVENT_KEY}"
        ${EndIf}
        !insertmacro policyTemplates removeTemplate
    ${EndIf}
    Delete "$INSTDIR\uninstall.exe" ; where it runs, left to the copy un.onUninstSuccess starts
    RMDir "$INSTDIR"
    ; Each user's own data is theirs: a machine-wide removal (perhaps as SYSTEM) leaves it.
    ${If} $allUsers = 1
        Return
    ${EndIf}
    ; The lock's prepared wallpaper is a cache, not the user's data: it goes in any case.
    Delete "$LOCALAPPDATA\Tesmarin\wallpaper.cache"
    RMDir "$LOCALAPPDATA\Tesmarin"

    ; The password, settings and log stay unless the user asks: silent removal keeps them.
    ${If} ${FileExists} "$APPDATA\Tesmarin\*.*"
        MessageBox MB_YESNO|MB_DEFBUTTON2|MB_ICONQUESTION "$(unKeepData)" /SD IDNO IDNO keep
        RMDir /r "$APPDATA\Tesmarin"
        keep:
    ${EndIf}
SectionEnd

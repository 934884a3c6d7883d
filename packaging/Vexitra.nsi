; Installer of the Vexitra tool suite. scripts/package builds from this one
; script the release, the product for 32-bit Windows, and on request a test
; build for 64-bit Windows (the build that the tests can run under 64-bit
; Wine; it cannot load a frame maker's 32-bit library, so it is named a test
; build wherever an operator would see it). Defines it expects:
;
;   VERSION   the suite's version, x.y.z (from the build's version.txt)
;   ARCH      x86 or x64
;   BINDIR    folder of the built Windows programs
;   SRCDIR    top of the source tree (README, licence, icons)
;   OUTFILE   the installer to write
;   SIGN_IMAGE  optional: a command that signs the file it is given in place
;               (scripts/sign-image); the uninstaller and the installer are
;               then signed as they are made
;
; Command line of the installer:
;   /S          silent
;   /D=<dir>    install folder (last on the line, no quotes; standard NSIS)
;   /DEMO       also install the demo frame (simulated frame library)
;   /NODEMO     leave the demo frame out even where the earlier install had it
;   /WEBSOCKET  also serve the touches to web pages over WebSocket (the
;               service's --websocket); /NOWEBSOCKET turns it off again
;   /TOUCHINPUT the touches as Windows touch input instead of a mouse pointer
;               (the service's --touch-input); /NOTOUCHINPUT turns it off again
;   /START      silent mode only: start the touch service when done
; Command line of the uninstaller (Uninstall.exe in the install folder):
;   /S          silent
;   /REMOVEDATA also remove the operator's own files in the install folder
; Exit codes of both: 0 done, 1 cancelled by the operator, 2 failed,
; 3 programs of the suite are running (nothing was changed); installer only:
; 4 a newer version is installed (nothing was changed).
; Refusals and their reasons are appended to %ProgramData%\Vexitra\Setup.log.

!ifndef VERSION
  !error "VERSION is not defined; scripts/package passes it from the build's version.txt"
!endif
!ifndef BINDIR | SRCDIR | OUTFILE
  !error "BINDIR, SRCDIR and OUTFILE must be defined; see scripts/package"
!endif
!ifndef ARCH
  !define ARCH x86
!endif

!if "${ARCH}" == "x64"
  Target amd64-unicode
!else if "${ARCH}" == "x86"
  Target x86-unicode
!else
  !error "ARCH must be x86 or x64"
!endif

!define PRODUCT "Vexitra"
!if "${ARCH}" == "x64"
  !define BUILD_NAME "${PRODUCT} ${VERSION} x64 test build"
  !define ENTRY_NAME "${PRODUCT} (x64 test build)"
!else
  !define BUILD_NAME "${PRODUCT} ${VERSION}"
  !define ENTRY_NAME "${PRODUCT}"
!endif
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vexitra"
!define TASK_NAME "Vexitra Touch Service"
!define TASK_FILE "VexitraServiceTask.xml"
!define SETUP_LOG "Setup.log"
; The rights of Program Files for the install folder, whatever folder it is,
; and nothing inherited from its parent (a folder made under C:\ would let
; every signed-in user change the programs that run elevated): SYSTEM and
; Administrators full control, Users read and run, for the folder and all in it.
!define FOLDER_SDDL "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
; The log folder in ProgramData: the service runs as whoever logs on and
; appends to its log there, so Users may change files in it (the starter
; refuses a log that is a link to elsewhere).
!define LOG_FOLDER_SDDL "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)"
!define MENU_FOLDER "$SMPROGRAMS\Vexitra"
; The file description of our simulated frame library (framesim/CMakeLists.txt).
!define DEMO_DESCRIPTION "Vexitra simulated frame library (demo, no hardware)"

!ifdef SIGN_IMAGE
  !uninstfinalize '"${SIGN_IMAGE}" "%1"' = 0
  !finalize '"${SIGN_IMAGE}" "%1"' = 0
!endif

Name "${BUILD_NAME}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
ManifestDPIAware true
SetCompressor /SOLID lzma
BrandingText "${BUILD_NAME}"
ShowInstDetails show
ShowUninstDetails show

!if "${ARCH}" == "x64"
  InstallDir "$PROGRAMFILES64\Vexitra"
!else
  InstallDir "$PROGRAMFILES\Vexitra"
!endif
; An earlier install is updated where it is: .onInit takes its folder from
; the Uninstall entry, when that entry names one of our installations.

; The installer's own file properties.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${BUILD_NAME} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "The Vexitra developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 the Vexitra developers. All rights reserved."

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "Sections.nsh"
!include "x64.nsh"

Var ServiceWasRunning
Var Updating        ; "1" when an earlier installation is updated in its folder
Var StartAfterSilent
Var ServiceArguments ; the service's options, from the components chosen

!define MUI_ICON "${SRCDIR}/controller/res/VexitraController.ico"
!define MUI_UNICON "${SRCDIR}/controller/res/VexitraController.ico"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${SRCDIR}/LICENSE.txt"
; The description under the list, so that the components' names show whole.
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_COMPONENTSPAGE_TEXT_TOP "The programs are always installed. The demo frame is a simulated touch frame for trying the programs without hardware; leave it off on a PC that has a Vexitra frame. The touches go to web pages or as Windows touch input only when asked for."
!insertmacro MUI_PAGE_COMPONENTS
; An update goes where the installed version is; there is no folder to choose.
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFolderOnUpdate
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\VexitraServiceStart.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "$ServiceArguments"
!define MUI_FINISHPAGE_RUN_TEXT "Start the touch service now"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_TEXT_TOP "Your own files in the install folder (Lumivane.ini, daily files, reports, settings) are kept unless you tick them below."
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; ---------------------------------------------------------------------------
; Shared by installer and uninstaller

; The touch service has no way to be asked to end, and a running service
; holds its program file open. Leaves $0 = 0 when one was running.
!macro DEFINE_STOP_SERVICE prefix
Function ${prefix}StopService
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM VexitraService.exe'
  Pop $0
  ${If} $0 == 0
    DetailPrint "Stopped the running touch service."
    ; Give the system a moment to close the program file.
    Sleep 1000
  ${EndIf}
FunctionEnd
!macroend
!insertmacro DEFINE_STOP_SERVICE ""
!insertmacro DEFINE_STOP_SERVICE "un."

; One string of a file's version information (its US English, Unicode
; block, which is the one our images carry), or "" when the file has none.
; Push the file, then the key ("CompanyName"); Pop the value.
!macro DEFINE_VERSION_STRING prefix
Function ${prefix}VersionString
  Exch $R1   ; key
  Exch
  Exch $R0   ; file
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  StrCpy $R5 ""
  System::Call 'version::GetFileVersionInfoSizeW(w R0, *i 0) i .R2'
  ${If} $R2 > 0
    System::Alloc $R2
    Pop $R3
    ${If} $R3 != 0
      System::Call 'version::GetFileVersionInfoW(w R0, i 0, i R2, p R3) i .R4'
      ${If} $R4 != 0
        System::Call 'version::VerQueryValueW(p R3, w "\StringFileInfo\040904B0\$R1", *p .R4, *i .R2) i .R0'
        ${If} $R0 != 0
        ${AndIf} $R4 != 0
          System::Call 'kernel32::lstrcpynW(w .R5, p R4, i ${NSIS_MAX_STRLEN})'
        ${EndIf}
      ${EndIf}
      System::Free $R3
    ${EndIf}
  ${EndIf}
  StrCpy $R0 $R5
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Exch
  Pop $R1
  Exch $R0
FunctionEnd

; Whether VexitraLib.dll in the install folder is our demo frame, told by the
; file itself: the frame maker's library has the same name, and a record of
; what we once installed says nothing about what is there now (a maker's
; installer may have copied its library over ours). Leaves $0 = 1 when ours.
Function ${prefix}IsDemoLibrary
  StrCpy $0 0
  ${If} ${FileExists} "$INSTDIR\VexitraLib.dll"
    Push "$INSTDIR\VexitraLib.dll"
    Push "CompanyName"
    Call ${prefix}VersionString
    Pop $1
    Push "$INSTDIR\VexitraLib.dll"
    Push "FileDescription"
    Call ${prefix}VersionString
    Pop $2
    ${If} $1 S== "The Vexitra developers"
    ${AndIf} $2 S== "${DEMO_DESCRIPTION}"
      StrCpy $0 1
    ${EndIf}
  ${EndIf}
FunctionEnd

Function ${prefix}RemoveOldFwpack
  ${If} ${FileExists} "$INSTDIR\fwpack.exe"
    Push "$INSTDIR\fwpack.exe"
    Push "CompanyName"
    Call ${prefix}VersionString
    Pop $1
    Push "$INSTDIR\fwpack.exe"
    Push "OriginalFilename"
    Call ${prefix}VersionString
    Pop $2
    ${If} $1 S== "The Vexitra developers"
    ${AndIf} $2 S== "fwpack.exe"
      Delete "$INSTDIR\fwpack.exe"
    ${EndIf}
  ${EndIf}
FunctionEnd
!macroend
!insertmacro DEFINE_VERSION_STRING ""
!insertmacro DEFINE_VERSION_STRING "un."

; Appends a time-stamped line to the setup log. Push the text.
!macro DEFINE_LOG prefix
Function ${prefix}LogLine
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  SetShellVarContext all
  CreateDirectory "$APPDATA\Vexitra"
  ClearErrors
  FileOpen $R1 "$APPDATA\Vexitra\${SETUP_LOG}" a
  ${IfNot} ${Errors}
    FileSeek $R1 0 END
    ${GetTime} "" "L" $R2 $R3 $R4 $R5 $R6 $R7 $R5
    FileWrite $R1 "$R4-$R3-$R2 $R6:$R7:$R5 ${PRODUCT} ${VERSION}: $R0$\r$\n"
    FileClose $R1
  ${EndIf}
  DetailPrint "$R0"
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; The dialog programs hold a named mutex while they run. Leaves in $0 the
; names of those running, "" when none.
Function ${prefix}RunningPrograms
  StrCpy $0 ""
  !insertmacro CHECK_RUNNING "VexitraControllerRunning" "VexitraController"
  !insertmacro CHECK_RUNNING "LumivaneRunning" "Lumivane"
  !insertmacro CHECK_RUNNING "FlashwellRunning" "Flashwell"
FunctionEnd

; Nothing is replaced or removed under a running program: its image is
; locked, a silent update would report success over a mixed installation,
; and a firmware transfer would be cut off. Interactive: the operator closes
; the programs and retries, or cancels. Silent: a log line and exit code 3.
; Leaves $0 = 1 when the caller must leave without changing anything.
Function ${prefix}RefuseWhileProgramsRun
  ${Do}
    Call ${prefix}RunningPrograms
    ${If} $0 == ""
      ${Break}
    ${EndIf}
    ${If} ${Silent}
      Push "refused: running programs of the suite ($0); close them and run this again."
      Call ${prefix}LogLine
      SetErrorLevel 3
      StrCpy $0 1
      Return
    ${EndIf}
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "These Vexitra programs are running: $0.$\r$\nClose them (let a firmware upgrade finish first), then choose Retry." IDRETRY`
      SetErrorLevel 1
      StrCpy $0 1
      Return
    ${EndIf}
  ${Loop}
  StrCpy $0 0
FunctionEnd
!macroend

!macro CHECK_RUNNING mutex program
  ; A handle, or a mutex that exists but is closed to us, means running.
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Global\${mutex}") p .r1 ?e'
  Pop $2
  ${If} $1 P<> 0
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  ${If} $1 P<> 0
  ${OrIf} $2 == 5
    ${If} $0 == ""
      StrCpy $0 "${program}"
    ${Else}
      StrCpy $0 "$0, ${program}"
    ${EndIf}
  ${EndIf}
!macroend

!insertmacro DEFINE_LOG ""
!insertmacro DEFINE_LOG "un."

!macro SET_REG_VIEW
  !if "${ARCH}" == "x64"
    SetRegView 64
  !endif
!macroend

; ---------------------------------------------------------------------------
; Installer

; Gives a folder, and everything in it, the descriptor in SDDL.
; Push the folder, then the SDDL; Pop 0 or the system's error code.
Function SetFolderSecurity
  Exch $R1   ; SDDL
  Exch
  Exch $R0   ; folder
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  StrCpy $R5 -1
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w R1, i 1, *p .R2, p 0) i .R3 ?e'
  Pop $R4
  ${If} $R3 == 0
    StrCpy $R5 $R4
  ${Else}
    System::Call 'advapi32::GetSecurityDescriptorDacl(p R2, *i .R3, *p .R4, *i .R1) i .R3'
    ${If} $R3 != 0
      ; SE_FILE_OBJECT; DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION
      System::Call 'advapi32::SetNamedSecurityInfoW(w R0, i 1, i 0x80000004, p 0, p 0, p R4, p 0) i .R5'
    ${EndIf}
    System::Call 'kernel32::LocalFree(p R2)'
  ${EndIf}
  StrCpy $R0 $R5
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Exch
  Pop $R1
  Exch $R0
FunctionEnd

; Text for an XML element: the install folder may contain "&" and the user
; name "&" or "'", which would otherwise break the task definition.
; Call with the text on the stack; leaves the escaped text on the stack.
Function XmlEscape
  Exch $R0   ; in
  Push $R1   ; out
  Push $R2   ; one character
  Push $R3   ; index
  StrCpy $R1 ""
  StrCpy $R3 0
  ${Do}
    StrCpy $R2 $R0 1 $R3
    ${If} $R2 == ""
      ${Break}
    ${EndIf}
    ${Select} $R2
      ${Case} "&"
        StrCpy $R2 "&amp;"
      ${Case} "<"
        StrCpy $R2 "&lt;"
      ${Case} ">"
        StrCpy $R2 "&gt;"
      ${Case} '"'
        StrCpy $R2 "&quot;"
      ${Case} "'"
        StrCpy $R2 "&apos;"
    ${EndSelect}
    StrCpy $R1 "$R1$R2"
    IntOp $R3 $R3 + 1
  ${Loop}
  StrCpy $R0 $R1
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; The logon task's definition, kept in the install folder so that an
; administrator can see what was registered and register it again
; (schtasks /Create /TN "Vexitra Touch Service" /XML <file>).
; One task for the machine: it starts the service at each logon of any member
; of the built-in Users group (named by its SID, the same in every language),
; whoever installed, with the highest rights that user has: input injected
; into elevated windows (the controller runs elevated) needs the same
; integrity level. Naming the installing account instead would bind the task
; to an administrator's or the computer's account, and rebind it on every
; update. Priority 4 is normal; tasks otherwise run below normal, which would
; slow the touches. $ServiceArguments becomes the service's command line.
Function WriteTaskXml
  Push $INSTDIR
  Call XmlEscape
  Pop $2
  Push $ServiceArguments
  Call XmlEscape
  Pop $3

  FileOpen $9 "$INSTDIR\${TASK_FILE}" w
  FileWriteUTF16LE /BOM $9 '<?xml version="1.0" encoding="UTF-16"?>$\r$\n'
  FileWriteUTF16LE $9 '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">$\r$\n'
  FileWriteUTF16LE $9 '  <RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $9 '    <Description>Starts the Vexitra touch service (TUIO and mouse input) at logon.</Description>$\r$\n'
  FileWriteUTF16LE $9 '  </RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $9 '  <Triggers>$\r$\n'
  FileWriteUTF16LE $9 '    <LogonTrigger>$\r$\n'
  FileWriteUTF16LE $9 '      <Enabled>true</Enabled>$\r$\n'
  FileWriteUTF16LE $9 '    </LogonTrigger>$\r$\n'
  FileWriteUTF16LE $9 '  </Triggers>$\r$\n'
  FileWriteUTF16LE $9 '  <Principals>$\r$\n'
  FileWriteUTF16LE $9 '    <Principal id="Author">$\r$\n'
  FileWriteUTF16LE $9 '      <GroupId>S-1-5-32-545</GroupId>$\r$\n'
  FileWriteUTF16LE $9 '      <RunLevel>HighestAvailable</RunLevel>$\r$\n'
  FileWriteUTF16LE $9 '    </Principal>$\r$\n'
  FileWriteUTF16LE $9 '  </Principals>$\r$\n'
  FileWriteUTF16LE $9 '  <Settings>$\r$\n'
  FileWriteUTF16LE $9 '    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>$\r$\n'
  FileWriteUTF16LE $9 '    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>$\r$\n'
  FileWriteUTF16LE $9 '    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>$\r$\n'
  FileWriteUTF16LE $9 '    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>$\r$\n'
  FileWriteUTF16LE $9 '    <Priority>4</Priority>$\r$\n'
  FileWriteUTF16LE $9 '    <Enabled>true</Enabled>$\r$\n'
  FileWriteUTF16LE $9 '  </Settings>$\r$\n'
  FileWriteUTF16LE $9 '  <Actions Context="Author">$\r$\n'
  FileWriteUTF16LE $9 '    <Exec>$\r$\n'
  FileWriteUTF16LE $9 '      <Command>$2\VexitraServiceStart.exe</Command>$\r$\n'
  ${If} $3 != ""
    FileWriteUTF16LE $9 '      <Arguments>$3</Arguments>$\r$\n'
  ${EndIf}
  FileWriteUTF16LE $9 '      <WorkingDirectory>$2</WorkingDirectory>$\r$\n'
  FileWriteUTF16LE $9 '    </Exec>$\r$\n'
  FileWriteUTF16LE $9 '  </Actions>$\r$\n'
  FileWriteUTF16LE $9 '</Task>$\r$\n'
  FileClose $9
FunctionEnd

Section "Vexitra programs" SecPrograms
  SectionIn RO
  ; Once more: a program may have been started while the pages were open.
  Call RefuseWhileProgramsRun
  ${If} $0 == 1
    Abort
  ${EndIf}
  Call StopService
  ${If} $0 == 0
    StrCpy $ServiceWasRunning 1
  ${EndIf}

  ; The folder's rights are set when the folder is ours: made now, our
  ; installation being updated, or empty. A folder of the operator's that
  ; already holds other files keeps its rights: changing them would change
  ; those files' too.
  ${DirState} "$INSTDIR" $R0
  SetOutPath "$INSTDIR"
  ${If} $R0 != 1
  ${OrIf} $Updating == 1
    Push "$INSTDIR"
    Push "${FOLDER_SDDL}"
    Call SetFolderSecurity
    Pop $R0
    ${If} $R0 != 0
      Push "could not set the rights of $INSTDIR (error $R0)."
      Call LogLine
    ${EndIf}
  ${Else}
    Push "$INSTDIR already held other files; its rights are left as they are."
    Call LogLine
  ${EndIf}
  SetShellVarContext all
  CreateDirectory "$APPDATA\Vexitra"
  Push "$APPDATA\Vexitra"
  Push "${LOG_FOLDER_SDDL}"
  Call SetFolderSecurity
  Pop $R0

  File "${BINDIR}/VexitraService.exe"
  File "${BINDIR}/VexitraServiceStart.exe"
  File "${BINDIR}/VexitraController.exe"
  File "${BINDIR}/VexitraControllerX.exe"
  File "${BINDIR}/Lumivane.exe"
  File "${BINDIR}/LumivaneX.exe"
  File "${BINDIR}/Flashwell.exe"
  File "${BINDIR}/FlashwellX.exe"
  File "/oname=README.txt" "${SRCDIR}/README.md"
  File "${SRCDIR}/LICENSE.txt"
  ; Earlier versions installed the firmware packer, a release-engineering
  ; tool that has no place on an operator's PC.
  Call RemoveOldFwpack
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The programs are installed for the whole machine, so are their menu
  ; entries: whoever logs on to the frame's PC finds them.
  SetShellVarContext all
  CreateDirectory "${MENU_FOLDER}"
  CreateShortCut "${MENU_FOLDER}\Vexitra Controller.lnk" "$INSTDIR\VexitraController.exe" "" "$INSTDIR\VexitraController.exe" 0
  CreateShortCut "${MENU_FOLDER}\Lumivane.lnk" "$INSTDIR\Lumivane.exe" "" "$INSTDIR\Lumivane.exe" 0
  CreateShortCut "${MENU_FOLDER}\Flashwell.lnk" "$INSTDIR\Flashwell.exe" "" "$INSTDIR\Flashwell.exe" 0

  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${ENTRY_NAME}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "The Vexitra developers"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\VexitraController.exe"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
  WriteRegStr HKLM "${UNINST_KEY}" "DemoFrame" "0"
SectionEnd

Section /o "Demo frame (no hardware)" SecDemo
  ; The frame maker's library has the same file name. One the operator put
  ; here is never replaced by the simulation.
  Call IsDemoLibrary
  ${If} ${FileExists} "$INSTDIR\VexitraLib.dll"
  ${AndIf} $0 != 1
    DetailPrint "VexitraLib.dll in $INSTDIR is not the demo frame; left as it is."
    MessageBox MB_OK|MB_ICONINFORMATION "$INSTDIR already holds a frame library (VexitraLib.dll) that is not the demo frame. It is kept and the demo frame is not installed." /SD IDOK
  ${Else}
    SetOutPath "$INSTDIR"
    File "${BINDIR}/VexitraLib.dll"
    WriteRegStr HKLM "${UNINST_KEY}" "DemoFrame" "1"
  ${EndIf}
SectionEnd

; Components that only give the service an option install nothing: the
; logon task passes the option (see -Logon task).
Section /o "Touches for web pages (WebSocket)" SecWebSocket
SectionEnd

Section /o "Windows touch input (instead of a mouse pointer)" SecTouchInput
SectionEnd

; A component chosen adds the service's OPTION to $ServiceArguments. The
; choice goes into the Uninstall key's VALUE ("1" or "0"), from which the
; next update takes it (KEPT_CHOICE).
!macro SERVICE_OPTION SECTION VALUE OPTION
  ${If} ${SectionIsSelected} ${SECTION}
    ${If} $ServiceArguments == ""
      StrCpy $ServiceArguments "${OPTION}"
    ${Else}
      StrCpy $ServiceArguments "$ServiceArguments ${OPTION}"
    ${EndIf}
    WriteRegStr HKLM "${UNINST_KEY}" "${VALUE}" "1"
  ${Else}
    WriteRegStr HKLM "${UNINST_KEY}" "${VALUE}" "0"
  ${EndIf}
!macroend

; After the components, so that the task's command line follows them. A
; component that gives the service an option adds it here.
Section "-Logon task"
  StrCpy $ServiceArguments ""
  !insertmacro SERVICE_OPTION ${SecWebSocket} "WebSocket" "--websocket"
  !insertmacro SERVICE_OPTION ${SecTouchInput} "TouchInput" "--touch-input"
  Call WriteTaskXml
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Create /TN "${TASK_NAME}" /XML "$INSTDIR\${TASK_FILE}" /F'
  Pop $0
  ${If} $0 != 0
    DetailPrint "Could not register the logon task (schtasks: $0)."
    MessageBox MB_OK|MB_ICONEXCLAMATION "The touch service could not be set to start at logon (schtasks: $0).$\r$\nStart it with VexitraServiceStart.exe $ServiceArguments in $INSTDIR." /SD IDOK
  ${EndIf}
SectionEnd

Section "-Finish"
  ; The demo frame chosen before and not now: take our simulation away.
  ${IfNot} ${SectionIsSelected} ${SecDemo}
    Call IsDemoLibrary
    ${If} $0 == 1
      Delete "$INSTDIR\VexitraLib.dll"
    ${EndIf}
  ${EndIf}
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" "$0"
SectionEnd

LangString DESC_Programs ${LANG_ENGLISH} "VexitraService (touch service), VexitraController, Lumivane, Flashwell, the README and the licence. They use the frame maker's VexitraLib.dll, which is not part of this installer."
LangString DESC_Demo ${LANG_ENGLISH} "A simulated touch frame (our own VexitraLib.dll) for trying the programs without hardware."
LangString DESC_WebSocket ${LANG_ENGLISH} "The touch service also serves the touches to web pages (TUIO over WebSocket, ws://127.0.0.1:<TUIO port>/, this PC only)."
LangString DESC_TouchInput ${LANG_ENGLISH} "Applications get every finger as Windows touch input (pinch, zoom) instead of one mouse pointer."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPrograms} $(DESC_Programs)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDemo} $(DESC_Demo)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecWebSocket} $(DESC_WebSocket)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecTouchInput} $(DESC_TouchInput)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; An optional component: an update keeps the choice made before (the
; Uninstall key's VALUE is "1"), /SWITCH on the command line ($R0) chooses
; it and /NOSWITCH leaves it out.
!macro KEPT_CHOICE SECTION VALUE SWITCH
  ReadRegStr $R1 HKLM "${UNINST_KEY}" "${VALUE}"
  ${If} $R1 == 1
    !insertmacro SelectSection ${SECTION}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/${SWITCH}" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SECTION}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NO${SWITCH}" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SECTION}
  ${EndIf}
!macroend

Function .onInit
  !if "${ARCH}" == "x64"
    ${IfNot} ${RunningX64}
      MessageBox MB_OK|MB_ICONSTOP "This installer is for 64-bit Windows." /SD IDOK
      Abort
    ${EndIf}
  !endif
  !insertmacro SET_REG_VIEW
  ; No component has added an option yet.
  StrCpy $ServiceArguments ""

  Call RefuseWhileProgramsRun
  ${If} $0 == 1
    Quit
  ${EndIf}
  Call FindEarlierInstall
  ${If} $0 == 1
    Quit
  ${EndIf}

  ${GetParameters} $R0
  !insertmacro KEPT_CHOICE ${SecDemo} "DemoFrame" "DEMO"
  !insertmacro KEPT_CHOICE ${SecWebSocket} "WebSocket" "WEBSOCKET"
  !insertmacro KEPT_CHOICE ${SecTouchInput} "TouchInput" "TOUCHINPUT"
  ClearErrors
  ${GetOptions} $R0 "/START" $R1
  ${IfNot} ${Errors}
    StrCpy $StartAfterSilent 1
  ${EndIf}
FunctionEnd

; Digits and dots only, starting and ending with a digit: what the
; installers write as DisplayVersion. Push the text; Pop 1 or 0.
Function IsVersionText
  Exch $R0
  Push $R1
  Push $R2
  StrCpy $R2 1
  ${If} $R0 == ""
    StrCpy $R2 0
  ${EndIf}
  StrCpy $R1 $R0 1
  ${If} $R1 == "."
    StrCpy $R2 0
  ${EndIf}
  StrCpy $R1 $R0 "" -1
  ${If} $R1 == "."
    StrCpy $R2 0
  ${EndIf}
  ${Do}
    StrCpy $R1 $R0 1
    ${If} $R1 == ""
      ${Break}
    ${EndIf}
    StrCpy $R0 $R0 "" 1
    ${If} $R1 != "."
    ${AndIf} $R1 != "0"
      ; Any other character than 1..9 counts as 0.
      IntOp $R1 $R1 + 0
      ${If} $R1 == 0
        StrCpy $R2 0
      ${EndIf}
    ${EndIf}
  ${Loop}
  StrCpy $R0 $R2
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; An earlier installation is updated in its own folder, never beside it; an
; older version is not installed over a newer one. The Uninstall entry is
; trusted only as far as it names a folder that holds our uninstaller and a
; version number; otherwise it counts as no installation. Leaves $0 = 1 when
; the installer must leave without changing anything.
Function FindEarlierInstall
  StrCpy $0 0
  ReadRegStr $R0 HKLM "${UNINST_KEY}" "InstallLocation"
  ReadRegStr $R1 HKLM "${UNINST_KEY}" "DisplayVersion"
  StrCpy $R2 $R0 2 1
  ${If} $R2 != ":\"
  ${OrIfNot} ${FileExists} "$R0\Uninstall.exe"
    Return
  ${EndIf}
  StrCpy $INSTDIR $R0
  StrCpy $Updating 1
  Push $R1
  Call IsVersionText
  Pop $R2
  ${If} $R2 != 1
    Return
  ${EndIf}
  ${VersionCompare} $R1 "${VERSION}" $R2
  ${If} $R2 == 1
    ${If} ${Silent}
      Push "refused: version $R1 is installed in $R0, newer than ${VERSION}."
      Call LogLine
      SetErrorLevel 4
      StrCpy $0 1
      Return
    ${EndIf}
    ${IfNot} ${Cmd} `MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Version $R1 of ${PRODUCT} is installed, which is newer than this version, ${VERSION}.$\r$\nInstall the older version over it?" IDYES`
      SetErrorLevel 1
      StrCpy $0 1
      Return
    ${EndIf}
  ${EndIf}
FunctionEnd

Function SkipFolderOnUpdate
  ${If} $Updating == 1
    Abort
  ${EndIf}
FunctionEnd

Function .onInstSuccess
  ; An interactive install offers the start on its finish page; a silent one
  ; starts the service when asked, or when an update had to stop it.
  ${If} ${Silent}
    ${If} $StartAfterSilent == 1
    ${OrIf} $ServiceWasRunning == 1
      Exec '"$INSTDIR\VexitraServiceStart.exe" $ServiceArguments'
    ${EndIf}
  ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------
; Uninstaller

Section "un.Vexitra programs" UnSecPrograms
  SectionIn RO
  Call un.RefuseWhileProgramsRun
  ${If} $0 == 1
    Abort
  ${EndIf}
  Call un.StopService
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN "${TASK_NAME}" /F'
  Pop $0

  ; Exactly what was installed: the operator's files beside the programs
  ; stay, and so does a frame library that the frame maker installed.
  Delete "$INSTDIR\VexitraService.exe"
  Delete "$INSTDIR\VexitraServiceStart.exe"
  Delete "$INSTDIR\VexitraController.exe"
  Delete "$INSTDIR\VexitraControllerX.exe"
  Delete "$INSTDIR\Lumivane.exe"
  Delete "$INSTDIR\LumivaneX.exe"
  Delete "$INSTDIR\Flashwell.exe"
  Delete "$INSTDIR\FlashwellX.exe"
  ; Installed by earlier versions; removed only when it is ours.
  Call un.RemoveOldFwpack
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\${TASK_FILE}"
  Call un.IsDemoLibrary
  ${If} $0 == 1
    Delete "$INSTDIR\VexitraLib.dll"
  ${EndIf}

  SetShellVarContext all
  Delete "${MENU_FOLDER}\Vexitra Controller.lnk"
  Delete "${MENU_FOLDER}\Lumivane.lnk"
  Delete "${MENU_FOLDER}\Flashwell.lnk"
  RMDir "${MENU_FOLDER}"

  DeleteRegKey HKLM "${UNINST_KEY}"
  Delete "$INSTDIR\Uninstall.exe"
SectionEnd

Section /o "un.Remove my settings and reports too" UnSecData
  ; Everything left in the folder goes, but only in a folder of our own
  ; name: a folder chosen at install time may hold unrelated files.
  ${GetFileName} "$INSTDIR" $0
  ${If} $0 == "Vexitra"
    RMDir /r "$INSTDIR"
  ${Else}
    DetailPrint "$INSTDIR is not a folder named Vexitra; the files left in it are kept."
  ${EndIf}
  ; The service's logs are ours too; the setup log stays.
  SetShellVarContext all
  Delete "$APPDATA\Vexitra\VexitraService.log"
  Delete "$APPDATA\Vexitra\VexitraService.old.log"
SectionEnd

Section "-un.Folder"
  ; Removed only when empty.
  RMDir "$INSTDIR"
SectionEnd

LangString DESC_UnPrograms ${LANG_ENGLISH} "The programs, their menu entries, the logon task and the Apps & features entry."
LangString DESC_UnData ${LANG_ENGLISH} "Also delete every other file in the install folder: Lumivane.ini, daily files, reports and other settings."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecPrograms} $(DESC_UnPrograms)
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecData} $(DESC_UnData)
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function un.onInit
  !insertmacro SET_REG_VIEW
  Call un.RefuseWhileProgramsRun
  ${If} $0 == 1
    Quit
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVEDATA" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecData}
  ${EndIf}
FunctionEnd

; Installer of the Vexitra tool suite. scripts/package builds it twice from
; this one script: the product for 32-bit Windows and its twin for 64-bit
; Windows (the build that the tests can run). Defines it expects:
;
;   VERSION   the suite's version, x.y.z (from the build's version.txt)
;   ARCH      x86 or x64
;   BINDIR    folder of the built Windows programs
;   SRCDIR    top of the source tree (README, licence, icons)
;   OUTFILE   the installer to write
;
; Command line of the installer:
;   /S          silent
;   /D=<dir>    install folder (last on the line, no quotes; standard NSIS)
;   /DEMO       also install the demo frame (simulated frame library)
;   /NODEMO     leave the demo frame out even where the earlier install had it
;   /WEBSOCKET  also serve the touches to web pages over WebSocket (the
;               service's --websocket); /NOWEBSOCKET turns it off again
;   /START      silent mode only: start the touch service when done
; Command line of the uninstaller (Uninstall.exe in the install folder):
;   /S          silent
;   /REMOVEDATA also remove the operator's own files in the install folder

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
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vexitra"
!define TASK_NAME "Vexitra Touch Service"
!define TASK_FILE "VexitraServiceTask.xml"
!define MENU_FOLDER "$SMPROGRAMS\Vexitra"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
ManifestDPIAware true
SetCompressor /SOLID lzma
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

!if "${ARCH}" == "x64"
  InstallDir "$PROGRAMFILES64\Vexitra"
!else
  InstallDir "$PROGRAMFILES\Vexitra"
!endif
; An earlier install is updated where it is.
InstallDirRegKey HKLM "${UNINST_KEY}" "InstallLocation"

; The installer's own file properties.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "The Vexitra developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 the Vexitra developers. All rights reserved."

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"
!include "x64.nsh"

Var PrevDemo        ; "1" when the earlier install put the demo frame in
Var ServiceArguments ; the service's options, from the components chosen
Var ServiceWasRunning
Var StartAfterSilent

!define MUI_ICON "${SRCDIR}/controller/res/VexitraController.ico"
!define MUI_UNICON "${SRCDIR}/controller/res/VexitraController.ico"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${SRCDIR}/LICENSE.txt"
; The description under the list, so that the components' names show whole.
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_COMPONENTSPAGE_TEXT_TOP "The programs are always installed. The demo frame is a simulated touch frame for trying the programs without hardware; leave it off on a PC that has a Vexitra frame. Web pages get the touches only when asked for."
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\VexitraServiceStart.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start the touch service now"
!define MUI_FINISHPAGE_RUN_PARAMETERS "$ServiceArguments"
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

!macro SET_REG_VIEW
  !if "${ARCH}" == "x64"
    SetRegView 64
  !endif
!macroend

; ---------------------------------------------------------------------------
; Installer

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
; It starts the service for the installing user at each logon, with the
; highest rights that user has: input injected into elevated windows (the
; controller runs elevated) needs the same integrity level. Priority 4 is
; normal; tasks otherwise run below normal, which would slow the touches.
Function WriteTaskXml
  ReadEnvStr $1 USERNAME
  ReadEnvStr $2 USERDOMAIN
  ${If} $2 != ""
    StrCpy $1 "$2\$1"
  ${EndIf}
  Push $1
  Call XmlEscape
  Pop $1
  Push $INSTDIR
  Call XmlEscape
  Pop $2

  FileOpen $9 "$INSTDIR\${TASK_FILE}" w
  FileWriteUTF16LE /BOM $9 '<?xml version="1.0" encoding="UTF-16"?>$\r$\n'
  FileWriteUTF16LE $9 '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">$\r$\n'
  FileWriteUTF16LE $9 '  <RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $9 '    <Description>Starts the Vexitra touch service (TUIO and mouse input) at logon.</Description>$\r$\n'
  FileWriteUTF16LE $9 '  </RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $9 '  <Triggers>$\r$\n'
  FileWriteUTF16LE $9 '    <LogonTrigger>$\r$\n'
  FileWriteUTF16LE $9 '      <Enabled>true</Enabled>$\r$\n'
  FileWriteUTF16LE $9 '      <UserId>$1</UserId>$\r$\n'
  FileWriteUTF16LE $9 '    </LogonTrigger>$\r$\n'
  FileWriteUTF16LE $9 '  </Triggers>$\r$\n'
  FileWriteUTF16LE $9 '  <Principals>$\r$\n'
  FileWriteUTF16LE $9 '    <Principal id="Author">$\r$\n'
  FileWriteUTF16LE $9 '      <UserId>$1</UserId>$\r$\n'
  FileWriteUTF16LE $9 '      <LogonType>InteractiveToken</LogonType>$\r$\n'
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
  ${If} $ServiceArguments != ""
    FileWriteUTF16LE $9 '      <Arguments>$ServiceArguments</Arguments>$\r$\n'
  ${EndIf}
  FileWriteUTF16LE $9 '      <WorkingDirectory>$2</WorkingDirectory>$\r$\n'
  FileWriteUTF16LE $9 '    </Exec>$\r$\n'
  FileWriteUTF16LE $9 '  </Actions>$\r$\n'
  FileWriteUTF16LE $9 '</Task>$\r$\n'
  FileClose $9
FunctionEnd

Section "Vexitra programs" SecPrograms
  SectionIn RO
  Call StopService
  ${If} $0 == 0
    StrCpy $ServiceWasRunning 1
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "${BINDIR}/VexitraService.exe"
  File "${BINDIR}/VexitraServiceStart.exe"
  File "${BINDIR}/VexitraController.exe"
  File "${BINDIR}/VexitraControllerX.exe"
  File "${BINDIR}/Lumivane.exe"
  File "${BINDIR}/LumivaneX.exe"
  File "${BINDIR}/Flashwell.exe"
  File "${BINDIR}/FlashwellX.exe"
  File "${BINDIR}/fwpack.exe"
  File "/oname=README.txt" "${SRCDIR}/README.md"
  File "${SRCDIR}/LICENSE.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The programs are installed for the whole machine, so are their menu
  ; entries: whoever logs on to the frame's PC finds them.
  SetShellVarContext all
  CreateDirectory "${MENU_FOLDER}"
  CreateShortCut "${MENU_FOLDER}\Vexitra Controller.lnk" "$INSTDIR\VexitraController.exe" "" "$INSTDIR\VexitraController.exe" 0
  CreateShortCut "${MENU_FOLDER}\Lumivane.lnk" "$INSTDIR\Lumivane.exe" "" "$INSTDIR\Lumivane.exe" 0
  CreateShortCut "${MENU_FOLDER}\Flashwell.lnk" "$INSTDIR\Flashwell.exe" "" "$INSTDIR\Flashwell.exe" 0

  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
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
  ${If} ${FileExists} "$INSTDIR\VexitraLib.dll"
  ${AndIf} $PrevDemo != 1
    DetailPrint "VexitraLib.dll in $INSTDIR is not the demo frame; left as it is."
    MessageBox MB_OK|MB_ICONINFORMATION "$INSTDIR already holds a frame library (VexitraLib.dll) that is not the demo frame. It is kept and the demo frame is not installed." /SD IDOK
  ${Else}
    SetOutPath "$INSTDIR"
    File "${BINDIR}/VexitraLib.dll"
    WriteRegStr HKLM "${UNINST_KEY}" "DemoFrame" "1"
  ${EndIf}
SectionEnd

Section /o "Touches for web pages (WebSocket)" SecWebSocket
  ; Nothing to install: the service serves WebSocket when started with
  ; --websocket, which the logon task then passes (see -Logon task).
  WriteRegStr HKLM "${UNINST_KEY}" "WebSocket" "1"
SectionEnd

; After the components, so that the task's command line follows them.
Section "-Logon task"
  StrCpy $ServiceArguments ""
  ${If} ${SectionIsSelected} ${SecWebSocket}
    StrCpy $ServiceArguments "--websocket"
  ${Else}
    WriteRegStr HKLM "${UNINST_KEY}" "WebSocket" "0"
  ${EndIf}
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
  ${AndIf} $PrevDemo == 1
    Delete "$INSTDIR\VexitraLib.dll"
  ${EndIf}
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" "$0"
SectionEnd

LangString DESC_Programs ${LANG_ENGLISH} "VexitraService (touch service), VexitraController, Lumivane, Flashwell, fwpack, the README and the licence. They use the frame maker's VexitraLib.dll, which is not part of this installer."
LangString DESC_Demo ${LANG_ENGLISH} "A simulated touch frame (our own VexitraLib.dll) for trying the programs without hardware."
LangString DESC_WebSocket ${LANG_ENGLISH} "The touch service also serves the touches to web pages (TUIO over WebSocket, ws://127.0.0.1:<TUIO port>/, this PC only)."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPrograms} $(DESC_Programs)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDemo} $(DESC_Demo)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecWebSocket} $(DESC_WebSocket)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  !if "${ARCH}" == "x64"
    ${IfNot} ${RunningX64}
      MessageBox MB_OK|MB_ICONSTOP "This installer is for 64-bit Windows." /SD IDOK
      Abort
    ${EndIf}
  !endif
  !insertmacro SET_REG_VIEW

  ReadRegStr $PrevDemo HKLM "${UNINST_KEY}" "DemoFrame"
  ${If} $PrevDemo == 1
    !insertmacro SelectSection ${SecDemo}
  ${EndIf}

  ; An update keeps the choice made before.
  ReadRegStr $R0 HKLM "${UNINST_KEY}" "WebSocket"
  ${If} $R0 == 1
    !insertmacro SelectSection ${SecWebSocket}
  ${EndIf}

  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/WEBSOCKET" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecWebSocket}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NOWEBSOCKET" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecWebSocket}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/DEMO" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecDemo}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NODEMO" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecDemo}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/START" $R1
  ${IfNot} ${Errors}
    StrCpy $StartAfterSilent 1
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

Var UnDemo

Section "un.Vexitra programs" UnSecPrograms
  SectionIn RO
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
  Delete "$INSTDIR\fwpack.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\${TASK_FILE}"
  ${If} $UnDemo == 1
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
  ReadRegStr $UnDemo HKLM "${UNINST_KEY}" "DemoFrame"
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVEDATA" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecData}
  ${EndIf}
FunctionEnd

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
;   /ORIGINS=<list>  with /WEBSOCKET: the web page origins the service
;               accepts, separated by commas ("https://kiosk.example,null");
;               each is scheme://host[:port], null or *. An update keeps
;               the list chosen before; /ORIGINS= with nothing clears it
;   /TUIO=<v>   TUIO version the service sends: 1.1 (the default), 2.0 or
;               both; an update keeps the version chosen before
;   /START      silent mode only: start the touch service when done (only in
;               a user's session: run as SYSTEM it starts at the next logon)
; Command line of the uninstaller (Uninstall.exe in the install folder):
;   /S          silent
;   /REMOVEDATA also remove the operator's own files in the install folder
;   _?=<folder> the install folder, last on the line: the uninstaller then
;               runs where it is and its exit code is the result (without
;               it, NSIS hands the work to a copy of the uninstaller and the
;               caller's process ends at once). QuietUninstallString says so.
; Exit codes of both: 0 done, 1 cancelled by the operator, 2 failed,
; 3 programs of the suite are running (nothing was changed); installer only:
; 4 a newer version is installed (nothing was changed), 5 a file of the
; installation could not be replaced (locked or not ours to write; nothing
; was replaced), 6 the install folder was refused (a link, or rights that let
; others change it, and not ours to set; nothing was installed), 7 installed,
; but the logon task could not be registered, 8 a bad /ORIGINS= or /TUIO=.
; Every run appends one line with its exit code, version, folder and
; components to %ProgramData%\Vexitra\Setup.log, refusals a line with the
; reason before it.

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
; Administrators own it.
!define FOLDER_DACL "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
!define FOLDER_SDDL "O:BA${FOLDER_DACL}"
; The setup log's folder in ProgramData gets the same: only the installer
; and the uninstaller write there, elevated, so no user may change or
; replace anything in it. (The service's own log is in each user's
; %LOCALAPPDATA%\Vexitra.)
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
; A file that cannot be written fails the installation; it is never skipped.
AllowSkipFiles off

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
Var LogReady       ; "1" once the setup log's folder is the installer's own
Var ServiceArguments ; the service's options, from the components chosen
Var OldArguments    ; the options the installed service was started with
Var Components      ; what this run installs or removes, for the setup log
Var Origins         ; web page origins the WebSocket accepts, comma-separated
Var OriginsField
Var TuioChoice      ; the TUIO version's section chosen (radio buttons)
Var FolderMade      ; "1" when this run made the install folder

!define MUI_ICON "${SRCDIR}/controller/res/VexitraController.ico"
!define MUI_UNICON "${SRCDIR}/controller/res/VexitraController.ico"
!define MUI_ABORTWARNING
!define MUI_CUSTOMFUNCTION_ABORT UserAborted

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${SRCDIR}/LICENSE.txt"
; The description under the list, so that the components' names show whole.
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_COMPONENTSPAGE_TEXT_TOP "The programs are always installed. The demo frame is a simulated touch frame for trying the programs without hardware; leave it off on a PC that has a Vexitra frame. The touches go to web pages or as Windows touch input only when asked for."
!insertmacro MUI_PAGE_COMPONENTS
Page custom OriginsPage OriginsPageLeave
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
    ; Give the system a moment to close the program file; the starter,
    ; which writes the service's log, ends with it.
    Sleep 1000
  ${EndIf}
  Push $0
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM VexitraServiceStart.exe'
  Pop $0
  Pop $0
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

; The setup log, the safety of the folders the installer writes, and the
; programs found running.
!macro DEFINE_LOG prefix
; Whether an open handle ($R8) is a plain file or folder of its own, not a
; link to elsewhere: no reparse point (junction, symbolic link), and a file
; has no second name (hard link). Push 1 for a folder, 0 for a file; Pop 1
; when it is.
Function ${prefix}HandleIsPlain
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R3 0
  ; BY_HANDLE_FILE_INFORMATION: attributes first, the number of names at 40.
  System::Alloc 52
  Pop $R1
  System::Call 'kernel32::GetFileInformationByHandle(p R8, p R1) i .R2'
  ${If} $R2 != 0
    System::Call '*$R1(i .R2)'
    IntOp $R2 $R2 & 0x410
    ${If} $R0 == 1
    ${AndIf} $R2 = 0x10
      StrCpy $R3 1
    ${ElseIf} $R0 == 0
    ${AndIf} $R2 == 0
      System::Call '*$R1(&i40, i .R2)'
      ${If} $R2 == 1
        StrCpy $R3 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  System::Free $R1
  StrCpy $R0 $R3
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; Opens a folder (Push 1) or an existing file (Push 0) under the name in $R9
; without following a link at that name, for reading and changing its
; rights. Leaves the handle in $R8, or 0 when there is none or it is not a
; plain folder or file of its own (the handle is then closed).
Function ${prefix}OpenPlain
  Exch $R0
  Push $R1
  ${If} $R0 == 1
    ; FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT
    StrCpy $R8 0x02200000
  ${Else}
    StrCpy $R8 0x00200000
  ${EndIf}
  ; READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES; no delete
  ; sharing, so that nobody renames it while it is held.
  System::Call 'kernel32::CreateFileW(w R9, i 0x000E0080, i 3, p 0, i 3, i R8, p 0) p .R8'
  ; The name's own attributes as well: not every system that runs this
  ; tells a link by the handle opened on it.
  System::Call 'kernel32::GetFileAttributesW(w R9) i .R1'
  IntOp $R1 $R1 & 0x400
  ${If} $R1 != 0
  ${AndIf} $R8 P<> -1
    System::Call 'kernel32::CloseHandle(p R8)'
    StrCpy $R8 -1
  ${EndIf}
  ${If} $R8 P= -1
    StrCpy $R8 0
  ${Else}
    Push $R0
    Call ${prefix}HandleIsPlain
    Pop $R1
    ${If} $R1 != 1
      System::Call 'kernel32::CloseHandle(p R8)'
      StrCpy $R8 0
    ${EndIf}
  ${EndIf}
  Pop $R1
  Pop $R0
FunctionEnd

; Gives the object open as $R8 the owner and access rules in SDDL, on that
; object alone: nothing is carried down to what is in a folder by name, so
; a link inside is never followed. Push the SDDL; Pop 0 or the error code.
Function ${prefix}SetHandleSddl
  Exch $R0
  Push $R1
  Push $R2
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w R0, i 1, *p .R1, p 0) i .R2 ?e'
  Pop $R0
  ${If} $R2 != 0
    ; OWNER | DACL | PROTECTED_DACL_SECURITY_INFORMATION
    System::Call 'advapi32::SetKernelObjectSecurity(p R8, i 0x80000005, p R1) i .R2 ?e'
    Pop $R0
    ${If} $R2 != 0
      StrCpy $R0 0
    ${EndIf}
    System::Call 'kernel32::LocalFree(p R1)'
  ${EndIf}
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; Whether a SID (its address pushed) may own or change what the installer
; writes: SYSTEM, Administrators, TrustedInstaller (Windows' own installer
; service, which Program Files grants full control), CREATOR OWNER (which
; stands for whoever makes a file, itself allowed to), or the account
; running this. Pop 1 or 0.
Function ${prefix}SidIsTrusted
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R1 0
  ; WinLocalSystemSid 22, WinBuiltinAdministratorsSid 26, WinCreatorOwnerSid 3
  System::Call 'advapi32::IsWellKnownSid(p R0, i 22) i .R3'
  IntOp $R1 $R1 | $R3
  System::Call 'advapi32::IsWellKnownSid(p R0, i 26) i .R3'
  IntOp $R1 $R1 | $R3
  System::Call 'advapi32::IsWellKnownSid(p R0, i 3) i .R3'
  IntOp $R1 $R1 | $R3
  System::Call 'advapi32::ConvertStringSidToSidW(w "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", *p .R2) i .R3'
  ${If} $R3 != 0
    System::Call 'advapi32::EqualSid(p R0, p R2) i .R3'
    IntOp $R1 $R1 | $R3
    System::Call 'kernel32::LocalFree(p R2)'
  ${EndIf}
  ${If} $R1 != 0
    StrCpy $R1 1
  ${EndIf}
  ${If} $R1 == 0
    ; TOKEN_QUERY; TokenUser: a pointer to the account's SID comes first.
    System::Call 'advapi32::OpenProcessToken(p -1, i 8, *p .R2) i .R3'
    ${If} $R3 != 0
      System::Alloc 256
      Pop $R3
      System::Call 'advapi32::GetTokenInformation(p R2, i 1, p R3, i 256, *i .R1) i .R1'
      ${If} $R1 != 0
        System::Call '*$R3(p .R1)'
        System::Call 'advapi32::EqualSid(p R0, p R1) i .R1'
        ${If} $R1 != 0
          StrCpy $R1 1
        ${EndIf}
      ${EndIf}
      System::Free $R3
      System::Call 'kernel32::CloseHandle(p R2)'
    ${EndIf}
  ${EndIf}
  StrCpy $R0 $R1
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; Whether the owner of the object open as $R8 is trusted. Pop 1 or 0.
Function ${prefix}HandleOwnerIsTrusted
  Push $R0
  Push $R1
  Push $R2
  StrCpy $R0 0
  System::Call 'advapi32::GetSecurityInfo(p R8, i 1, i 1, *p .R1, p 0, p 0, p 0, *p .R2) i .R0'
  ${If} $R0 == 0
    Push $R1
    Call ${prefix}SidIsTrusted
    Pop $R0
    System::Call 'kernel32::LocalFree(p R2)'
  ${Else}
    StrCpy $R0 0
  ${EndIf}
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; Whether the object open as $R8 is safe for elevated code to write in: its
; owner is trusted (SidIsTrusted) and its access rules let nobody else
; change it or anything in it. Judged from the rules as the system reads
; them back, so a folder whose rights could not be set is found out. Pop 1
; when safe.
Function ${prefix}HandleIsSafe
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  StrCpy $R0 0
  ; SE_FILE_OBJECT; OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION
  System::Call 'advapi32::GetSecurityInfo(p R8, i 1, i 5, *p .R1, p 0, *p .R2, p 0, *p .R3) i .R4'
  ${If} $R4 == 0
    Push $R1
    Call ${prefix}SidIsTrusted
    Pop $R0
    ; No rules at all let everyone do everything.
    ${If} $R2 P= 0
      StrCpy $R0 0
    ${EndIf}
    ${If} $R0 == 1
      ; ACL: the number of entries at 4.
      System::Call '*$R2(&i4, &i2 .R4)'
      StrCpy $R5 0
      ${DoWhile} $R5 < $R4
        System::Call 'advapi32::GetAce(p R2, i R5, *p .R6) i .R1'
        ${If} $R1 == 0
          StrCpy $R0 0
          ${Break}
        ${EndIf}
        ; An allowing entry (type 0) with any right to write, append, add,
        ; delete, or change attributes, rights or owner; generic write and all.
        System::Call '*$R6(&i1 .R1, &i1, &i2, i .R6)'
        IntOp $R6 $R6 & 0x500D0156
        ${If} $R1 == 0
        ${AndIf} $R6 != 0
          System::Call 'advapi32::GetAce(p R2, i R5, *p .R6)'
          IntOp $R6 $R6 + 8
          Push $R6
          Call ${prefix}SidIsTrusted
          Pop $R1
          ${If} $R1 != 1
            StrCpy $R0 0
            ${Break}
          ${EndIf}
        ${EndIf}
        IntOp $R5 $R5 + 1
      ${Loop}
    ${EndIf}
    System::Call 'kernel32::LocalFree(p R3)'
  ${EndIf}
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; The setup log's folder, %ProgramData%\Vexitra: made ours before anything
; is written there. Earlier versions let Users change files in it, and any
; user may make the folder before the first install; so an empty folder
; that someone else owns is removed and a new one made, while a link or a
; foreign folder that holds files means no setup log is written. The folder then gets
; Administrators as owner and the rights of Program Files, set on its handle
; alone; the service logs that earlier versions kept there are removed, and
; so is a setup log that is a link or has a second name. Sets $LogReady to 1
; when the setup log may be written.
Function ${prefix}PrepareLogFolder
  Push $0
  Push $1
  Push $R8
  Push $R9
  StrCpy $LogReady 0
  SetShellVarContext all
  StrCpy $R9 "$APPDATA\Vexitra"
  StrCpy $1 0
  ${Do}
    CreateDirectory "$R9"
    Push 1
    Call ${prefix}OpenPlain
    ${If} $R8 P<> 0
      Call ${prefix}HandleOwnerIsTrusted
      Pop $0
      ${If} $0 == 1
        ${Break}
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p R8)'
      StrCpy $R8 0
    ${EndIf}
    ; A link stays as it is (not every system removes the link alone), and
    ; so does a folder that holds files.
    System::Call 'kernel32::GetFileAttributesW(w R9) i .r0'
    IntOp $0 $0 & 0x400
    ${If} $1 == 1
    ${OrIf} $0 != 0
      DetailPrint "$R9 is a link or not the installer's own; no setup log is written."
      Goto prepared
    ${EndIf}
    StrCpy $1 1
    RMDir "$R9"
  ${Loop}
  Push "${FOLDER_SDDL}"
  Call ${prefix}SetHandleSddl
  Pop $0
  Call ${prefix}HandleIsSafe
  Pop $1
  ${If} $1 != 1
    DetailPrint "Could not make $R9 the installer's own (error $0); no setup log is written."
    System::Call 'kernel32::CloseHandle(p R8)'
    Goto prepared
  ${EndIf}
  Delete "$R9\VexitraService.log"
  Delete "$R9\VexitraService.old.log"
  ${If} ${FileExists} "$R9\${SETUP_LOG}"
    StrCpy $0 $R8
    StrCpy $R9 "$R9\${SETUP_LOG}"
    Push 0
    Call ${prefix}OpenPlain
    ${If} $R8 P= 0
      Delete "$R9"
    ${Else}
      ; Written by the earlier versions with the folder's rights of then.
      Push "O:BAD:PAI(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)"
      Call ${prefix}SetHandleSddl
      Pop $1
      System::Call 'kernel32::CloseHandle(p R8)'
    ${EndIf}
    StrCpy $R8 $0
  ${EndIf}
  System::Call 'kernel32::CloseHandle(p R8)'
  StrCpy $LogReady 1
prepared:
  Pop $R9
  Pop $R8
  Pop $1
  Pop $0
FunctionEnd

; Appends a time-stamped line to the setup log. Push the text. The log is
; opened without following a link at its name, and left alone when the
; name leads elsewhere.
Function ${prefix}LogLine
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  Push $R8
  ${If} $LogReady == 1
    SetShellVarContext all
    ; FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE; OPEN_ALWAYS;
    ; FILE_FLAG_OPEN_REPARSE_POINT
    System::Call 'kernel32::CreateFileW(w "$APPDATA\Vexitra\${SETUP_LOG}", i 0x00100084, i 1, p 0, i 4, i 0x00200080, p 0) p .R8'
    ${If} $R8 P<> -1
      Push 0
      Call ${prefix}HandleIsPlain
      Pop $R1
      ${If} $R1 == 1
        ${GetTime} "" "L" $R2 $R3 $R4 $R5 $R6 $R7 $R5
        FileWrite $R8 "$R4-$R3-$R2 $R6:$R7:$R5 ${PRODUCT} ${VERSION}: $R0$\r$\n"
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p R8)'
    ${EndIf}
  ${EndIf}
  DetailPrint "$R0"
  Pop $R8
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; Whether a file in the install folder is held by a process that lets no
; one write it, as the system holds a running program's image. Push the
; file name; Pop 1 when held.
Function ${prefix}ImageIsHeld
  Exch $R0
  Push $R1
  Push $R2
  ; GENERIC_WRITE, sharing everything, OPEN_EXISTING, not through a link.
  System::Call 'kernel32::CreateFileW(w "$INSTDIR\$R0", i 0x40000000, i 7, p 0, i 3, i 0x00200000, p 0) p .R1 ?e'
  Pop $R2
  StrCpy $R0 0
  ${If} $R1 P<> -1
    System::Call 'kernel32::CloseHandle(p R1)'
  ${ElseIf} $R2 == 32
    StrCpy $R0 1
  ${EndIf}
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; The dialog programs of the suite that are running, found by the images
; they hold: the Restart Manager names every process that has one of their
; installed images loaded (an earlier release included, whatever it calls
; itself). Where it finds none (Windows before Vista, or a system without
; it), a program counts as running when its named mutex exists and its
; image is held. A mutex alone, which any user may create, proves nothing.
; Leaves in $0 the names of those running, "" when none.
Function ${prefix}RunningPrograms
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  StrCpy $0 ""
  System::Call 'rstrtmgr::RmStartSession(*i .R1, i 0, w .R2) i .R3'
  ${If} $R3 == 0
    ; Not the service and its starter: the installer stops those itself.
    !insertmacro RM_REGISTER "VexitraController.exe"
    !insertmacro RM_REGISTER "VexitraControllerX.exe"
    !insertmacro RM_REGISTER "Lumivane.exe"
    !insertmacro RM_REGISTER "LumivaneX.exe"
    !insertmacro RM_REGISTER "Flashwell.exe"
    !insertmacro RM_REGISTER "FlashwellX.exe"
    ; RM_PROCESS_INFO is 668 bytes, its application name at 12; room for 16.
    System::Alloc 10688
    Pop $R4
    System::Call 'rstrtmgr::RmGetList(i R1, *i .R5, *i 16 R6, p R4, *i .R7) i .R3'
    ${If} $R3 == 0
    ${OrIf} $R3 == 234
      ${If} $R6 > 16
        StrCpy $R6 16
      ${EndIf}
      StrCpy $R5 0
      ${DoWhile} $R5 < $R6
        IntOp $R7 $R5 * 668
        IntOp $R7 $R7 + $R4
        System::Call '*$R7(&i12, &w256 .R7)'
        ${If} $0 == ""
          StrCpy $0 "$R7"
        ${Else}
          StrCpy $0 "$0, $R7"
        ${EndIf}
        IntOp $R5 $R5 + 1
      ${Loop}
      ${If} $R3 == 234
      ${AndIf} $0 == ""
        StrCpy $0 "programs of the suite"
      ${EndIf}
    ${EndIf}
    System::Free $R4
    System::Call 'rstrtmgr::RmEndSession(i R1)'
  ${EndIf}
  ${If} $0 == ""
    !insertmacro CHECK_RUNNING "VexitraControllerRunning" "VexitraController" "VexitraController.exe"
    !insertmacro CHECK_RUNNING "LumivaneRunning" "Lumivane" "Lumivane.exe"
    !insertmacro CHECK_RUNNING "FlashwellRunning" "Flashwell" "Flashwell.exe"
  ${EndIf}
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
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

; The one line that every run leaves, whatever its end: exit code, version,
; folder and components. Push the exit code that the run has when none was
; set (0 on success, 2 on failure).
Function ${prefix}LogResult
  Exch $R0
  Push $R1
  GetErrorLevel $R1
  ${If} $R1 != -1
    StrCpy $R0 $R1
  ${EndIf}
  Push "result: exit code $R0; version ${VERSION}; folder $INSTDIR; components $Components"
  Call ${prefix}LogLine
  Pop $R1
  Pop $R0
FunctionEnd
!macroend

!macro RM_REGISTER image
  ; An array of one file name.
  System::Call '*(w "$INSTDIR\${image}") p .R4'
  System::Call 'rstrtmgr::RmRegisterResources(i R1, i 1, p R4, i 0, p 0, i 0, p 0)'
  System::Free $R4
!macroend

!macro CHECK_RUNNING mutex program image
  ; A handle, or a mutex that exists but is closed to us, and the image held.
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Global\${mutex}") p .r1 ?e'
  Pop $2
  ${If} $1 P<> 0
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  ${If} $1 P<> 0
  ${OrIf} $2 == 5
    Push "${image}"
    Call ${prefix}ImageIsHeld
    Pop $2
    ${If} $2 == 1
      ${If} $0 == ""
        StrCpy $0 "${program}"
      ${Else}
        StrCpy $0 "$0, ${program}"
      ${EndIf}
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

; The install folder gets the rights of Program Files with Administrators
; as its owner, or the installation is refused. A folder made now, or empty,
; is given them on its own handle (nothing in it yet to carry them to); one
; that already holds files (an earlier installation, or the operator's
; folder) keeps its rights, which must already let nobody but SYSTEM,
; Administrators and its owner change it. Either way the rights are read
; back and judged, and a folder that is a link to elsewhere is refused.
; Leaves $0 = 0, or 1 with the reason in $1.
Function SecureInstallFolder
  Push $R0
  Push $R8
  Push $R9
  StrCpy $0 0
  ${DirState} "$INSTDIR" $R0
  ${If} $R0 == -1
  ${AndIfNot} $Updating == 1
    StrCpy $FolderMade 1
  ${EndIf}
  CreateDirectory "$INSTDIR"
  StrCpy $R9 "$INSTDIR"
  Push 1
  Call OpenPlain
  ${If} $R8 P= 0
    StrCpy $0 1
    StrCpy $1 "$INSTDIR is a link to another place or cannot be opened"
  ${Else}
    StrCpy $1 ""
    ${If} $R0 != 1
      Push "${FOLDER_SDDL}"
      Call SetHandleSddl
      Pop $1
    ${EndIf}
    Call HandleIsSafe
    Pop $R0
    ${If} $R0 != 1
      StrCpy $0 1
      ${If} $1 == ""
        StrCpy $1 "$INSTDIR already holds files and lets others than Administrators change it; its rights are left as they are"
      ${Else}
        StrCpy $1 "could not give $INSTDIR the rights of Program Files (error $1)"
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p R8)'
  ${EndIf}
  Pop $R9
  Pop $R8
  Pop $R0
FunctionEnd

; Every file of ours that the installation replaces can be replaced: none
; is locked or held by a running program (a read-only one of ours is made
; writable), so that no file is skipped and no run leaves a mix of two
; versions. Leaves in $0 the files that cannot be, "" when all can.
!macro CHECK_REPLACEABLE name
  ${If} ${FileExists} "$INSTDIR\${name}"
    System::Call 'kernel32::SetFileAttributesW(w "$INSTDIR\${name}", i 0x80)'
    ; GENERIC_WRITE | DELETE, sharing nothing, OPEN_EXISTING, not through a link.
    System::Call 'kernel32::CreateFileW(w "$INSTDIR\${name}", i 0x40010000, i 0, p 0, i 3, i 0x00200000, p 0) p .r1 ?e'
    Pop $2
    ${If} $1 P= -1
      ${If} $0 == ""
        StrCpy $0 "${name} (error $2)"
      ${Else}
        StrCpy $0 "$0, ${name} (error $2)"
      ${EndIf}
    ${Else}
      System::Call 'kernel32::CloseHandle(p r1)'
    ${EndIf}
  ${EndIf}
!macroend

Function UnreplaceableFiles
  Call IsDemoLibrary
  StrCpy $3 $0
  StrCpy $0 ""
  ${If} $3 == 1
    !insertmacro CHECK_REPLACEABLE "VexitraLib.dll"
  ${EndIf}
  !insertmacro CHECK_REPLACEABLE "VexitraService.exe"
  !insertmacro CHECK_REPLACEABLE "VexitraServiceStart.exe"
  !insertmacro CHECK_REPLACEABLE "VexitraController.exe"
  !insertmacro CHECK_REPLACEABLE "VexitraControllerX.exe"
  !insertmacro CHECK_REPLACEABLE "Lumivane.exe"
  !insertmacro CHECK_REPLACEABLE "LumivaneX.exe"
  !insertmacro CHECK_REPLACEABLE "Flashwell.exe"
  !insertmacro CHECK_REPLACEABLE "FlashwellX.exe"
  !insertmacro CHECK_REPLACEABLE "README.txt"
  !insertmacro CHECK_REPLACEABLE "LICENSE.txt"
  !insertmacro CHECK_REPLACEABLE "Uninstall.exe"
FunctionEnd

; Starts the touch service with the arguments pushed, but only in a user's
; session: a deployment tool running the installer as SYSTEM runs it in
; session 0, where the service would hold its single-instance guard with no
; desktop to send input to, and turn away the user's own start at logon.
Function StartServiceForUser
  Exch $R0
  Push $R1
  Push $R2
  System::Call 'kernel32::GetCurrentProcessId() i .R1'
  System::Call 'kernel32::ProcessIdToSessionId(i R1, *i .R1) i .R2'
  ${If} $R2 != 0
  ${AndIf} $R1 != 0
    Exec '"$INSTDIR\VexitraServiceStart.exe" $R0'
  ${Else}
    Push "the touch service starts at the next logon (this run is in session 0, where no user is)."
    Call LogLine
  ${EndIf}
  Pop $R2
  Pop $R1
  Pop $R0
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

; The logon task's definition, written to the installer's private temporary
; folder and registered from there; a copy in the install folder lets an
; administrator see what was registered and register it again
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

  InitPluginsDir
  FileOpen $9 "$PLUGINSDIR\${TASK_FILE}" w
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
  Call SecureInstallFolder
  ${If} $0 != 0
    Push "refused: $1."
    Call LogLine
    ${If} $FolderMade == 1
      RMDir "$INSTDIR"
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP "$1.$\r$\nChoose a folder in Program Files, or a new one." /SD IDOK
    SetErrorLevel 6
    Abort
  ${EndIf}
  Call StopService
  ${If} $0 == 0
    StrCpy $ServiceWasRunning 1
  ${EndIf}
  ; No file is skipped: one that cannot be replaced stops the installation
  ; before anything is, and the service the update stopped runs again.
  Call UnreplaceableFiles
  ${If} $0 != ""
    Push "refused: cannot replace $0 in $INSTDIR; nothing was replaced."
    Call LogLine
    ${If} $ServiceWasRunning == 1
      Push $OldArguments
      Call StartServiceForUser
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP "These files in $INSTDIR cannot be replaced: $0.$\r$\nClose what holds them and run the installer again." /SD IDOK
    SetErrorLevel 5
    Abort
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
  File "/oname=README.txt" "${SRCDIR}/docs/operators.md"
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
  ; Run in place: the caller waits for the uninstaller and gets its exit code.
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S _?=$INSTDIR'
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

; One of three, chosen like radio buttons (.onSelChange).
SectionGroup "TUIO version sent" SecTuio
  Section "TUIO 1.1" SecTuio11
  SectionEnd
  Section /o "TUIO 2.0" SecTuio20
  SectionEnd
  Section /o "TUIO 1.1 and 2.0" SecTuioBoth
  SectionEnd
SectionGroupEnd

; A component chosen adds the service's OPTION to $ServiceArguments. The
; choice goes into the Uninstall key's VALUE ("1" or "0"), from which the
; next update takes it (KEPT_CHOICE).
!macro SERVICE_OPTION SECTION VALUE OPTION
  ${If} ${SectionIsSelected} ${SECTION}
    StrCpy $ServiceArguments "$ServiceArguments ${OPTION}"
    WriteRegStr HKLM "${UNINST_KEY}" "${VALUE}" "1"
  ${Else}
    WriteRegStr HKLM "${UNINST_KEY}" "${VALUE}" "0"
  ${EndIf}
!macroend

; The service's options from the components chosen, into $ServiceArguments
; (and the choices beyond on/off into the Uninstall key).
Function ComposeServiceArguments
  StrCpy $ServiceArguments ""
  !insertmacro SERVICE_OPTION ${SecWebSocket} "WebSocket" "--websocket"
  ${If} ${SectionIsSelected} ${SecWebSocket}
    StrCpy $R0 $Origins
    ${Do}
      ${If} $R0 == ""
        ${Break}
      ${EndIf}
      ${WordFind} $R0 "," "+1" $R1
      ${WordFind} $R0 "," "+1}" $R2
      ${If} $R2 == $R0
        StrCpy $R0 ""
      ${Else}
        StrCpy $R0 $R2
      ${EndIf}
      ; Quoted, so that no C runtime takes it for a file pattern.
      ${If} $R1 == "*"
        StrCpy $R1 '"*"'
      ${EndIf}
      StrCpy $ServiceArguments "$ServiceArguments --websocket-origin $R1"
    ${Loop}
  ${EndIf}
  WriteRegStr HKLM "${UNINST_KEY}" "WebSocketOrigins" "$Origins"
  !insertmacro SERVICE_OPTION ${SecTouchInput} "TouchInput" "--touch-input"
  ${If} ${SectionIsSelected} ${SecTuio20}
    StrCpy $R0 "2.0"
  ${ElseIf} ${SectionIsSelected} ${SecTuioBoth}
    StrCpy $R0 "both"
  ${Else}
    StrCpy $R0 "1.1"
  ${EndIf}
  WriteRegStr HKLM "${UNINST_KEY}" "TuioVersion" "$R0"
  ${If} $R0 != "1.1"
    StrCpy $ServiceArguments "$ServiceArguments --tuio-version $R0"
  ${EndIf}
  StrCpy $ServiceArguments $ServiceArguments "" 1
  WriteRegStr HKLM "${UNINST_KEY}" "ServiceArguments" "$ServiceArguments"
FunctionEnd

; After the components, so that the task's command line follows them. A
; component that gives the service an option adds it in
; ComposeServiceArguments. A task that cannot be registered makes the
; installation end with exit code 7: the programs are in, but the service
; does not start at logon.
Section "-Logon task"
  Call ComposeServiceArguments
  Call WriteTaskXml
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Create /TN "${TASK_NAME}" /XML "$PLUGINSDIR\${TASK_FILE}" /F'
  Pop $0
  ; Beside the programs, for the administrator to read.
  CopyFiles /SILENT "$PLUGINSDIR\${TASK_FILE}" "$INSTDIR\${TASK_FILE}"
  ${If} $0 != 0
    Push "could not register the logon task (schtasks: $0); the touch service does not start at logon."
    Call LogLine
    SetErrorLevel 7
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
LangString DESC_WebSocket ${LANG_ENGLISH} "The touch service also serves the touches to web pages (TUIO over WebSocket, ws://127.0.0.1:<TUIO port>/, this PC only). The next page asks which web pages may receive them."
LangString DESC_TouchInput ${LANG_ENGLISH} "Applications get every finger as Windows touch input (pinch, zoom) instead of one mouse pointer."
LangString DESC_Tuio ${LANG_ENGLISH} "Which TUIO the touch service sends to TUIO applications: 1.1 (what most applications read), 2.0, or both."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPrograms} $(DESC_Programs)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDemo} $(DESC_Demo)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecWebSocket} $(DESC_WebSocket)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecTouchInput} $(DESC_TouchInput)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecTuio} $(DESC_Tuio)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecTuio11} $(DESC_Tuio)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecTuio20} $(DESC_Tuio)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecTuioBoth} $(DESC_Tuio)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onSelChange
  !insertmacro StartRadioButtons $TuioChoice
    !insertmacro RadioButton ${SecTuio11}
    !insertmacro RadioButton ${SecTuio20}
    !insertmacro RadioButton ${SecTuioBoth}
  !insertmacro EndRadioButtons
FunctionEnd

; Whether a list of web page origins, separated by commas or blanks, is
; one the service takes: each is null, *, or scheme://host[:port] with
; nothing after (no path, no slash), in letters, digits and . - + : [ ].
; Push the list; Pop it with commas only, or "?" when it is not one.
Function NormalizeOrigins
  Exch $R0
  Push $R1  ; the list out
  Push $R2  ; one origin
  Push $R3  ; one character
  Push $R4  ; index
  Push $R5
  StrCpy $R1 ""
  ${WordReplace} $R0 "," " " "+" $R0
  ${WordReplace} $R0 "$\t" " " "+" $R0
  ${Do}
    ; The next word, blanks before it skipped.
    ${Do}
      StrCpy $R3 $R0 1
      ${If} $R3 != " "
        ${Break}
      ${EndIf}
      StrCpy $R0 $R0 "" 1
    ${Loop}
    ${If} $R0 == ""
      ${Break}
    ${EndIf}
    ${WordFind} $R0 " " "+1" $R2
    ${WordFind} $R0 " " "+1}" $R5
    ${If} $R5 == $R0
      StrCpy $R0 ""
    ${Else}
      StrCpy $R0 $R5
    ${EndIf}
    ${If} $R2 != "null"
    ${AndIf} $R2 != "*"
      ; scheme://
      ${WordFind} $R2 "://" "E+1{" $R5
      ${If} ${Errors}
      ${OrIf} $R5 == ""
        StrCpy $R1 "?"
        ${Break}
      ${EndIf}
      StrLen $R4 $R5
      IntOp $R4 $R4 + 3
      StrCpy $R5 $R2 "" $R4
      ${If} $R5 == ""
        StrCpy $R1 "?"
        ${Break}
      ${EndIf}
      StrCpy $R4 0
      ${Do}
        StrCpy $R3 $R2 1 $R4
        ${If} $R3 == ""
          ${Break}
        ${EndIf}
        StrCpy $R5 "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-+:[]/"
        ${WordFind} $R5 $R3 "E+1{" $R5
        ${If} ${Errors}
          StrCpy $R1 "?"
          ${Break}
        ${EndIf}
        IntOp $R4 $R4 + 1
      ${Loop}
      ${If} $R1 == "?"
        ${Break}
      ${EndIf}
      ; Only the two slashes of "://": no path.
      ${WordFind} $R2 "/" "*" $R5
      ${If} $R5 != 2
        StrCpy $R1 "?"
        ${Break}
      ${EndIf}
    ${EndIf}
    ${If} $R1 == ""
      StrCpy $R1 $R2
    ${Else}
      StrCpy $R1 "$R1,$R2"
    ${EndIf}
  ${Loop}
  StrCpy $R0 $R1
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

; The page of the WebSocket component: which web pages may receive the
; touches. Shown only when the component is chosen.
Function OriginsPage
  ${IfNot} ${SectionIsSelected} ${SecWebSocket}
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Web pages" "Which web pages may receive the touches over WebSocket."
  nsDialogs::Create 1018
  Pop $R0
  ${If} $R0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 48u "The web pages allowed to connect, by their origin (scheme://host[:port], for example https://kiosk.example or http://localhost:8080), separated by commas. null allows pages opened from a file; * allows every page. Left empty, the touch service decides which pages it accepts."
  Pop $R0
  ${NSD_CreateText} 0 52u 100% 12u "$Origins"
  Pop $OriginsField
  nsDialogs::Show
FunctionEnd

Function OriginsPageLeave
  ${NSD_GetText} $OriginsField $R0
  Push $R0
  Call NormalizeOrigins
  Pop $R0
  ${If} $R0 == "?"
    MessageBox MB_OK|MB_ICONEXCLAMATION "Give each origin as scheme://host[:port] with nothing after it (no path, no slash at the end), or null, or *."
    Abort
  ${EndIf}
  StrCpy $Origins $R0
FunctionEnd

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

; The value of a /NAME= option on the command line ($R0), which may hold
; slashes ("https://...") and, quoted, blanks: up to the closing quote when
; the option opens with one, else up to the next " /" or the end. Push the
; name with its "=" ("/ORIGINS="); Pop the value, with the error flag set
; when the option is not there.
Function OptionValue
  Exch $R1
  Push $R2
  Push $R3
  ClearErrors
  ${WordFind} $R0 $R1 "E+1}" $R2
  ; (Testing the error flag clears it.)
  ${If} ${Errors}
    StrCpy $R1 ""
    StrCpy $R3 "absent"
  ${Else}
    ${WordFind} $R0 $R1 "+1{" $R3
    ${If} $R3 == $R0
      StrCpy $R3 ""
    ${EndIf}
    StrCpy $R3 $R3 "" -1
    ${If} $R3 == '"'
      ${WordFind} $R2 '"' "+1{" $R2
    ${Else}
      ${WordFind} $R2 " /" "+1{" $R2
    ${EndIf}
    StrCpy $R1 $R2
    StrCpy $R3 ""
  ${EndIf}
  ClearErrors
  ${If} $R3 == "absent"
    SetErrors
  ${EndIf}
  Pop $R3
  Pop $R2
  Exch $R1
FunctionEnd

; A refusal of the command line: a line in the setup log, exit code 8.
!macro REFUSE_OPTION TEXT
  Push "refused: ${TEXT}"
  Call LogLine
  MessageBox MB_OK|MB_ICONSTOP "${TEXT}" /SD IDOK
  SetErrorLevel 8
  Push 8
  Call LogResult
  Quit
!macroend

; What this run installs, for the setup log's result line.
Function DescribeComponents
  StrCpy $Components "programs"
  ${If} ${SectionIsSelected} ${SecDemo}
    StrCpy $Components "$Components, demo frame"
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecWebSocket}
    StrCpy $Components "$Components, WebSocket"
    ${If} $Origins != ""
      StrCpy $Components "$Components (origins $Origins)"
    ${EndIf}
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecTouchInput}
    StrCpy $Components "$Components, touch input"
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecTuio20}
    StrCpy $Components "$Components, TUIO 2.0"
  ${ElseIf} ${SectionIsSelected} ${SecTuioBoth}
    StrCpy $Components "$Components, TUIO 1.1 and 2.0"
  ${Else}
    StrCpy $Components "$Components, TUIO 1.1"
  ${EndIf}
FunctionEnd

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
  StrCpy $Components "programs"
  StrCpy $FolderMade 0
  StrCpy $TuioChoice ${SecTuio11}
  Call PrepareLogFolder

  ; The earlier installation first: its folder is where running programs
  ; are looked for.
  Call FindEarlierInstall
  ${If} $0 == 1
    Push 1
    Call LogResult
    Quit
  ${EndIf}
  Call RefuseWhileProgramsRun
  ${If} $0 == 1
    Push 1
    Call LogResult
    Quit
  ${EndIf}

  ; The options the installed service was started with, to start it again
  ; as it was if the update stops short.
  ReadRegStr $OldArguments HKLM "${UNINST_KEY}" "ServiceArguments"
  ${If} ${Errors}
    StrCpy $OldArguments ""
    ReadRegStr $R1 HKLM "${UNINST_KEY}" "WebSocket"
    ${If} $R1 == 1
      StrCpy $OldArguments "--websocket"
    ${EndIf}
    ReadRegStr $R1 HKLM "${UNINST_KEY}" "TouchInput"
    ${If} $R1 == 1
      StrCpy $OldArguments "$OldArguments --touch-input"
    ${EndIf}
  ${EndIf}

  ${GetParameters} $R0
  !insertmacro KEPT_CHOICE ${SecDemo} "DemoFrame" "DEMO"
  !insertmacro KEPT_CHOICE ${SecWebSocket} "WebSocket" "WEBSOCKET"
  !insertmacro KEPT_CHOICE ${SecTouchInput} "TouchInput" "TOUCHINPUT"

  ; The TUIO version and the origins: kept from before unless given.
  ReadRegStr $R1 HKLM "${UNINST_KEY}" "TuioVersion"
  Push "/TUIO="
  Call OptionValue
  Pop $R2
  ${IfNot} ${Errors}
    StrCpy $R1 $R2
    ${If} $R1 != "1.1"
    ${AndIf} $R1 != "2.0"
    ${AndIf} $R1 != "both"
      !insertmacro REFUSE_OPTION "/TUIO= takes 1.1, 2.0 or both, not $R2."
    ${EndIf}
  ${EndIf}
  ${If} $R1 == "2.0"
    StrCpy $TuioChoice ${SecTuio20}
  ${ElseIf} $R1 == "both"
    StrCpy $TuioChoice ${SecTuioBoth}
  ${EndIf}
  ${If} $TuioChoice != ${SecTuio11}
    !insertmacro UnselectSection ${SecTuio11}
    !insertmacro SelectSection $TuioChoice
  ${EndIf}
  ReadRegStr $Origins HKLM "${UNINST_KEY}" "WebSocketOrigins"
  Push "/ORIGINS="
  Call OptionValue
  Pop $R2
  ${IfNot} ${Errors}
    Push $R2
    Call NormalizeOrigins
    Pop $Origins
    ${If} $Origins == "?"
      StrCpy $Origins ""
      !insertmacro REFUSE_OPTION "/ORIGINS= takes origins as scheme://host[:port], null or *, separated by commas, not $R2."
    ${EndIf}
  ${EndIf}

  ClearErrors
  ${GetOptions} $R0 "/START" $R1
  ${IfNot} ${Errors}
    StrCpy $StartAfterSilent 1
  ${EndIf}
  Call DescribeComponents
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
  Call DescribeComponents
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
      Push $ServiceArguments
      Call StartServiceForUser
    ${EndIf}
  ${EndIf}
  Push 0
  Call LogResult
FunctionEnd

Function .onInstFailed
  Push 2
  Call LogResult
FunctionEnd

Function UserAborted
  SetErrorLevel 1
  Push 1
  Call LogResult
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
  ; Run in place (_?=), this program's own file is in use until it ends: a
  ; copy of it waits for that and then removes the file and the folder, if
  ; empty (/CLEANUP in un.onInit), as NSIS's own copy would have.
  ${If} ${FileExists} "$INSTDIR\Uninstall.exe"
    System::Call 'kernel32::GetTickCount() i .r0'
    System::Call 'kernel32::GetCurrentProcessId() i .r1'
    CopyFiles /SILENT "$EXEPATH" "$TEMP\Vexitra-Uninstall-$0.exe"
    Exec '"$TEMP\Vexitra-Uninstall-$0.exe" /S /CLEANUP=$1 _?=$INSTDIR'
  ${EndIf}
SectionEnd

; Removes everything in a folder (pushed) without following a link: a
; junction or symbolic link in it is removed as a link and what it leads to
; is left as it was.
Function un.EmptyFolder
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  FindFirst $R1 $R2 "$R0\*"
  ${DoWhile} $R2 != ""
    ${If} $R2 != "."
    ${AndIf} $R2 != ".."
      System::Call 'kernel32::GetFileAttributesW(w "$R0\$R2") i .R3'
      IntOp $R3 $R3 & 0x410
      ${If} $R3 = 0x410
        ; A junction or a folder's symbolic link: the link alone (where
        ; removing it as a folder does not, as a file).
        RMDir "$R0\$R2"
        ${If} ${FileExists} "$R0\$R2\*.*"
          Delete "$R0\$R2"
        ${EndIf}
      ${ElseIf} $R3 = 0x10
        Push "$R0\$R2"
        Call un.EmptyFolder
        RMDir "$R0\$R2"
      ${Else}
        Delete "$R0\$R2"
      ${EndIf}
    ${EndIf}
    FindNext $R1 $R2
  ${Loop}
  FindClose $R1
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

Section /o "un.Remove my settings and reports too" UnSecData
  ; Everything left in the folder goes, but only in a folder of our own
  ; name: a folder chosen at install time may hold unrelated files.
  ${GetFileName} "$INSTDIR" $0
  ${If} $0 == "Vexitra"
    Push "$INSTDIR"
    Call un.EmptyFolder
  ${Else}
    DetailPrint "$INSTDIR is not a folder named Vexitra; the files left in it are kept."
  ${EndIf}
  ; The service's logs are ours too: those that earlier versions kept in
  ; ProgramData, and the uninstalling user's own (other users keep theirs in
  ; their own folders). The setup log stays.
  SetShellVarContext all
  Delete "$APPDATA\Vexitra\VexitraService.log"
  Delete "$APPDATA\Vexitra\VexitraService.old.log"
  ; (That folder is ours by now: un.onInit made it so or moved it aside.)
  ; The user's folder is not entered when it is a link to elsewhere.
  System::Call 'kernel32::GetFileAttributesW(w "$LOCALAPPDATA\Vexitra") i .r0'
  IntOp $0 $0 & 0x410
  ${If} $0 = 0x10
    Delete "$LOCALAPPDATA\Vexitra\VexitraService.log"
    Delete "$LOCALAPPDATA\Vexitra\VexitraService.old.log"
    RMDir "$LOCALAPPDATA\Vexitra"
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
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/CLEANUP=" $R1
  ${IfNot} ${Errors}
    ; SYNCHRONIZE: until the uninstaller that started this copy has ended.
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i R1) p .R2'
    ${If} $R2 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p R2, i 120000)'
      System::Call 'kernel32::CloseHandle(p R2)'
    ${EndIf}
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    Delete /REBOOTOK "$EXEPATH"
    SetErrorLevel 0
    Quit
  ${EndIf}
  StrCpy $Components "uninstall"
  Call un.PrepareLogFolder
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVEDATA" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecData}
    StrCpy $Components "uninstall, with the operator's files"
  ${EndIf}
  Call un.RefuseWhileProgramsRun
  ${If} $0 == 1
    Push 1
    Call un.LogResult
    Quit
  ${EndIf}
FunctionEnd

Function un.onUninstSuccess
  Push 0
  Call un.LogResult
FunctionEnd

Function un.onUninstFailed
  Push 2
  Call un.LogResult
FunctionEnd

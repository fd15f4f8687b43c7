; The Thermaport setup: one program for every Windows. It holds both builds
; of the program and its command line for technicians (thermaport-cli.exe,
; run from a console) and installs the 64-bit ones on 64-bit Windows, into
; the 64-bit Program Files and registry, and the 32-bit ones elsewhere. An
; earlier install of either kind is replaced, so the computer lists one
; Thermaport. It installs no driver: where FTD2XX.DLL, which FTDI's driver
; brings, is missing, a page of its own says what to do, and a silent
; install stops rather than leave a program that cannot start.
;
; makensis -DVERSION=<a.b.c.d> -DPRODUCT_VERSION=<a.b.c.d>
;          -DPROGRAM32=<thermaport.exe> -DCLI_PROGRAM32=<thermaport-cli.exe>
;          -DPROGRAM64=<thermaport.exe> -DCLI_PROGRAM64=<thermaport-cli.exe>
;          -DOUTFILE=<setup.exe> -DICON=<program icon> -DWEB_PAGE=<the page's address>
;          -DSIGN=<sign.sh> installer.nsi
;
; Silently (/S) it installs only where FTD2XX.DLL is found, and otherwise
; exits with status 2 having changed nothing; /NODRIVER installs all the
; same (for a computer that gets the driver afterwards).

; A 32-bit program, so that it starts on every Windows.
Target x86-unicode
SetCompressor /SOLID lzma
; The uninstaller is written into the setup here: a signed release
; (scripts/package.sh --sign) signs it on its way in; otherwise SIGN leaves
; it as it is.
!uninstfinalize '"${SIGN}" --if-asked --description "Thermaport Uninstaller" "%1"'
!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "x64.nsh"

!define REGISTRY_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Thermaport"
!define FTDI_DRIVERS "https://ftdichip.com/drivers/d2xx-drivers/"
!define ZADIG "https://zadig.akeo.ie/"

Name "Thermaport"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
; No "Nullsoft Install System" line on the pages.
BrandingText " "

VIProductVersion "${PRODUCT_VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey "ProductName" "Thermaport"
VIAddVersionKey "CompanyName" "Quorvex"
VIAddVersionKey "FileDescription" "Thermaport Utility Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${PRODUCT_VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 Quorvex"

Var DriverFound
Var Page

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
Page custom DriverPage
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\thermaport.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run Thermaport"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; FTD2XX.DLL where the program looks for it: the system folder of the
; program's own architecture (a 32-bit setup sees the 64-bit one only with
; the file system redirection off), or beside the program.
Function FindDriver
  StrCpy $DriverFound 0
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
    IfFileExists "$WINDIR\System32\FTD2XX.DLL" 0 +2
      StrCpy $DriverFound 1
    ${EnableX64FSRedirection}
  ${Else}
    IfFileExists "$SYSDIR\FTD2XX.DLL" 0 +2
      StrCpy $DriverFound 1
  ${EndIf}
  IfFileExists "$INSTDIR\FTD2XX.DLL" 0 +2
    StrCpy $DriverFound 1
FunctionEnd

; The install of the other kind (a 32-bit one on 64-bit Windows), as the
; earlier setups made it: its files, its Start-menu shortcut (the same as
; ours, made anew below) and its entry in the 32-bit registry.
Function RemoveOtherInstall
  ${IfNot} ${RunningX64}
    Return
  ${EndIf}
  SetRegView 32
  ReadRegStr $0 HKLM "${REGISTRY_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
    Delete "$0\thermaport.exe"
    Delete "$0\thermaport-cli.exe"
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}
  DeleteRegKey HKLM "${REGISTRY_KEY}"
  SetRegView 64
FunctionEnd

Function .onInit
  ${If} ${RunningX64}
    SetRegView 64
    StrCpy $INSTDIR "$PROGRAMFILES64\Thermaport"
  ${Else}
    StrCpy $INSTDIR "$PROGRAMFILES\Thermaport"
  ${EndIf}
  ; An earlier install of this kind is replaced where it is.
  ReadRegStr $0 HKLM "${REGISTRY_KEY}" "InstallLocation"
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
  Call FindDriver
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/NODRIVER" $0
  ${If} ${Silent}
  ${AndIf} $DriverFound == 0
  ${AndIf} ${Errors}
    ; Without FTD2XX.DLL Thermaport does not start: a silent install stops.
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

; An address that opens in the browser when clicked, in the colour of a
; link.
!macro Link X Y ADDRESS
  ${NSD_CreateLink} ${X} ${Y} 80% 9u "${ADDRESS}"
  Pop $0
  SetCtlColors $0 0000CC transparent
  ${NSD_OnClick} $0 OpenLink
!macroend

; Shown only where FTD2XX.DLL is missing: what that means, and the two ways
; to upgrade the controller all the same, each a few steps with its
; addresses.
Function DriverPage
  ${If} $DriverFound == 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "FTDI's driver is missing" \
    "Thermaport needs FTD2XX.DLL, which this computer does not have yet"
  nsDialogs::Create 1018
  Pop $Page
  CreateFont $1 "$(^Font)" "$(^FontSize)" 700
  ${NSD_CreateLabel} 0 0 100% 18u "Thermaport reaches the controller through FTDI's D2XX driver \
(FTD2XX.DLL), and does not start without it. Either way below needs an administrator account."
  Pop $0

  ${NSD_CreateLabel} 0 20u 100% 9u "Way 1: FTDI's driver, then Thermaport"
  Pop $0
  SendMessage $0 ${WM_SETFONT} $1 0
  ${NSD_CreateLabel} 6u 29u 100% 9u "1. Download the D2XX driver for Windows as a ZIP file, and unpack it:"
  Pop $0
  !insertmacro Link 16u 38u "${FTDI_DRIVERS}"
  ${NSD_CreateLabel} 6u 47u 100% 17u "2. In Device Manager, on $\"USB Temperature Controller$\": Update \
driver, Browse my computer, Let me pick, Have Disk, ftdibus.inf, $\"USB Serial Converter$\"; Yes \
to the warning."
  Pop $0
  ${NSD_CreateLabel} 6u 64u 100% 9u "3. After this setup, start Thermaport: Look for Device, then Upgrade."
  Pop $0

  ${NSD_CreateLabel} 0 75u 100% 9u "Way 2: WinUSB, then Thermaport's web page (nothing to install)"
  Pop $0
  SendMessage $0 ${WM_SETFONT} $1 0
  ${NSD_CreateLabel} 6u 84u 100% 9u "1. In Zadig choose USB ID 0403 D4C0, then Install Driver (WinUSB):"
  Pop $0
  !insertmacro Link 16u 93u "${ZADIG}"
  ${NSD_CreateLabel} 6u 102u 100% 9u "2. In Chrome or Edge open the page, then Look for Device, Connect, Upgrade:"
  Pop $0
  !insertmacro Link 16u 111u "${WEB_PAGE}"

  ${NSD_CreateLabel} 0 122u 100% 18u "After the upgrade the controller comes up as 0403:6001, and \
Windows Update gives it FTDI's driver by itself. Click Next to install Thermaport all the same."
  Pop $0
  nsDialogs::Show
FunctionEnd

; Without FTD2XX.DLL the program would not start: no "Run Thermaport".
Function FinishShow
  Call FindDriver
  ${If} $DriverFound == 0
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
    ShowWindow $mui.FinishPage.Run ${SW_HIDE}
  ${EndIf}
FunctionEnd

Function OpenLink
  Pop $0
  ${NSD_GetText} $0 $0
  ExecShell "open" "$0"
FunctionEnd

Section "Thermaport"
  Call RemoveOtherInstall
  SetOutPath "$INSTDIR"
  ${If} ${RunningX64}
    File "/oname=thermaport.exe" "${PROGRAM64}"
    File "/oname=thermaport-cli.exe" "${CLI_PROGRAM64}"
  ${Else}
    File "/oname=thermaport.exe" "${PROGRAM32}"
    File "/oname=thermaport-cli.exe" "${CLI_PROGRAM32}"
  ${EndIf}
  WriteUninstaller "$INSTDIR\uninstall.exe"

  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\Thermaport.lnk" "$INSTDIR\thermaport.exe"

  ; Listed under the installed programs, so it can be removed from there.
  WriteRegStr HKLM "${REGISTRY_KEY}" "DisplayName" "Thermaport"
  WriteRegStr HKLM "${REGISTRY_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${REGISTRY_KEY}" "Publisher" "Quorvex"
  WriteRegStr HKLM "${REGISTRY_KEY}" "DisplayIcon" "$INSTDIR\thermaport.exe"
  WriteRegStr HKLM "${REGISTRY_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${REGISTRY_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${REGISTRY_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${REGISTRY_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${REGISTRY_KEY}" "NoRepair" 1
  ; In KB, as the installed programs list shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${REGISTRY_KEY}" "EstimatedSize" "$0"
SectionEnd

Function un.onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Thermaport.lnk"
  Delete "$INSTDIR\thermaport.exe"
  Delete "$INSTDIR\thermaport-cli.exe"
  ; This runs in a copy of the uninstaller, started by uninstall.exe, which
  ; may not have ended yet: its file can be deleted only once it has.
  StrCpy $0 0
  delete_uninstaller:
    Delete "$INSTDIR\uninstall.exe"
    IfFileExists "$INSTDIR\uninstall.exe" 0 uninstaller_deleted
    IntOp $0 $0 + 1
    IntCmp $0 100 uninstaller_deleted
    Sleep 100
    Goto delete_uninstaller
  uninstaller_deleted:
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${REGISTRY_KEY}"
SectionEnd

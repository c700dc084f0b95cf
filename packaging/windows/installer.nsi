; MorvaneZIP for Windows: a per-user installer that needs no administrator rights.
; Made by scripts/package-windows.sh:
;   makensis -DVERSION=x.y.z -DDIST=<dist folder> -DOUTFILE=<setup.exe> -DICON=<app_icon.ico>
;            -DSIDE_IMAGE=<installer_side.bmp>
; It installs to %LOCALAPPDATA%\Programs\MorvaneZIP, adds a Start-menu shortcut and registers its
; uninstaller under the current user. The archive types are offered by the application itself,
; at its first start; the uninstaller takes back what that registration wrote.

; A 64-bit installer for the 64-bit programs.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define APP "MorvaneZIP"
!define PUBLISHER "Morvane"
!define EXE "morvanezip.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
; What the application's registration writes (HKCU), and its settings.
!define CLASSES "Software\Classes"
!define PROG_ID "MorvaneZIP.Archive"
!define CAPABILITIES "Software\${APP}\Capabilities"
!define SETTINGS "Software\Morvane\${APP}"

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
BrandingText "${APP} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${APP} 설치"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

; MUI2 sets the installer's icons itself: without these its own generic ones stand in the
; window, the task bar and the uninstaller.
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The picture beside the last page, ours instead of NSIS's wizard.
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE_IMAGE}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "${APP} 실행"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${DIST}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; Settings -> Apps shows the size in KiB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Deletes HKCU\KEY when nothing is left in it: no value, no subkey.
!macro RemoveKeyIfEmpty KEY
  EnumRegValue $8 HKCU "${KEY}" 0
  EnumRegKey $9 HKCU "${KEY}" 0
  ${If} $8 == ""
  ${AndIf} $9 == ""
    DeleteRegKey HKCU "${KEY}"
  ${EndIf}
!macroend

; The open-with value of one archive type, and the keys it leaves empty.
!macro RemoveOpenWith EXTENSION
  DeleteRegValue HKCU "${CLASSES}\${EXTENSION}\OpenWithProgids" "${PROG_ID}"
  !insertmacro RemoveKeyIfEmpty "${CLASSES}\${EXTENSION}\OpenWithProgids"
  !insertmacro RemoveKeyIfEmpty "${CLASSES}\${EXTENSION}"
!macroend

; The application's registration is taken back only where it still names this installation:
; another copy of the program that registered itself since keeps its entries. Other programs'
; values under the same keys stay.
Function un.RemoveRegistration
  StrCpy $R0 '"$INSTDIR\${EXE}" "%1"'
  ReadRegStr $0 HKCU "${CLASSES}\${PROG_ID}\shell\open\command" ""
  ${If} $0 == $R0
    DeleteRegKey HKCU "${CLASSES}\${PROG_ID}"
    !insertmacro RemoveOpenWith ".zip"
    !insertmacro RemoveOpenWith ".jar"
    !insertmacro RemoveOpenWith ".tar"
    !insertmacro RemoveOpenWith ".tgz"
    !insertmacro RemoveOpenWith ".tar.gz"
    !insertmacro RemoveOpenWith ".tbz"
    !insertmacro RemoveOpenWith ".tbz2"
    !insertmacro RemoveOpenWith ".tar.bz2"
    ReadRegStr $1 HKCU "Software\RegisteredApplications" "${APP}"
    ${If} $1 == "${CAPABILITIES}"
      DeleteRegValue HKCU "Software\RegisteredApplications" "${APP}"
    ${EndIf}
    DeleteRegKey HKCU "${CAPABILITIES}"
    !insertmacro RemoveKeyIfEmpty "Software\${APP}"
  ${EndIf}
  ReadRegStr $0 HKCU "${CLASSES}\Applications\${EXE}\shell\open\command" ""
  ${If} $0 == $R0
    DeleteRegKey HKCU "${CLASSES}\Applications\${EXE}"
  ${EndIf}
  ; The first-run offer comes again after a new installation.
  DeleteRegValue HKCU "${SETTINGS}" "default_app_prompt_shown"
  !insertmacro RemoveKeyIfEmpty "${SETTINGS}"
  !insertmacro RemoveKeyIfEmpty "Software\Morvane"
  ; SHCNE_ASSOCCHANGED: Explorer drops the verbs and open-with entries it has cached.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.RemoveRegistration
  Delete "$SMPROGRAMS\${APP}.lnk"
  ; The installed files only: what the installer put there, and the uninstaller itself.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\translations"
  RMDir /r "$INSTDIR\assets"
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

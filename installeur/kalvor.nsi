; Windows installer of KALVOR Quorvane, built by makensis (Debian's nsis).
; Per-user: no administrator rights, the program under
; %LOCALAPPDATA%\Programs, a Start-menu shortcut, an uninstaller that removes
; only what this installer put in place. The user's data live elsewhere
; (%LOCALAPPDATA%\KALVOR and the browser's storage) and are never touched.
;
; makensis -DVERSION=2.1.0 -DPROGRAMME=<kalvor.exe> -DSORTIE=<setup.exe> kalvor.nsi
; The installer runs silently with /S (the update flow and tests use it).

; A 64-bit installer for a 64-bit program (and Wine's wine64 runs it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!ifndef VERSION
  !error "VERSION manquant (-DVERSION=...)"
!endif
!ifndef PROGRAMME
  !error "PROGRAMME manquant (-DPROGRAMME=chemin de kalvor.exe)"
!endif
!ifndef SORTIE
  !define SORTIE "KALVOR_quorvane_v${VERSION}_setup.exe"
!endif

!define PRODUIT "KALVOR Quorvane"
!define EDITEUR "KALVOR"
!define CLE_DESINSTALLATION \
  "Software\Microsoft\Windows\CurrentVersion\Uninstall\KALVOR Quorvane"

Name "${PRODUIT}"
OutFile "${SORTIE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUIT}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1036 "ProductName" "${PRODUIT}"
VIAddVersionKey /LANG=1036 "CompanyName" "${EDITEUR}"
VIAddVersionKey /LANG=1036 "FileDescription" "Installation de ${PRODUIT}"
VIAddVersionKey /LANG=1036 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "LegalCopyright" "${EDITEUR}"

LoadLanguageFile "${NSISDIR}\Contrib\Language files\French.nlf"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  ; Shortcuts and the uninstall entry belong to this user only.
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Programme"
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=kalvor.exe" "${PROGRAMME}"
  WriteUninstaller "$INSTDIR\desinstaller.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUIT}.lnk" "$INSTDIR\kalvor.exe" "" \
    "$INSTDIR\kalvor.exe" 0

  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayName" "${PRODUIT}"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "Publisher" "${EDITEUR}"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayIcon" "$INSTDIR\kalvor.exe"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "UninstallString" \
    '"$INSTDIR\desinstaller.exe"'
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "QuietUninstallString" \
    '"$INSTDIR\desinstaller.exe" /S'
  WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "NoModify" 1
  WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Only the files this installer wrote, by name: never a recursive removal,
  ; so nothing the user put here, and none of their data, can go.
  Delete "$INSTDIR\kalvor.exe"
  Delete "$INSTDIR\desinstaller.exe"
  Delete "$SMPROGRAMS\${PRODUIT}.lnk"
  ; Removed only when empty.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${CLE_DESINSTALLATION}"
SectionEnd

; Windows installer of KALVOR Quorvane, built by makensis (Debian's nsis).
; Per-user: no administrator rights, the program under
; %LOCALAPPDATA%\Programs, Start-menu and desktop shortcuts, an uninstaller
; that removes only what this installer put in place. The user's data live
; elsewhere (%LOCALAPPDATA%\KALVOR, Documents\KALVOR Quorvane and the
; browser's storage) and are never touched.
;
; makensis -DVERSION=2.1.0 -DPROGRAMME=<kalvor.exe> -DICONE=<kalvor.ico>
;          [-DWEBVIEW=<libwebview.dll>] -DSORTIE=<setup.exe> kalvor.nsi
; The installer runs silently with /S (tests use it).
;
; It never reports a success it did not have: a running kalvor.exe is
; asked to close first (and the installer stops, saying so, when it cannot
; be closed); a file that cannot be written stops the installation; the
; uninstall entry, with its version, is written last, once every file is in
; place. Exit codes: 0 done, 2 stopped on an error, 3 another installation
; or uninstallation of the program is running.

; A 64-bit installer for a 64-bit program (and Wine's wine64 runs it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!ifndef VERSION
  !error "VERSION manquant (-DVERSION=...)"
!endif
!ifndef PROGRAMME
  !error "PROGRAMME manquant (-DPROGRAMME=chemin de kalvor.exe)"
!endif
!ifndef ICONE
  !error "ICONE manquant (-DICONE=chemin de kalvor.ico)"
!endif
!ifndef SORTIE
  !define SORTIE "KALVOR_quorvane_v${VERSION}_setup.exe"
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUIT "KALVOR Quorvane"
!define EDITEUR "KALVOR"
!define CLE_DESINSTALLATION \
  "Software\Microsoft\Windows\CurrentVersion\Uninstall\KALVOR Quorvane"
; One installation or uninstallation at a time, for this user's session.
!define VERROU "Local\KALVOR-Quorvane-installation"
!define ERREUR_DEJA_OUVERT 183
!define CODE_ECHEC 2
!define CODE_DEJA_EN_COURS 3
!define PAUSE_LIBERATION_MS 500

Name "${PRODUIT}"
OutFile "${SORTIE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUIT}"
; An update goes where the user put the program.
InstallDirRegKey HKCU "${CLE_DESINSTALLATION}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show
; A file that cannot be written is never skipped.
AllowSkipFiles off

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1036 "ProductName" "${PRODUIT}"
VIAddVersionKey /LANG=1036 "CompanyName" "${EDITEUR}"
VIAddVersionKey /LANG=1036 "FileDescription" "Installation de ${PRODUIT}"
VIAddVersionKey /LANG=1036 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "LegalCopyright" "${EDITEUR}"

!define MUI_ICON "${ICONE}"
!define MUI_UNICON "${ICONE}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\kalvor.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Lancer ${PRODUIT}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "French"

Var DonneesProgramme
Var DocumentsProgramme

; Claims the lock; a second installer (or uninstaller) says so and ends.
!macro PRENDRE_VERROU
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${VERROU}") p .r0 ?e'
  Pop $1
  ${If} $1 == ${ERREUR_DEJA_OUVERT}
    MessageBox MB_OK|MB_ICONEXCLAMATION "Une installation ou une désinstallation de ${PRODUIT} est déjà en cours. Attendez qu'elle se termine avant de recommencer." /SD IDOK
    SetErrorLevel ${CODE_DEJA_EN_COURS}
    Quit
  ${EndIf}
!macroend

; Closes every running kalvor.exe of this session before the program's
; file is replaced or removed: `<program> --fermer` asks each one to stop
; cleanly and waits for it, answering 0 once none runs. When one is still
; running after that, the running copies are ended by force, as a last
; resort (the club's records are in the browser's storage, the program's
; own files are written atomically), and asked again. Sets the error flag
; when one still runs. (Probing the program file for a write lock instead
; would not do: Wine lets a running program's file be opened for writing,
; and refuses only its replacement.)
; Takes the program that asks (a copy that knows --fermer) on the stack.
!macro DEFINIR_FERMETURE PREFIXE
Function ${PREFIXE}fermerKalvor
  Pop $R1
  ClearErrors
  DetailPrint "Fermeture de ${PRODUIT} s'il est ouvert…"
  ExecWait '"$R1" --fermer' $R4
  ${If} ${Errors}
  ${OrIf} $R4 != 0
    DetailPrint "${PRODUIT} ne s'est pas fermé : arrêt forcé."
    nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM kalvor.exe'
    Pop $R4
    ClearErrors
    ExecWait '"$R1" --fermer' $R4
    ${If} ${Errors}
    ${OrIf} $R4 != 0
      SetErrors
      Return
    ${EndIf}
  ${EndIf}
  ; The system lets go of a closed program's file a moment after its end.
  Sleep ${PAUSE_LIBERATION_MS}
FunctionEnd
!macroend
!insertmacro DEFINIR_FERMETURE ""
!insertmacro DEFINIR_FERMETURE "un."

!macro ECHEC TEXTE
  DetailPrint "${TEXTE}"
  MessageBox MB_OK|MB_ICONSTOP "${TEXTE}" /SD IDOK
  SetErrorLevel ${CODE_ECHEC}
  Abort
!macroend

Function .onInit
  ; Shortcuts and the uninstall entry belong to this user only.
  SetShellVarContext current
  !insertmacro PRENDRE_VERROU
FunctionEnd

Function un.onInit
  SetShellVarContext current
  !insertmacro PRENDRE_VERROU
FunctionEnd

Section "${PRODUIT}" SectionProgramme
  SectionIn RO
  ; The new program asks the running one to close: it knows --fermer even
  ; when the installed version is older.
  InitPluginsDir
  File "/oname=$PLUGINSDIR\kalvor-fermeture.exe" "${PROGRAMME}"
  Push "$PLUGINSDIR\kalvor-fermeture.exe"
  Call fermerKalvor
  ${If} ${Errors}
    !insertmacro ECHEC "${PRODUIT} est encore ouvert et n'a pas pu être fermé. Fermez-le (bouton Quitter de sa fenêtre), puis relancez l'installation. Rien n'a été modifié."
  ${EndIf}

  SetOutPath "$INSTDIR"
  SetOverwrite on
  ClearErrors
  File "/oname=kalvor.exe" "${PROGRAMME}"
  ; The WebView2 window's library, loaded by the program when it opens.
  !ifdef WEBVIEW
    File "/oname=libwebview.dll" "${WEBVIEW}"
  !endif
  WriteUninstaller "$INSTDIR\desinstaller.exe"
  ${If} ${Errors}
    !insertmacro ECHEC "Un fichier de ${PRODUIT} n'a pas pu être écrit dans $INSTDIR. L'installation est arrêtée."
  ${EndIf}
  CreateShortCut "$SMPROGRAMS\${PRODUIT}.lnk" "$INSTDIR\kalvor.exe" "" \
    "$INSTDIR\kalvor.exe" 0
SectionEnd

Section "Raccourci sur le Bureau" SectionBureau
  CreateShortCut "$DESKTOP\${PRODUIT}.lnk" "$INSTDIR\kalvor.exe" "" \
    "$INSTDIR\kalvor.exe" 0
SectionEnd

; Last: the entry, with the new version, only once every file is in place.
Section "-Inscription"
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayName" "${PRODUIT}"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "Publisher" "${EDITEUR}"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayIcon" "$INSTDIR\kalvor.exe"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "UninstallString" \
    '"$INSTDIR\desinstaller.exe"'
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "QuietUninstallString" \
    '"$INSTDIR\desinstaller.exe" /S'
  WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "NoModify" 1
  WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "NoRepair" 1
  DetailPrint "${PRODUIT} ${VERSION} est installé."
SectionEnd

Section "Uninstall"
  ; The installed program itself knows how to ask (it is the version that
  ; runs); a copy asks, so that the program file is free to go. Without
  ; that file nothing of it can be running.
  ${If} ${FileExists} "$INSTDIR\kalvor.exe"
    InitPluginsDir
    CopyFiles /SILENT "$INSTDIR\kalvor.exe" "$PLUGINSDIR\kalvor-fermeture.exe"
    Push "$PLUGINSDIR\kalvor-fermeture.exe"
    Call un.fermerKalvor
    ${If} ${Errors}
      !insertmacro ECHEC "${PRODUIT} est encore ouvert et n'a pas pu être fermé. Fermez-le (bouton Quitter de sa fenêtre), puis relancez la désinstallation. Rien n'a été supprimé."
    ${EndIf}
  ${EndIf}

  ; Only the files this installer wrote, by name: never a recursive removal,
  ; so nothing the user put here, and none of their data, can go.
  ClearErrors
  Delete "$INSTDIR\kalvor.exe"
  ${If} ${FileExists} "$INSTDIR\kalvor.exe"
    !insertmacro ECHEC "Le programme $INSTDIR\kalvor.exe n'a pas pu être supprimé. La désinstallation est arrêtée."
  ${EndIf}
  Delete "$INSTDIR\libwebview.dll"
  Delete "$SMPROGRAMS\${PRODUIT}.lnk"
  Delete "$DESKTOP\${PRODUIT}.lnk"
  DeleteRegKey HKCU "${CLE_DESINSTALLATION}"
  Delete "$INSTDIR\desinstaller.exe"
  ; Removed only when empty.
  RMDir "$INSTDIR"

  StrCpy $DonneesProgramme "$LOCALAPPDATA\KALVOR"
  StrCpy $DocumentsProgramme "$DOCUMENTS\${PRODUIT}"
  DetailPrint "Vos données sont conservées : $DocumentsProgramme et $DonneesProgramme."
  MessageBox MB_OK|MB_ICONINFORMATION "${PRODUIT} a été désinstallé.$\r$\n$\r$\nVos données sont conservées :$\r$\n- vos documents enregistrés dans $DocumentsProgramme ;$\r$\n- les fiches du club et les données du programme dans $DonneesProgramme$\r$\n  (ou dans votre navigateur, si le programme s'ouvrait dans celui-ci).$\r$\n$\r$\nUne nouvelle installation les retrouve." /SD IDOK
SectionEnd

; The per-user installer of the Quorvintel Launcher. It installs into the
; user's own programs folder, where the launcher can replace its own file
; when it updates itself, so it never asks for administrator rights.
; makensis -DVERSAO=0.5.5 -DPROGRAMAS=<folder with the program files> -DSAIDA=<installer.exe> quorvintel.nsi
; A 64-bit installer for a 64-bit program (and so it runs where only 64-bit
; Windows programs can).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define NOME "Quorvintel Launcher"
!define CHAVE_DESINSTALAR "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvintel"
!define CHAVE_RUN "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${NOME}"
OutFile "${SAIDA}"
InstallDir "$LOCALAPPDATA\Programs\Quorvintel"
Icon "${PROGRAMAS}\icone.ico"
UninstallIcon "${PROGRAMAS}\icone.ico"
VIProductVersion "${VERSAO}.0"
VIAddVersionKey /LANG=0 "ProductName" "${NOME}"
VIAddVersionKey /LANG=0 "FileDescription" "Instalador do ${NOME}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSAO}.0"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSAO}.0"
VIAddVersionKey /LANG=0 "LegalCopyright" "Quorvintel"

!include "MUI2.nsh"
!define MUI_ICON "${PROGRAMAS}\icone.ico"
!define MUI_UNICON "${PROGRAMAS}\icone.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\QuorvintelLauncher.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

Section "Launcher"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${PROGRAMAS}\QuorvintelLauncher.exe"
  ; libgcrypt (LGPL) checks the signatures of launcher updates; it stays a
  ; separate DLL, with its licence beside it.
  File "${PROGRAMAS}\libgcrypt-20.dll"
  File "${PROGRAMAS}\libgpg-error-0.dll"
  File "/oname=LICENCA-libgcrypt.txt" "${PROGRAMAS}\LICENCA-libgcrypt.txt"
  WriteUninstaller "$INSTDIR\Desinstalar.exe"
  CreateShortCut "$SMPROGRAMS\Quorvintel.lnk" "$INSTDIR\QuorvintelLauncher.exe"

  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayName" "${NOME}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayVersion" "${VERSAO}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "Publisher" "Quorvintel"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayIcon" "$INSTDIR\QuorvintelLauncher.exe,0"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "UninstallString" '"$INSTDIR\Desinstalar.exe"'
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "QuietUninstallString" '"$INSTDIR\Desinstalar.exe" /S'
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "NoModify" 1
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  ; The launcher no longer starts with Windows once it is gone.
  DeleteRegValue HKCU "${CHAVE_RUN}" "QuorvintelLauncher"
  Delete "$SMPROGRAMS\Quorvintel.lnk"
  ; Besides the installed files, what a self-update may have left behind.
  Delete "$INSTDIR\QuorvintelLauncher.exe"
  Delete "$INSTDIR\QuorvintelLauncher.exe.novo"
  Delete "$INSTDIR\QuorvintelLauncher.exe.novo.baixando"
  Delete "$INSTDIR\QuorvintelLauncher.exe.velho"
  Delete "$INSTDIR\libgcrypt-20.dll"
  Delete "$INSTDIR\libgpg-error-0.dll"
  Delete "$INSTDIR\LICENCA-libgcrypt.txt"
  Delete "$INSTDIR\Desinstalar.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${CHAVE_DESINSTALAR}"
  ; The player's settings and game folder are theirs: %AppData%\Quorvintel stays.
SectionEnd

; The Windows installer of Tavorine: tavorine.exe and tavorine-cli.exe for the current user
; only, under %LOCALAPPDATA%\Programs\Tavorine, so that no administrator rights are asked for,
; with a Start menu shortcut, an entry in the user's list of installed programs, and Tavorine
; in Explorer's "Open with" for .gpx, .zip and .ggz files.
;
; packaging/windows/CMakeLists.txt builds it and hands in, with -D:
;   VERSION          the version as the program shows it (1.01)
;   NUMERIC_VERSION  the same in four numbers (1.1.0.0), for the installer's version information
;   PROGRAM CLI      the built tavorine.exe and tavorine-cli.exe
;   ICON             the program's icon
;   BITMAP           the 164 x 314 picture of the Welcome and Finish pages (app/images/installer.bmp)
;   OUTFILE          where the installer goes
Unicode true
; A 64-bit installer for the 64-bit programs: nothing of it runs in WOW64, so $LOCALAPPDATA and
; the registry are those the programs themselves see.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestSupportedOS all
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

; The user's list of installed programs, and Tavorine's entry in it.
!define UNINSTALL_LIST "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_LIST}\Tavorine"
; A fresh profile has no list of its own until a first program adds itself, so the install may
; be what creates it. The entry notes that here (1, else 0), so that the uninstall takes away an
; empty list it made and never one that was there before.
!define CREATED_LIST_VALUE "Tavorine: Created Uninstall List"
; "Open with": the program's own entry among the user's applications, and a reference to it
; from each file type. The types' default programs are not touched, so a double click still
; opens what it opened before.
!define CLASSES "Software\Classes"
!define APPLICATION_KEY "${CLASSES}\Applications\tavorine.exe"

Name "Tavorine"
Caption "$(CAPTION)"
UninstallCaption "$(UNINSTALL_CAPTION)"
BrandingText "Tavorine ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tavorine"
; A second install goes where the first one went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${BITMAP}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${BITMAP}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\tavorine.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(START_TAVORINE)"

; The kit's own Welcome text asks to close other programs so that "system files" can be
; updated; Tavorine touches none, and says what it does instead.
!define MUI_WELCOMEPAGE_TEXT "$(WELCOME_TEXT)"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH
; English first: the language of a system that has none of the others.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "Czech"
!include /CHARSET=UTF8 "${__FILEDIR__}/translations.nsh"

VIProductVersion "${NUMERIC_VERSION}"
VIFileVersion "${NUMERIC_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Tavorine"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "Brackenfell"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Tavorine ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (C) 2026 Brackenfell"

; The Start menu, the shortcut's folder, is the user's own, as the install is.
Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

; Explorer reads the file types once and keeps them: it is told that they changed.
!macro TellExplorerTheTypesChanged
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

; Adds Tavorine to the "Open with" list of one type, as a subkey of the type's OpenWithList.
!macro OfferForType EXTENSION
  WriteRegStr HKCU "${APPLICATION_KEY}\SupportedTypes" "${EXTENSION}" ""
  WriteRegStr HKCU "${CLASSES}\${EXTENSION}\OpenWithList\tavorine.exe" "" ""
!macroend

; Takes back what OfferForType added. The type's keys go only where nothing else is left in
; them: they may hold the user's default program and other programs' entries.
!macro WithdrawFromType EXTENSION
  DeleteRegKey HKCU "${CLASSES}\${EXTENSION}\OpenWithList\tavorine.exe"
  DeleteRegKey /ifempty /ifnovalues HKCU "${CLASSES}\${EXTENSION}\OpenWithList"
  DeleteRegKey /ifempty /ifnovalues HKCU "${CLASSES}\${EXTENSION}"
!macroend

Section "Tavorine"
  ; Whether this install creates the list of installed programs. An install over an earlier one
  ; keeps the earlier one's note: by now the list is there because of it.
  ClearErrors
  ReadRegDWORD $R0 HKCU "${UNINSTALL_KEY}" "${CREATED_LIST_VALUE}"
  ${If} ${Errors}
    StrCpy $R0 0
    ; Reading a key that is not there fails; an empty one gives an empty name.
    ClearErrors
    EnumRegKey $R1 HKCU "${UNINSTALL_LIST}" 0
    ${If} ${Errors}
      StrCpy $R0 1
    ${EndIf}
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "/oname=tavorine.exe" "${PROGRAM}"
  File "/oname=tavorine-cli.exe" "${CLI}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Tavorine.lnk" "$INSTDIR\tavorine.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tavorine"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Brackenfell"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tavorine.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "${CREATED_LIST_VALUE}" $R0
  ; In KiB, as the list of installed programs reads it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  WriteRegStr HKCU "${APPLICATION_KEY}" "FriendlyAppName" "Tavorine"
  WriteRegStr HKCU "${APPLICATION_KEY}\DefaultIcon" "" "$INSTDIR\tavorine.exe,0"
  WriteRegStr HKCU "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\tavorine.exe" "%1"'
  !insertmacro OfferForType ".gpx"
  !insertmacro OfferForType ".zip"
  !insertmacro OfferForType ".ggz"
  !insertmacro TellExplorerTheTypesChanged
SectionEnd

; Removes what the installer put there and nothing else: the folder goes only if it is empty
; then, and the user's settings (HKCU\Software\Brackenfell\Tavorine) stay for a later install.
Section "Uninstall"
  Delete "$SMPROGRAMS\Tavorine.lnk"
  Delete "$INSTDIR\tavorine.exe"
  Delete "$INSTDIR\tavorine-cli.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  !insertmacro WithdrawFromType ".gpx"
  !insertmacro WithdrawFromType ".zip"
  !insertmacro WithdrawFromType ".ggz"
  DeleteRegKey HKCU "${APPLICATION_KEY}"
  DeleteRegKey /ifempty /ifnovalues HKCU "${CLASSES}\Applications"
  !insertmacro TellExplorerTheTypesChanged

  ; The entry in the list of installed programs goes last: while it is there, the uninstall
  ; can be run again to finish what it began. The list itself goes only if this install made it
  ; and no other program has added itself since.
  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "${CREATED_LIST_VALUE}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${If} $0 == 1
    DeleteRegKey /ifempty /ifnovalues HKCU "${UNINSTALL_LIST}"
  ${EndIf}
SectionEnd

; The Windows installer: the window and the command line, a Start menu entry, Explorer's menu
; entries on folders and JPEG files and the same under "发送到", an uninstaller listed under the
; installed apps. For the current user, without administrator rights.
; makensis -DVERSION=1.0.0.1 -DDIST=dist/windows -DOUTFILE=... packaging/windows/zentavo.nsi
Unicode True
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define APP "ZentavoImageDecode"
!define TITLE "Zentavo影楼缩图助手"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
!define CLASSES "Software\Classes"

Name "${TITLE}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "Software\${APP}" "InstallDir"
Icon "${ICON}"
UninstallIcon "${ICON}"
VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductName" "${TITLE}"
VIAddVersionKey /LANG=2052 "FileDescription" "${TITLE} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Zentavo"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LoadLanguageFile "${NSISDIR}\Contrib\Language files\SimpChinese.nlf"

; Explorer's menu entries are DropTarget verbs: Explorer creates the entry's COM class and calls
; Drop once with the whole selection. The class is this program as a local server, started by
; COM with "-Embedding" after the arguments below; Drop is not told which entry was chosen, so
; each size has a class of its own (the same identifiers as app/win32/drop_server.cpp).
!define CLASS_800 "{34234089-9140-45AD-8D80-B38D07BE11B4}"
!define CLASS_1000 "{D1A933BE-7362-420E-A473-38D5B95D8F4F}"
!define CLASS_1200 "{3473E1DB-4153-4347-A62F-DDFDF9DDED7F}"

; One menu entry of one size on one kind of item: KIND is the key below Classes.
!macro MenuEntry KIND SIZE
  ; Written afresh: an earlier version's entry had a command instead.
  DeleteRegKey HKCU "${CLASSES}\${KIND}\shell\${APP}.${SIZE}"
  WriteRegStr HKCU "${CLASSES}\${KIND}\shell\${APP}.${SIZE}" "MUIVerb" "缩小到 ${SIZE} 像素"
  WriteRegStr HKCU "${CLASSES}\${KIND}\shell\${APP}.${SIZE}" "Icon" "$INSTDIR\${APP}.exe,0"
  ; A COM verb with Player is shown for a selection of any size.
  WriteRegStr HKCU "${CLASSES}\${KIND}\shell\${APP}.${SIZE}" "MultiSelectModel" "Player"
  WriteRegStr HKCU "${CLASSES}\${KIND}\shell\${APP}.${SIZE}\DropTarget" "CLSID" "${CLASS_${SIZE}}"
!macroend
!macro MenuEntries SIZE
  WriteRegStr HKCU "${CLASSES}\CLSID\${CLASS_${SIZE}}" "" "${TITLE} 缩小到 ${SIZE} 像素"
  WriteRegStr HKCU "${CLASSES}\CLSID\${CLASS_${SIZE}}\LocalServer32" "" '"$INSTDIR\${APP}.exe" --max-side ${SIZE}'
  !insertmacro MenuEntry "Directory" ${SIZE}
  !insertmacro MenuEntry "SystemFileAssociations\.jpg" ${SIZE}
  !insertmacro MenuEntry "SystemFileAssociations\.jpeg" ${SIZE}
  ; Send To passes the whole selection to one process, on its command line.
  CreateShortcut "$SENDTO\缩小到 ${SIZE} 像素.lnk" "$INSTDIR\${APP}.exe" "--max-side ${SIZE}" "$INSTDIR\${APP}.exe" 0
!macroend
!macro RemoveMenuEntries SIZE
  DeleteRegKey HKCU "${CLASSES}\Directory\shell\${APP}.${SIZE}"
  DeleteRegKey HKCU "${CLASSES}\SystemFileAssociations\.jpg\shell\${APP}.${SIZE}"
  DeleteRegKey HKCU "${CLASSES}\SystemFileAssociations\.jpeg\shell\${APP}.${SIZE}"
  DeleteRegKey HKCU "${CLASSES}\CLSID\${CLASS_${SIZE}}"
  Delete "$SENDTO\缩小到 ${SIZE} 像素.lnk"
!macroend

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${DIST}\${APP}.exe"
  File "${DIST}\zentavo-shrink.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\${APP}" "InstallDir" "$INSTDIR"

  CreateShortcut "$SMPROGRAMS\${TITLE}.lnk" "$INSTDIR\${APP}.exe" "" "$INSTDIR\${APP}.exe" 0
  !insertmacro MenuEntries 800
  !insertmacro MenuEntries 1000
  !insertmacro MenuEntries 1200

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Zentavo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP}.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  !insertmacro RemoveMenuEntries 800
  !insertmacro RemoveMenuEntries 1000
  !insertmacro RemoveMenuEntries 1200
  ; The keys the entries hung from, which the install made where they were missing: each goes
  ; only when nothing is left in it (no subkey and no value), so other programs' entries stay.
  DeleteRegKey /ifempty HKCU "${CLASSES}\Directory\shell"
  DeleteRegKey /ifempty HKCU "${CLASSES}\Directory"
  DeleteRegKey /ifempty HKCU "${CLASSES}\SystemFileAssociations\.jpg\shell"
  DeleteRegKey /ifempty HKCU "${CLASSES}\SystemFileAssociations\.jpg"
  DeleteRegKey /ifempty HKCU "${CLASSES}\SystemFileAssociations\.jpeg\shell"
  DeleteRegKey /ifempty HKCU "${CLASSES}\SystemFileAssociations\.jpeg"
  DeleteRegKey /ifempty HKCU "${CLASSES}\SystemFileAssociations"
  DeleteRegKey /ifempty HKCU "${CLASSES}\CLSID"
  Delete "$SMPROGRAMS\${TITLE}.lnk"
  Delete "$INSTDIR\${APP}.exe"
  Delete "$INSTDIR\zentavo-shrink.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "Software\${APP}"
  ; The mark's settings, which the window keeps under the maker's key, and the keys above them
  ; when nothing else is left in them.
  DeleteRegKey HKCU "Software\Zentavo\${APP}\Watermark"
  DeleteRegKey /ifempty HKCU "Software\Zentavo\${APP}"
  DeleteRegKey /ifempty HKCU "Software\Zentavo"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

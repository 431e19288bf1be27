; The Windows installer of both programs, built by scripts/package-windows.sh with makensis:
;
;   makensis -DVERSION=1.0.0 -DSTAGE=dir -DICON=file.ico -DOUTFILE=setup.exe
;            -DSIZE_KB=n installer.nsi
;
; STAGE holds the files installed (the two programs, README.txt, LICENSE.txt); SIZE_KB is their
; size in KiB, to which the uninstaller's is added for Windows' list of installed programs.
;
; Installs for every user into Program Files (with administrator rights), or for the user alone
; into %LOCALAPPDATA%\Programs: the user's choice on a page of its own, /AllUsers or /CurrentUser
; on the command line, silent with /S. The uninstaller removes the files it installed one by one,
; the Start menu entry and its own registry key, and the folder only when nothing else is left in
; it: the user's downloads, settings and archive are never touched.

; A 64-bit installer for 64-bit programs: it runs where they run, sees the 64-bit Program Files,
; registry and system folders as they are, and starts under a Wine without 32-bit support.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!define PRODUCT "Brindle Image Crawler"
!define PUBLISHER "The Brindle team"
!define FOLDER "Brindle Crawler"
!define SHORTCUT "${PRODUCT}.lnk"
!define UNINSTALLER "Uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\BrindleCrawler"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

; Per machine or per user, as MultiUser.nsh decides and the install-mode page lets change.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${FOLDER}"
!define MULTIUSER_USE_PROGRAMFILES64
; A second run of the installer offers the mode of the copy already installed.
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ; The programs are 64-bit: their uninstall entry goes where Windows lists 64-bit programs.
  SetRegView 64
  ; A folder given with /D=, which the install mode would replace by its own.
  StrCpy $0 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File "${STAGE}\brindle-crawler.exe"
  File "${STAGE}\brindle-crawl.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; $SMPROGRAMS is the user's or every user's Start menu, as the install mode set it.
  CreateShortCut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\brindle-crawler.exe" "" \
                 "$INSTDIR\brindle-crawler.exe" 0 SW_SHOWNORMAL "" "${PRODUCT}"

  ; SHCTX is HKLM for every user, HKCU for one.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\brindle-crawler.exe",0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" \
              '"$INSTDIR\${UNINSTALLER}" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" \
              '"$INSTDIR\${UNINSTALLER}" /$MultiUser.InstallMode /S'
  ; The installed files' size: SIZE_KB, and the uninstaller just written.
  ${GetSize} "$INSTDIR" "/M=${UNINSTALLER} /S=0K /G=0" $0 $1 $2
  IntOp $0 $0 + ${SIZE_KB}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetRegView 64
  !insertmacro MULTIUSER_UNINIT
  ; The uninstaller removes the copy it belongs to. Started without /AllUsers or /CurrentUser
  ; (from Explorer), it takes the mode whose entry names its own folder.
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != $INSTDIR
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
      Call un.MultiUser.InstallMode.CurrentUser
    ${ElseIf} $1 == $INSTDIR
    ${AndIf} $MultiUser.Privileges == "Admin"
      Call un.MultiUser.InstallMode.AllUsers
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; Only what the installer wrote, name by name: whatever else the folder holds stays.
  Delete "$INSTDIR\brindle-crawler.exe"
  Delete "$INSTDIR\brindle-crawl.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Removed only when empty.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${SHORTCUT}"
  ; The entry, when it is this copy's: another copy's (the other install mode's) stays.
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd

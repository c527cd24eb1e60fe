; The Windows installer: per-machine under Program Files, a Start-menu entry,
; an uninstaller registered under Uninstall, and a Windows Firewall rule for
; each program that lets it receive UDP (the devices' replies come back to
; the port the system chose, so a blocked reply is a search that finds
; nothing). makensis -DVERSION=... -DPROGRAMS=<folder of the .exe files>
; -DREADME=... [-DLICENSE=...] -DOUTFILE=... installer.nsi
Target amd64-unicode
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "x64.nsh"

!define PRODUCT "trnetcfg"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Adds (or, with "delete", removes) the inbound UDP rule of one program.
!macro FirewallRule ACTION PROGRAM
    !if "${ACTION}" == "add"
        nsExec::ExecToLog '"$SYSDIR\netsh.exe" advfirewall firewall add rule name="${PRODUCT} (${PROGRAM})" dir=in action=allow protocol=UDP program="$INSTDIR\${PROGRAM}" enable=yes'
    !else
        nsExec::ExecToLog '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${PRODUCT} (${PROGRAM})" program="$INSTDIR\${PROGRAM}"'
    !endif
    Pop $0
!macroend

Section "trnetcfg"
    SetShellVarContext all
    SetRegView 64
    SetOutPath "$INSTDIR"
    File "${PROGRAMS}\trnetcfg.exe"
    File "${PROGRAMS}\trnetcfg-cli.exe"
    File "${PROGRAMS}\fwmake.exe"
    File /oname=README.md "${README}"
    !ifdef LICENSE
        File /oname=LICENSE.txt "${LICENSE}"
    !endif
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortCut "$SMPROGRAMS\trnetcfg.lnk" "$INSTDIR\trnetcfg.exe" "" "$INSTDIR\trnetcfg.exe" 0

    !insertmacro FirewallRule add trnetcfg.exe
    !insertmacro FirewallRule add trnetcfg-cli.exe

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} - konfigurator sieciowy"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\trnetcfg.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    SetRegView 64
    !insertmacro FirewallRule delete trnetcfg.exe
    !insertmacro FirewallRule delete trnetcfg-cli.exe
    Delete "$SMPROGRAMS\trnetcfg.lnk"
    Delete "$INSTDIR\trnetcfg.exe"
    Delete "$INSTDIR\trnetcfg-cli.exe"
    Delete "$INSTDIR\fwmake.exe"
    Delete "$INSTDIR\README.md"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

; The Windows installer: per-machine under Program Files, a Start-menu entry,
; an uninstaller registered under Uninstall, and a Windows Firewall rule for
; each program that lets it receive the devices' UDP replies (they come back
; to the port the system chose, so a blocked reply is a search that finds
; nothing). makensis -DVERSION=... -DPROGRAMS=<folder of the .exe files>
; -DREADME=... [-DLICENSE=...] -DOUTFILE=... installer.nsi
Target amd64-unicode
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "x64.nsh"
!include "LogicLib.nsh"

!define PRODUCT "trnetcfg"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; The devices answer from these ports: UDP 68 (first generation) and 546 (second).
!define DEVICE_PORTS "68,546"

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

; The rules go by their names alone, whatever folder they point to, so that
; a reinstall elsewhere or an uninstall leaves no rule of an old folder
; behind. A missing rule is no failure.
!macro DeleteFirewallRule PROGRAM
    nsExec::ExecToLog '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${PRODUCT} (${PROGRAM})"'
    Pop $0
!macroend

; Inbound UDP from the devices' ports to the program, on every profile: a
; plant network that Windows cannot identify is a Public one.
!macro AddFirewallRule PROGRAM
    !insertmacro DeleteFirewallRule ${PROGRAM}
    nsExec::ExecToLog '"$SYSDIR\netsh.exe" advfirewall firewall add rule name="${PRODUCT} (${PROGRAM})" dir=in action=allow program="$INSTDIR\${PROGRAM}" protocol=UDP remoteport=${DEVICE_PORTS} profile=any enable=yes'
    Pop $0
    ${If} $0 != 0
        DetailPrint "The firewall rule of ${PROGRAM} was not added (netsh: $0); allow the program when Windows asks."
    ${EndIf}
!macroend

; Runs icacls on the install folder with the given arguments; a failure
; ends the installation before anything is written there.
!macro Icacls ARGUMENTS
    nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR" ${ARGUMENTS}'
    Pop $0
    ${If} $0 != 0
        RMDir "$INSTDIR"
        Abort "The access rules of $INSTDIR could not be set (icacls: $0)."
    ${EndIf}
!macroend

; $0 = 1 when the folder may take the programs: it does not exist yet, is
; empty, or holds an earlier installation. Its access rules are replaced,
; which no folder of other files may undergo (a drive's root, for one).
Function CheckInstallFolder
    StrCpy $0 1
    ${IfNot} ${FileExists} "$INSTDIR\*.*"
    ${OrIf} ${FileExists} "$INSTDIR\trnetcfg.exe"
    ${OrIf} ${FileExists} "$INSTDIR\uninstall.exe"
        Return
    ${EndIf}
    FindFirst $1 $2 "$INSTDIR\*"
    ${DoWhile} $2 != ""
        ${If} $2 != "."
        ${AndIf} $2 != ".."
            StrCpy $0 0
            ${Break}
        ${EndIf}
        FindNext $1 $2
    ${Loop}
    FindClose $1
FunctionEnd

; The directory page offers Next only for such a folder.
Function .onVerifyInstDir
    Call CheckInstallFolder
    ${If} $0 != 1
        Abort
    ${EndIf}
FunctionEnd

Section "trnetcfg"
    SetShellVarContext all
    SetRegView 64
    ; A silent install (/D=) passes no page: the same check.
    Call CheckInstallFolder
    ${If} $0 != 1
        Abort "$INSTDIR holds other files; choose a new or empty folder."
    ${EndIf}
    CreateDirectory "$INSTDIR"
    ; Program Files' rules, wherever the folder is: a folder elsewhere would
    ; inherit "Authenticated Users: Modify" (C:\ gives it), and any user could
    ; replace uninstall.exe, which an administrator runs, or trnetcfg.exe,
    ; which the firewall lets receive. So: owned by Administrators, nothing
    ; inherited, full control for SYSTEM and Administrators, read and run for
    ; Users and for apps in a container; the files written below inherit it.
    ; The groups go by their SIDs, which do not change with the language.
    !insertmacro Icacls "/setowner *S-1-5-32-544 /T /Q"
    !insertmacro Icacls "/reset /T /Q"
    !insertmacro Icacls "/inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX *S-1-15-2-1:(OI)(CI)RX /Q"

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

    !insertmacro AddFirewallRule trnetcfg.exe
    !insertmacro AddFirewallRule trnetcfg-cli.exe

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
    !insertmacro DeleteFirewallRule trnetcfg.exe
    !insertmacro DeleteFirewallRule trnetcfg-cli.exe
    Delete "$SMPROGRAMS\trnetcfg.lnk"
    Delete "$INSTDIR\trnetcfg.exe"
    Delete "$INSTDIR\trnetcfg-cli.exe"
    Delete "$INSTDIR\fwmake.exe"
    Delete "$INSTDIR\README.md"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    ; The programs' device lock files (%ProgramData%\trnetcfg). Any user may
    ; make that folder, so only the lock files go, by their names, and the
    ; folder when nothing else is left: no recursive delete runs elevated in
    ; a folder that someone else may have laid out.
    Delete "$APPDATA\${PRODUCT}\trnetcfg-*.lock"
    RMDir "$APPDATA\${PRODUCT}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

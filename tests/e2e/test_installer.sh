#!/bin/bash
# The Windows installer. scripts/package makes it; the 32-bit product is
# checked as a file (PE32, the 32-bit programs in its payload, its version);
# the twin this machine can run goes through a whole life in a Wine prefix of
# its own: an earlier version installed silently, an operator's files written
# beside the programs, the current version installed over it with the demo
# frame (files, menu entries, logon task, Uninstall entry, file properties;
# the installed controller lists the demo frame), a silent uninstall that
# leaves only the operator's files, a frame maker's library that neither the
# demo nor the uninstaller touches, the pages of an interactive install (the
# demo frame ticked and described, the service started from the last page),
# and /REMOVEDATA. Every run leaves its result line in the setup log; the
# exit codes tell the truth: a locked image fails an update and leaves the
# old installation running, a logon task that cannot be registered, a
# refused install folder and a bad option each have their own, and the
# uninstaller run in place returns its own. Nothing planted by a user is
# written through or lets a user block an update: a link in place of the
# setup log's folder, a mutex of the programs' names, a link inside the
# install folder at /REMOVEDATA.

. "$SOURCE_DIR/tests/e2e/lib_ui.sh"

command -v makensis > /dev/null || { echo "SKIP: makensis missing (scripts/setup installs nsis)"; exit 77; }
BUILD=$(cd "$NATIVE_BIN/../.." && pwd)
ui_begin folderrights.exe

# --- Packaging ---------------------------------------------------------------

# The release is the 32-bit product alone; the 64-bit test build only on request.
rm -rf "$BUILD/package"
VEXITRA_BUILD_DIR=$BUILD bash "$SOURCE_DIR/scripts/package" || { echo "FAIL: scripts/package" >&2; exit 1; }
VERSION=$(tr -d '[:space:]' < "$BUILD/win/version.txt")
expect_eq "Vexitra-Setup-$VERSION.exe" "$(cd "$BUILD/package" && ls | tr '\n' ' ' | sed 's/ $//')" \
    "what scripts/package makes unasked" || bad "the release is not the 32-bit product alone"
expect_eq "$VERSION" "$(sed -n 's/^project(Vexitra VERSION \([0-9.]*\) .*/\1/p' "$SOURCE_DIR/CMakeLists.txt")" \
    "version in the build and in CMakeLists.txt" || bad "version.txt"
PRODUCT="$BUILD/package/Vexitra-Setup-$VERSION.exe"
if [ "$WIN_BIN" = "$BUILD/win/bin" ]; then
    ARCH=x86 RUNNABLE=$PRODUCT TITLE="Vexitra $VERSION" ENTRY="Vexitra"
else
    VEXITRA_BUILD_DIR=$BUILD VEXITRA_PACKAGE_ARCHS=x64 bash "$SOURCE_DIR/scripts/package" ||
        { echo "FAIL: scripts/package of the x64 test build" >&2; exit 1; }
    ARCH=x64 RUNNABLE="$BUILD/package/Vexitra-Setup-$VERSION-x64-test.exe"
    TITLE="Vexitra $VERSION x64 test build" ENTRY="Vexitra (x64 test build)"
fi
[ -f "$RUNNABLE" ] || { echo "FAIL: $RUNNABLE was not made" >&2; exit 1; }

# Images in an installer's payload, and a file's own version.
PAYLOAD="$SOURCE_DIR/tests/e2e/nsis_payload.py"

SHIPPED="VexitraService.exe VexitraServiceStart.exe VexitraController.exe VexitraControllerX.exe Lumivane.exe LumivaneX.exe Flashwell.exe FlashwellX.exe VexitraLib.dll"
check_payload() {
    local installer=$1 machine=$2 listing name expected=""
    listing=$(python3 "$PAYLOAD" "$installer" payload) || { bad "payload of $installer unreadable"; return; }
    for name in $SHIPPED; do
        expected+="$machine $name $VERSION"$'\n'
    done
    expect_eq "${expected%$'\n'}" "$listing" "payload of $(basename "$installer")" || bad "payload"
}

# The product: a 32-bit Windows program whatever this machine can run.
file -b "$PRODUCT" | grep -q '^PE32 executable (GUI) Intel 80386.*Nullsoft Installer' ||
    bad "$(basename "$PRODUCT") is not a 32-bit NSIS installer: $(file -b "$PRODUCT")"
check_payload "$PRODUCT" 014c
expect_eq "$VERSION" "$(python3 "$PAYLOAD" "$PRODUCT" version)" "installer's own version" ||
    bad "installer version"
if [ "$ARCH" = x64 ]; then
    file -b "$RUNNABLE" | grep -q '^PE32+ executable (GUI) x86-64' || bad "x64 twin: $(file -b "$RUNNABLE")"
    check_payload "$RUNNABLE" 8664
fi

# An earlier version of the same programs, for the update.
EARLIER=0.9.0
VEXITRA_BUILD_DIR=$BUILD VEXITRA_PACKAGE_VERSION=$EARLIER VEXITRA_PACKAGE_DIR="$TEST_TMP/earlier" \
    VEXITRA_PACKAGE_ARCHS=$ARCH bash "$SOURCE_DIR/scripts/package" || { echo "FAIL: earlier package" >&2; exit 1; }
EARLIER_SETUP=$(ls "$TEST_TMP/earlier"/Vexitra-Setup-$EARLIER*.exe)

# --- A fresh prefix ----------------------------------------------------------

export WINEPREFIX="$TEST_TMP/prefix"
unset VEXITRA_SIM VEXITRA_SIM_LOG
end_prefix() {
    ui_cleanup
    wineserver -k > /dev/null 2>&1
}
trap end_prefix EXIT
timeout 300 wine wineboot.exe -i > "$TEST_TMP/wineboot.log" 2>&1 || bad "wineboot"
wineserver -w

INST="$WINEPREFIX/drive_c/Program Files/Vexitra"
WIN_INST='C:\Program Files\Vexitra'
MENU="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vexitra"
TASK="$WINEPREFIX/drive_c/windows/system32/tasks/Vexitra Touch Service"
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vexitra'

# Runs a Windows program of the prefix and waits until every process it
# started has ended (the uninstaller works from a copy of itself in TEMP).
run_and_settle() {
    timeout 120 wine "$@" > /dev/null 2>&1
    local rc=$?
    timeout 60 wineserver -w
    return $rc
}
reg_value() {
    wine reg query "$KEY" /v "$1" 2> /dev/null | tr -d '\r' | awk -v v="$1" '$1 == v { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
installed_files() {
    (cd "$INST" 2> /dev/null && ls | sort | tr '\n' ' ')
}
# The installed service's process id, read from /proc (no procps needed).
service_pid() {
    local f
    for f in /proc/[0-9]*/cmdline; do
        if tr '\0' ' ' 2> /dev/null < "$f" | grep -q 'Program Files\\Vexitra\\VexitraService\.exe'; then
            f=${f#/proc/}
            echo "${f%/cmdline}"
            return 0
        fi
    done
    return 1
}
service_running() {
    service_pid > /dev/null
}
# Runs a program with the rest of its command line exactly as given: "/D="
# and "_?=" take the rest of the line unquoted, blanks and all, and Wine
# quotes an argument with blanks; given as words, it joins them with blanks
# and no quotes. Its exit code.
run_tail() {
    local program=$1 words
    set -f
    words=($2)
    set +f
    timeout 120 wine "$program" "${words[@]}" > /dev/null 2>&1
}
# Another program holds something until stop_holding: "mutex <name>" (a
# named mutex, as any user may create) or "hold <file>" (the file open,
# sharing nothing). The helper keeps it while the file "while" exists.
start_holding() {
    touch "$TEST_TMP/while"
    rm -f "$TEST_TMP/holding.out"
    wine "$WIN_BIN/folderrights.exe" "$1" "$2" "Z:${TEST_TMP//\//\\}\\while" > "$TEST_TMP/holding.out" 2>&1 &
    HOLDING_PID=$!
    for _ in $(seq 1 100); do
        grep -q held "$TEST_TMP/holding.out" 2> /dev/null && return 0
        sleep 0.2
    done
    bad "the helper does not hold $2: $(cat "$TEST_TMP/holding.out")"
}
stop_holding() {
    rm -f "$TEST_TMP/while"
    wait "$HOLDING_PID"
}
# The uninstaller run in place, as QuietUninstallString has it.
uninstall_in_place() {
    run_tail "$INST/Uninstall.exe" "$* _?=$WIN_INST"
}
# The simulated frames keep their host configuration here, not in the
# install folder.
export VEXITRA_SIM_HOME="$TEST_TMP/simhome"
mkdir -p "$VEXITRA_SIM_HOME"

# --- Earlier version, then the operator's files ------------------------------

# A user made the setup log's folder a link to a folder of theirs before the
# first install: the installer writes nothing there and leaves the link.
SETUP_LOG="$WINEPREFIX/drive_c/ProgramData/Vexitra/Setup.log"
PLANTED="$TEST_TMP/planted"
mkdir -p "$PLANTED"
ln -s "$PLANTED" "$WINEPREFIX/drive_c/ProgramData/Vexitra"
run_and_settle "$EARLIER_SETUP" /S || bad "silent install of $EARLIER"
expect_eq "" "$(ls -A "$PLANTED" 2> /dev/null || echo gone)" "folder behind the planted link" ||
    bad "the installer wrote through a link in place of its log folder, or removed what it leads to"
# The administrator takes the link away; the next run makes the folder its own.
rm "$WINEPREFIX/drive_c/ProgramData/Vexitra"
expect_eq "$EARLIER" "$(reg_value DisplayVersion)" "DisplayVersion after the earlier install" || bad "earlier install"
[ -e "$INST/VexitraLib.dll" ] && bad "the demo frame was installed without being asked for"
expect_eq "0" "$(reg_value WebSocket)" "WebSocket after the earlier install" || bad "WebSocket on by default"
expect_eq "0" "$(reg_value TouchInput)" "TouchInput after the earlier install" || bad "touch input on by default"
iconv -f UTF-16 -t UTF-8 "$INST/VexitraServiceTask.xml" 2> /dev/null | grep -q '<Arguments>' &&
    bad "the logon task passes options nobody asked for"

printf '[Panel]\r\nX_CELL_SIZE=150\r\n' > "$INST/Lumivane.ini"
printf 'Date\tX0\r\n' > "$INST/Panel_0.txt"
OPERATOR_FILES="Lumivane.ini Panel_0.txt "
ini_before=$(md5sum < "$INST/Lumivane.ini")

# --- Current version over it, with the demo frame ----------------------------

# The firmware packer that earlier versions installed is taken away; an
# update goes into the installed folder whatever /D= says.
cp "$WIN_BIN/fwpack.exe" "$INST/fwpack.exe"
run_and_settle "$RUNNABLE" /S /DEMO /WEBSOCKET /TOUCHINPUT '/D=C:\Elsewhere' || bad "silent install of $VERSION"
[ -e "$WINEPREFIX/drive_c/Elsewhere" ] && bad "the update made a second installation in C:\Elsewhere"
expect_eq "Flashwell.exe FlashwellX.exe LICENSE.txt Lumivane.exe Lumivane.ini LumivaneX.exe Panel_0.txt README.txt Uninstall.exe VexitraController.exe VexitraControllerX.exe VexitraLib.dll VexitraService.exe VexitraServiceStart.exe VexitraServiceTask.xml " \
    "$(installed_files)" "install folder" || bad "installed files"
expect_eq "$ini_before" "$(md5sum < "$INST/Lumivane.ini")" "Lumivane.ini after the update" || bad "update changed Lumivane.ini"
for name in VexitraService.exe VexitraController.exe Lumivane.exe Flashwell.exe VexitraLib.dll; do
    cmp -s "$WIN_BIN/$name" "$INST/$name" || bad "$name is not the current build"
done
expect_eq "Flashwell.lnk Lumivane.lnk Vexitra Controller.lnk " "$(cd "$MENU" 2> /dev/null && ls | sort | tr '\n' ' ')" \
    "Start menu entries" || bad "shortcuts"
python3 - "$MENU/Vexitra Controller.lnk" << 'PY' || bad "the controller's shortcut does not point at VexitraController.exe"
import sys
link = open(sys.argv[1], 'rb').read().lower()
target = b'vexitracontroller.exe'
sys.exit(0 if target in link or target.decode().encode('utf-16-le') in link else 1)
PY

# Uninstall entry.
expect_eq "$ENTRY" "$(reg_value DisplayName)" "DisplayName" || bad "DisplayName"
expect_eq "$VERSION" "$(reg_value DisplayVersion)" "DisplayVersion after the update" || bad "DisplayVersion"
expect_eq "$WIN_INST" "$(reg_value InstallLocation)" "InstallLocation" || bad "InstallLocation"
expect_eq "\"$WIN_INST\\Uninstall.exe\"" "$(reg_value UninstallString)" "UninstallString" || bad "UninstallString"
expect_eq "\"$WIN_INST\\Uninstall.exe\" /S _?=$WIN_INST" "$(reg_value QuietUninstallString)" "QuietUninstallString" ||
    bad "QuietUninstallString"

# File properties carry the one version number.
for name in VexitraService.exe VexitraController.exe LumivaneX.exe FlashwellX.exe VexitraServiceStart.exe; do
    expect_eq "$VERSION" "$(python3 "$PAYLOAD" "$INST/$name" version)" "$name version" ||
        bad "$name file properties"
done

# Logon task: registered (Wine keeps the file; its task service drops the
# trigger and action), and our definition beside the programs says what.
[ -f "$TASK" ] || bad "no logon task registered"
grep -q 'Starts the Vexitra touch service' "$TASK" 2> /dev/null || bad "the registered task is not ours"
task_xml=$(iconv -f UTF-16 -t UTF-8 "$INST/VexitraServiceTask.xml" 2> /dev/null | tr -d '\r')
for part in '<LogonTrigger>' '<RunLevel>HighestAvailable</RunLevel>' '<GroupId>S-1-5-32-545</GroupId>' \
    "<Command>$WIN_INST\\VexitraServiceStart.exe</Command>" '<Priority>4</Priority>' \
    '<Arguments>--websocket --touch-input</Arguments>'; do
    expect_contains "$part" "$task_xml" "task definition" || bad "task definition lacks $part"
done
# One task for whoever logs on: the built-in Users group, no account.
[[ "$task_xml" == *"<UserId>"* ]] && bad "the task definition names an account: $(grep -o '<UserId>[^<]*' <<< "$task_xml")"
python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$INST/VexitraServiceTask.xml" ||
    bad "task definition is not well-formed XML"

expect_contains "result: exit code 0; version $VERSION; folder $WIN_INST; components programs, demo frame, WebSocket, touch input, TUIO 1.1" \
    "$(tr -d '\r' < "$SETUP_LOG" 2> /dev/null)" "setup log after the update" || bad "no result line for the update"

# A deployment tool running as SYSTEM writes the same definition.
task_before=$(md5sum < "$INST/VexitraServiceTask.xml")
rm -f "$INST/VexitraServiceTask.xml"
printf 'set USERNAME=SYSTEM\r\nset USERDOMAIN=NT AUTHORITY\r\n"Z:%s" /S\r\nexit /b %%errorlevel%%\r\n' \
    "${RUNNABLE//\//\\}" > "$TEST_TMP/as-system.cmd"
run_and_settle cmd /c "Z:${TEST_TMP//\//\\}\\as-system.cmd" || bad "silent install as SYSTEM"
expect_eq "$task_before" "$(md5sum < "$INST/VexitraServiceTask.xml")" "task definition installed as SYSTEM" ||
    bad "the task definition depends on the installing account"
cmp -s "$WIN_BIN/VexitraLib.dll" "$INST/VexitraLib.dll" || bad "an update without /DEMO dropped the demo frame chosen before"

# An older version is not installed over a newer one.
run_and_settle "$EARLIER_SETUP" /S
expect_eq 4 "$?" "exit code of a silent downgrade" || bad "downgrade not refused"
expect_eq "$VERSION" "$(reg_value DisplayVersion)" "DisplayVersion after the refused downgrade" || bad "downgrade installed"
expect_contains "refused: version $VERSION is installed in $WIN_INST, newer than $EARLIER." \
    "$(tr -d '\r' < "$WINEPREFIX/drive_c/ProgramData/Vexitra/Setup.log" 2> /dev/null)" "setup log" ||
    bad "no log line for the refused downgrade"

# The starter runs the service without a console and returns; the service
# keeps running until the uninstaller stops it. Its frame sends neither TUIO
# nor mouse input, so nothing else on this machine hears of it.
cat > "$TEST_TMP/quiet.sim" << 'SIM'
frame name="Quiet/Frame" ver=1.00 type=0 usb=5
host usb=5 display=1 tuio=0 mouse=0 rotation=0 resx=1920 resy=1080 originx=0 originy=0 port=3999 address=127.0.0.1
SIM
# (It stays beside the service, writing its log, until the service ends.)
VEXITRA_SIM="$TEST_TMP/quiet.sim" wine "$WIN_INST\\VexitraServiceStart.exe" > /dev/null 2>&1 &
for _ in $(seq 1 50); do
    service_running && break
    sleep 0.2
done
service_running || bad "the starter did not start the service"

# The installed controller on the demo frame.
WIN_BIN="$INST" start_program VexitraController.exe
CONTROLLER_PID=$PROGRAM_PID
if ui wait "VexitraController" 30000 > /dev/null; then
    rows=""
    for _ in $(seq 1 50); do
        rows=$(ui rows "VexitraController" 1004)
        [[ "$rows" == *"Vexitra/Demo"* ]] && break
        sleep 0.2
    done
    expect_contains "Vexitra/Demo" "$rows" "installed controller's device list" || bad "demo frame not listed"
else
    bad "the installed controller's dialog never appeared"
fi
stop_program "$CONTROLLER_PID"

# --- No update or uninstall under a running program --------------------------
# The scope holds its named mutex while it runs: a silent update and a silent
# uninstall leave at once with exit code 3 and a line in the setup log, and
# change nothing (the service is not even stopped).

rm -f "$INST/README.txt"
service_before=$(service_pid)
WIN_BIN="$INST" start_program Lumivane.exe
SCOPE_PID=$PROGRAM_PID
if ui wait "Vexitra Lumivane" 30000 > /dev/null; then
    VEXITRA_SIM="$TEST_TMP/quiet.sim" timeout 120 wine "$RUNNABLE" /S > /dev/null 2>&1
    expect_eq 3 "$?" "update's exit code with the scope running" || bad "update under a running scope"
    expect_contains "refused: running programs of the suite (Lumivane)" "$(tr -d '\r' < "$SETUP_LOG" 2> /dev/null)" \
        "setup log" || bad "no log line for the refused update"
    [ -e "$INST/README.txt" ] && bad "the refused update installed files"
    expect_eq "$service_before" "$(service_pid)" "service after the refused update" || bad "the refused update stopped the service"
    # The uninstaller works from a copy of itself; the copy's log line says it is done.
    timeout 120 wine "$INST/Uninstall.exe" /S > /dev/null 2>&1
    for _ in $(seq 1 100); do
        [ "$(grep -c 'refused: running' "$SETUP_LOG" 2> /dev/null)" = 2 ] && break
        sleep 0.2
    done
    expect_eq 2 "$(grep -c 'refused: running programs of the suite (Lumivane)' "$SETUP_LOG" 2> /dev/null)" \
        "refusals in the setup log" || bad "no log line for the refused uninstall"
    [ -e "$INST/Lumivane.exe" ] && [ -e "$INST/Uninstall.exe" ] || bad "the refused uninstall removed files"
    # Run in place, the uninstaller's exit code is the result.
    uninstall_in_place /S
    expect_eq 3 "$?" "exit code of the uninstaller run in place with the scope running" ||
        bad "the uninstaller run in place does not return its refusal"
    [ -e "$INST/Lumivane.exe" ] || bad "the refused uninstall in place removed files"
    expect_eq "$service_before" "$(service_pid)" "service after the refused uninstall" ||
        bad "the refused uninstall stopped the service"
else
    bad "the installed scope never appeared"
fi
stop_program "$SCOPE_PID"
cp "$SOURCE_DIR/docs/operators.md" "$INST/README.txt"

# An update stops the running service, so that its file can be replaced, and
# starts it again. (No settling here: the service outlives the installer.)
# A frame maker's library (a real DLL with version information of its own)
# has been copied over our demo frame since: the installer and uninstaller
# tell our library by the file itself, not by their record that the demo
# frame was chosen, so neither this update nor the uninstall below touches it.
MAKER="$TEST_TMP/maker-VexitraLib.dll"
cp "$WINEPREFIX/drive_c/windows/system32/version.dll" "$MAKER"
# (A new file: the running service has ours mapped.)
rm -f "$INST/VexitraLib.dll"
cp "$MAKER" "$INST/VexitraLib.dll"
before=$(service_pid)
VEXITRA_SIM="$TEST_TMP/quiet.sim" timeout 120 wine "$RUNNABLE" /S > /dev/null 2>&1 || bad "update with the service running"
after=""
for _ in $(seq 1 50); do
    after=$(service_pid)
    [ -n "$after" ] && [ "$after" != "$before" ] && break
    sleep 0.2
done
[ -n "$before" ] && [ -n "$after" ] && [ "$after" != "$before" ] ||
    bad "the update did not restart the service (pid before [$before], after [$after])"
cmp -s "$MAKER" "$INST/VexitraLib.dll" || bad "an update replaced the maker's library copied over the demo frame"
# The update kept the touches for web pages and the Windows touch input: the
# task and the restarted service.
expect_eq "1" "$(reg_value WebSocket)" "WebSocket after the update" || bad "an update dropped the WebSocket choice"
expect_eq "1" "$(reg_value TouchInput)" "TouchInput after the update" || bad "an update dropped the touch input choice"
iconv -f UTF-16 -t UTF-8 "$INST/VexitraServiceTask.xml" 2> /dev/null | grep -q '<Arguments>--websocket --touch-input</Arguments>' ||
    bad "an update dropped --websocket or --touch-input from the logon task"
for option in --websocket --touch-input; do
    tr '\0' ' ' < "/proc/$after/cmdline" 2> /dev/null | grep -q -- "$option" ||
        bad "the restarted service runs without $option: $(tr '\0' ' ' < "/proc/$after/cmdline")"
done

# A switch beginning with NO takes back a choice kept from before, and only that one.
before=$after
VEXITRA_SIM="$TEST_TMP/quiet.sim" timeout 120 wine "$RUNNABLE" /S /NOTOUCHINPUT > /dev/null 2>&1 || bad "update /NOTOUCHINPUT"
after=""
for _ in $(seq 1 50); do
    after=$(service_pid)
    [ -n "$after" ] && [ "$after" != "$before" ] && break
    sleep 0.2
done
expect_eq "0 1" "$(reg_value TouchInput) $(reg_value WebSocket)" "TouchInput and WebSocket after /NOTOUCHINPUT" ||
    bad "/NOTOUCHINPUT"
iconv -f UTF-16 -t UTF-8 "$INST/VexitraServiceTask.xml" 2> /dev/null | grep -q '<Arguments>--websocket</Arguments>' ||
    bad "the logon task after /NOTOUCHINPUT: $(iconv -f UTF-16 -t UTF-8 "$INST/VexitraServiceTask.xml" 2> /dev/null | grep '<Arguments>')"
[ -n "$after" ] && [ "$after" != "$before" ] || bad "the update /NOTOUCHINPUT did not restart the service"
tr '\0' ' ' < "/proc/$after/cmdline" 2> /dev/null | grep -q -- '--touch-input' &&
    bad "the service restarted after /NOTOUCHINPUT runs with --touch-input"

# A mutex of the programs' names, which any user may create, blocks nothing:
# no program of the suite holds its image.
start_holding mutex 'Global\LumivaneRunning'
VEXITRA_SIM="$TEST_TMP/quiet.sim" timeout 120 wine "$RUNNABLE" /S > /dev/null 2>&1
expect_eq 0 "$?" "update's exit code beside a user's mutex named like the scope's" || bad "a user's mutex blocked the update"
stop_holding

# A file that cannot be replaced (here held open by another program) fails
# the silent update with its own exit code before anything is replaced, and
# the service that the update stopped runs again.
after=$(service_pid)
printf 'the README before\n' > "$INST/README.txt"
start_holding hold "$WIN_INST\\Flashwell.exe"
VEXITRA_SIM="$TEST_TMP/quiet.sim" timeout 120 wine "$RUNNABLE" /S > /dev/null 2>&1
expect_eq 5 "$?" "update's exit code with Flashwell.exe locked" || bad "a locked image did not fail the update"
expect_eq "the README before" "$(tr -d '\r' < "$INST/README.txt")" "README after the refused update" ||
    bad "the update with a locked image replaced files"
log=$(tr -d '\r' < "$SETUP_LOG" 2> /dev/null)
expect_contains "refused: cannot replace Flashwell.exe" "$log" "setup log" || bad "no log line for the locked image"
expect_contains "result: exit code 5; version $VERSION; folder $WIN_INST" "$log" "setup log" || bad "no result line with exit code 5"
restarted=""
for _ in $(seq 1 50); do
    restarted=$(service_pid)
    [ -n "$restarted" ] && [ "$restarted" != "$after" ] && break
    sleep 0.2
done
[ -n "$restarted" ] && [ "$restarted" != "$after" ] || bad "the service does not run after the refused update"
tr '\0' ' ' < "/proc/$restarted/cmdline" 2> /dev/null | grep -q -- '--websocket' ||
    bad "the service restarted after the refused update lost its options"
stop_holding
cp "$SOURCE_DIR/docs/operators.md" "$INST/README.txt"

# A logon task that cannot be registered: installed, but exit code 7.
SCHTASKS="$WINEPREFIX/drive_c/windows/system32/schtasks.exe"
cp "$SCHTASKS" "$TEST_TMP/schtasks.exe"
cp "$WIN_BIN/folderrights.exe" "$SCHTASKS"
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;schtasks.exe=n" VEXITRA_SIM="$TEST_TMP/quiet.sim" timeout 120 wine "$RUNNABLE" /S > /dev/null 2>&1
expect_eq 7 "$?" "update's exit code when the task cannot be registered" || bad "a failed task registration exited otherwise"
expect_contains "could not register the logon task" "$(tr -d '\r' < "$SETUP_LOG")" "setup log" || bad "no log line for the task"
cp "$TEST_TMP/schtasks.exe" "$SCHTASKS"
VEXITRA_SIM="$TEST_TMP/quiet.sim" timeout 120 wine "$RUNNABLE" /S > /dev/null 2>&1 || bad "update with schtasks back"

# The origins the WebSocket accepts and the TUIO version: on the service's
# command line, kept by an update that does not name them.
before=$(service_pid)
VEXITRA_SIM="$TEST_TMP/quiet.sim" timeout 120 wine "$RUNNABLE" /S '/ORIGINS=https://kiosk.example, null,http://[::1]:8080,*' /TUIO=both > /dev/null 2>&1 ||
    bad "update with /ORIGINS= and /TUIO="
ARGS='--websocket --websocket-origin https://kiosk.example --websocket-origin null --websocket-origin http://[::1]:8080 --websocket-origin "*" --tuio-version both'
expect_eq "$ARGS" "$(reg_value ServiceArguments)" "service arguments with origins and TUIO version" || bad "origins or TUIO version"
task_args() {
    python3 -c 'import sys, xml.dom.minidom as m; a = m.parse(sys.argv[1]).getElementsByTagName("Arguments"); print(a[0].firstChild.data if a else "")' "$INST/VexitraServiceTask.xml"
}
expect_eq "$ARGS" "$(task_args)" "logon task's arguments with origins and TUIO version" || bad "task arguments"
VEXITRA_SIM="$TEST_TMP/quiet.sim" timeout 120 wine "$RUNNABLE" /S > /dev/null 2>&1 || bad "update keeping the origins"
expect_eq "$ARGS" "$(task_args)" "logon task's arguments after an update" || bad "an update dropped the origins or the TUIO version"
expect_eq "https://kiosk.example,null,http://[::1]:8080,* both" "$(reg_value WebSocketOrigins) $(reg_value TuioVersion)" \
    "kept origins and TUIO version" || bad "kept choices"
# Back to TUIO 1.1, which is the service's default: no option for it.
VEXITRA_SIM="$TEST_TMP/quiet.sim" timeout 120 wine "$RUNNABLE" /S /TUIO=1.1 '/ORIGINS=' > /dev/null 2>&1 || bad "update /TUIO=1.1"
expect_eq "--websocket" "$(task_args)" "logon task's arguments after /TUIO=1.1 /ORIGINS=" || bad "TUIO 1.1 or no origins"
# What the service cannot take is refused before anything changes.
for bad_option in /TUIO=3.0 '/ORIGINS=https://kiosk.example/page' '/ORIGINS=kiosk.example' '/ORIGINS=https://a.example" --x' '/ORIGINS=https://'; do
    timeout 120 wine "$RUNNABLE" /S "$bad_option" > /dev/null 2>&1
    expect_eq 8 "$?" "exit code of $bad_option" || bad "$bad_option was not refused"
done
expect_eq "--websocket" "$(task_args)" "logon task's arguments after the refused options" || bad "a refused option changed the task"

# --- Silent uninstall keeps the operator's files -----------------------------

run_and_settle "$INST/Uninstall.exe" /S || bad "silent uninstall"
cmp -s "$MAKER" "$INST/VexitraLib.dll" || bad "the uninstaller deleted the maker's library copied over the demo frame"
rm -f "$INST/VexitraLib.dll"
expect_eq "$OPERATOR_FILES" "$(installed_files)" "install folder after uninstall" || bad "uninstall left or took files"
expect_eq "$ini_before" "$(md5sum < "$INST/Lumivane.ini")" "Lumivane.ini after uninstall" || bad "Lumivane.ini changed"
[ -e "$MENU" ] && bad "Start menu folder left behind"
[ -e "$TASK" ] && bad "logon task left behind"
wine reg query "$KEY" > /dev/null 2>&1 && bad "Uninstall key left behind"
service_running && bad "the service still runs after uninstall"

# --- A frame maker's library is never replaced or removed --------------------

printf 'the frame maker library' > "$INST/VexitraLib.dll"
run_and_settle "$RUNNABLE" /S /DEMO || bad "install beside the maker's library"
expect_eq "the frame maker library" "$(cat "$INST/VexitraLib.dll")" "maker's library after a demo install" ||
    bad "the demo frame replaced the maker's library"
expect_eq "0" "$(reg_value DemoFrame)" "DemoFrame beside the maker's library" || bad "DemoFrame"
run_and_settle "$INST/Uninstall.exe" /S || bad "silent uninstall"
expect_eq "${OPERATOR_FILES}VexitraLib.dll " "$(installed_files)" "folder after uninstall beside the maker's library" ||
    bad "the uninstaller took the maker's library"

# --- The pages: an operator installs the demo frame and starts the service ---

rm -f "$INST/VexitraLib.dll"
VEXITRA_SIM="$TEST_TMP/quiet.sim" WIN_BIN=$(dirname "$RUNNABLE") start_program "$(basename "$RUNNABLE")"
SETUP_PID=$PROGRAM_PID
FIRST="$TITLE Setup"
# Later pages add an empty subcaption to the title.
PAGES="$TITLE Setup "
if ui wait "$FIRST" 30000 > /dev/null; then
    ui click "$FIRST" 1 || bad "Next on the welcome page"
    ui waittext "$PAGES" 1 "I &Agree" > /dev/null || bad "no licence page"
    expect_contains "all rights reserved" "$(ui text "$PAGES" 1000 | tr 'A-Z' 'a-z')" "licence page" ||
        bad "licence text"
    ui click "$PAGES" 1 || bad "I Agree"
    ui waittext "$PAGES" 1037 "Choose Components" > /dev/null || bad "no components page"
    expect_contains "simulated touch frame" "$(ui text "$PAGES" 1006)" "components page text" ||
        bad "the components page does not say what the demo frame is"
    # A real click on the second entry, "Demo frame (no hardware)", ticks it
    # and, under the mouse, shows its description.
    tree=$(ui rect "$PAGES" 1032)
    client=$(ui rect "$PAGES")
    ui clickat "$PAGES" $(( $(word x "$tree") - $(word x "$client") + 60 )) \
        $(( $(word y "$tree") - $(word y "$client") + 24 )) > /dev/null || bad "click on the demo frame"
    description=""
    for _ in $(seq 1 20); do
        description=$(ui text "$PAGES" 1043)
        [[ "$description" == *"without hardware"* ]] && break
        sleep 0.2
    done
    expect_contains "simulated touch frame" "$description" "demo frame's description" || bad "demo description"
    screenshot installer-components
    ui click "$PAGES" 1 || bad "Next on the components page"
    ui waittext "$PAGES" 1037 "Choose Install Location" > /dev/null || bad "no folder page"
    expect_eq "$WIN_INST" "$(ui text "$PAGES" 1019)" "proposed folder" || bad "install folder"
    ui click "$PAGES" 1 || bad "Install"
    # The finish page's controls exist only once the files are in.
    for _ in $(seq 1 120); do
        [ "$(ui text "$PAGES" 1203 2> /dev/null)" = "Start the touch service now" ] && break
        sleep 0.5
    done
    expect_eq "Start the touch service now" "$(ui text "$PAGES" 1203)" "finish page's box" || bad "no finish page"
    expect_eq "1" "$(word checked "$(ui state "$PAGES" 1203)")" "start box ticked" || bad "start box"
    screenshot installer-finish
    ui click "$PAGES" 1 || bad "Finish"
    wait_program_exit "$SETUP_PID" 30 || bad "the installer did not end"
    for _ in $(seq 1 50); do
        service_running && break
        sleep 0.2
    done
    service_running || bad "the finish page did not start the service"
    cmp -s "$WIN_BIN/VexitraLib.dll" "$INST/VexitraLib.dll" || bad "the ticked demo frame was not installed"
else
    bad "the installer's first page never appeared"
fi
stop_program "$SETUP_PID"

# --- The WebSocket component's page ------------------------------------------
# An update with the touches for web pages ticked asks for the origins; one
# the service cannot take is refused on the page, good ones go on the
# service's command line.
VEXITRA_SIM="$TEST_TMP/quiet.sim" WIN_BIN=$(dirname "$RUNNABLE") start_program "$(basename "$RUNNABLE")"
SETUP_PID=$PROGRAM_PID
if ui wait "$FIRST" 30000 > /dev/null; then
    ui click "$FIRST" 1 > /dev/null
    ui waittext "$PAGES" 1 "I &Agree" > /dev/null && ui click "$PAGES" 1 > /dev/null
    ui waittext "$PAGES" 1037 "Choose Components" > /dev/null || bad "no components page for the update"
    # The third entry, "Touches for web pages (WebSocket)".
    tree=$(ui rect "$PAGES" 1032)
    client=$(ui rect "$PAGES")
    ui clickat "$PAGES" $(( $(word x "$tree") - $(word x "$client") + 60 )) \
        $(( $(word y "$tree") - $(word y "$client") + 40 )) > /dev/null || bad "click on the WebSocket entry"
    ui click "$PAGES" 1 > /dev/null
    # A page of our own: no subcaption in the title.
    ui waittext "$FIRST" 1037 "Web pages" > /dev/null || bad "no page for the WebSocket origins"
    field=$(ui controls "$FIRST" | awk -F'\t' '$2 == "Edit" && $3 ~ /visible=1/ { print $1; exit }')
    [ -n "$field" ] || bad "no field for the origins: $(ui controls "$FIRST")"
    ui settext "$FIRST" "$field" "https://kiosk.example/page" > /dev/null
    ui click "$FIRST" 1 > /dev/null
    expect_contains "scheme://host[:port]" "$(ui msgbox-answer OK 10000)" "message for a bad origin" ||
        bad "a bad origin was not refused on the page"
    expect_eq "Web pages" "$(ui text "$FIRST" 1037)" "page after a bad origin" || bad "a bad origin left the page"
    ui settext "$FIRST" "$field" "https://kiosk.example, null" > /dev/null
    # An update has no folder page: Next installs.
    ui click "$FIRST" 1 > /dev/null
    for _ in $(seq 1 120); do
        [ "$(ui text "$PAGES" 1203 2> /dev/null)" = "Start the touch service now" ] && break
        sleep 0.5
    done
    expect_eq "--websocket --websocket-origin https://kiosk.example --websocket-origin null" \
        "$(reg_value ServiceArguments)" "service arguments from the origins page" || bad "the origins page"
    # Finish without starting the service.
    ui click "$PAGES" 1203 > /dev/null
    ui click "$PAGES" 1 > /dev/null
    wait_program_exit "$SETUP_PID" 30 || bad "the installer did not end"
    expect_contains "components programs, demo frame, WebSocket (origins https://kiosk.example,null), TUIO 1.1" \
        "$(tr -d '\r' < "$SETUP_LOG")" "setup log after the pages" || bad "no result line for the interactive update"
else
    bad "the installer's first page never appeared for the update"
fi
stop_program "$SETUP_PID"
timeout 60 wineserver -w

# --- /REMOVEDATA removes the folder -----------------------------------------

# A link inside the folder, to a folder of someone else's: removed as a
# link, what it leads to is left.
KEEP="$TEST_TMP/keep"
mkdir -p "$KEEP"
printf 'not ours\n' > "$KEEP/precious.txt"
ln -s "$KEEP" "$INST/Reports"
# Run in place: the caller waits and gets the result.
uninstall_in_place /S /REMOVEDATA
expect_eq 0 "$?" "exit code of the uninstaller in place with /REMOVEDATA" || bad "silent uninstall /REMOVEDATA"
timeout 60 wineserver -w
# Wine cannot remove a link to a folder by its name (Windows removes a
# junction as a link): here the link may stay, nothing else.
left=$(installed_files)
[ -z "$left" ] || [ "$left" = "Reports " ] || bad "/REMOVEDATA left $left"
rm -f "$INST/Reports"
rmdir "$INST" 2> /dev/null
expect_eq "not ours" "$(cat "$KEEP/precious.txt" 2> /dev/null)" "file behind a link in the install folder" ||
    bad "/REMOVEDATA followed a link inside the install folder"
expect_contains "result: exit code 0; version $VERSION; folder $WIN_INST; components uninstall, with the operator's files" \
    "$(tr -d '\r' < "$SETUP_LOG")" "setup log after the uninstall" || bad "no result line for the uninstall"
wine reg query "$KEY" > /dev/null 2>&1 && bad "Uninstall key left behind after /REMOVEDATA"

# --- A folder of the operator's choice -------------------------------------
# "&" in the folder name stays text in the task definition; /REMOVEDATA does
# not empty a folder that is not named Vexitra.

OWN="$WINEPREFIX/drive_c/R&D"
# A record left by a broken installation, naming no installation of ours, is
# no reason to install anywhere but where asked.
wine reg add "$KEY" /v InstallLocation /d 'C:\nowhere' /f > /dev/null 2>&1
wine reg add "$KEY" /v DisplayVersion /d 'x.y' /f > /dev/null 2>&1
run_and_settle "$RUNNABLE" /S '/D=C:\R&D' || bad "silent install into C:\R&D"
expect_eq 'C:\R&D' "$(reg_value InstallLocation)" "InstallLocation of C:\R&D" || bad "/D= ignored"
# A folder made outside Program Files gets the rights of Program Files. Wine
# accepts the call but keeps no access rules on files (it reads back rules
# made from the Unix mode); where it does keep them, they must be ours.
FOLDER_SDDL='D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)'
rights=$(wine "$WIN_BIN/folderrights.exe" 'C:\R&D' 2> /dev/null | tr -d '\r')
mkdir -p "$TEST_TMP/scratch"
wine "$WIN_BIN/folderrights.exe" set "Z:${TEST_TMP//\//\\}\\scratch" "$FOLDER_SDDL" > /dev/null 2>&1
if [ "$(wine "$WIN_BIN/folderrights.exe" "Z:${TEST_TMP//\//\\}\\scratch" 2> /dev/null | tr -d '\r')" = "$FOLDER_SDDL" ]; then
    expect_eq "$FOLDER_SDDL" "$rights" "rights of C:\R&D" || bad "C:\R&D lacks the rights of Program Files"
else
    echo "note: Wine keeps no access rules on files; C:\R&D reads back as $rights"
fi
grep -q "could not set the rights" "$WINEPREFIX/drive_c/ProgramData/Vexitra/Setup.log" 2> /dev/null &&
    bad "the installer could not set the folder's rights: $(grep 'could not set' "$WINEPREFIX/drive_c/ProgramData/Vexitra/Setup.log")"
task_xml=$(iconv -f UTF-16 -t UTF-8 "$OWN/VexitraServiceTask.xml" 2> /dev/null | tr -d '\r')
expect_contains '<Command>C:\R&amp;D\VexitraServiceStart.exe</Command>' "$task_xml" "task command in C:\R&D" ||
    bad "folder name not escaped in the task definition"
python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$OWN/VexitraServiceTask.xml" ||
    bad "task definition for C:\R&D is not well-formed XML"
printf '[SETTING]\r\n' > "$OWN/Lumivane.ini"
run_and_settle "$OWN/Uninstall.exe" /S /REMOVEDATA || bad "silent uninstall /REMOVEDATA from C:\R&D"
expect_eq "Lumivane.ini " "$(cd "$OWN" 2> /dev/null && ls | tr '\n' ' ')" "C:\R&D after /REMOVEDATA" ||
    bad "/REMOVEDATA emptied a folder not named Vexitra"
wine reg query "$KEY" > /dev/null 2>&1 && bad "Uninstall key left behind after C:\R&D"

# --- A folder that others may change is refused ------------------------------
# An operator's folder with files of its own that every user may change:
# its rights are not the installer's to set (they would change the
# operator's files too), so the installation is refused with exit code 6
# and nothing in it changes.
SHARED="$WINEPREFIX/drive_c/Shared Ünï & Co"
mkdir -p "$SHARED"
printf 'the operator'\''s\n' > "$SHARED/notes.txt"
chmod 777 "$SHARED"
run_tail "$RUNNABLE" '/S /D=C:\Shared Ünï & Co'
expect_eq 6 "$?" "exit code of an install into a folder that others may change" || bad "the folder was not refused"
expect_eq "notes.txt" "$(ls "$SHARED")" "the refused folder" || bad "the refused install changed the folder"
wine reg query "$KEY" > /dev/null 2>&1 && bad "the refused install left an Uninstall key"
expect_contains "refused: C:\Shared" "$(tr -d '\r' < "$SETUP_LOG")" "setup log" || bad "no log line for the refused folder"
chmod 755 "$SHARED"
# The same folder with rights that let only its owner change it is used as
# it is, and its files are kept.
run_tail "$RUNNABLE" '/S /D=C:\Shared Ünï & Co' || bad "silent install into an operator's folder"
timeout 60 wineserver -w
[ -f "$SHARED/VexitraService.exe" ] || bad "not installed into the operator's folder"
run_and_settle "$SHARED/Uninstall.exe" /S /REMOVEDATA || bad "uninstall from the operator's folder"
expect_eq "notes.txt" "$(ls "$SHARED")" "operator's folder after /REMOVEDATA" || bad "/REMOVEDATA emptied the operator's folder"

[ "$failures" -eq 0 ] || exit 1
echo "installer: ok ($ARCH build run, product checked as a file)"

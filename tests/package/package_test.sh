#!/usr/bin/env bash
# package_test.sh BUILD_DIR SOURCE_DIR
# Makes the Debian package with cpack, unpacks it into a scratch root
# (dpkg -x) and runs the installed programs there with a clean environment,
# a machine folder in the scratch folder and nothing of the build tree in
# reach: no RPATH, file or loaded library may name the build or source
# folder. Then: first-start registration by the window and by hotsync, a
# Palm user and handheld, a HotSync of a Word document, the window offscreen
# adding a file, and the send-to and launcher registrations naming installed
# files. Exit 77 (skipped) without dpkg-deb.
set -euo pipefail
build=$(cd "$1" && pwd -P)
source=$(cd "$2" && pwd -P)
if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
    echo "skipped: dpkg-deb or dpkg-shlibdeps is missing (apt-get install dpkg-dev)"
    exit 77
fi
scratch=$(mktemp -d /tmp/papyrine-package-XXXXXX)
mkdir -m 700 "$scratch/runtime"
desk_pid=
cleanup() {
    [ -n "$desk_pid" ] && kill "$desk_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== making the package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/cpack" > "$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(ls "$scratch"/cpack/papyrine_*.deb)
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KB"
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"
grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends lacks the Qt widgets library"
if grep -q 'libreoffice' <<<"$depends"; then fail "LibreOffice must only be recommended"; fi
grep -q 'libreoffice-writer' <<<"$recommends" || fail "LibreOffice is not recommended"

root=$scratch/root
dpkg -x "$deb" "$root"
root=$(cd "$root" && pwd -P)
usr=$root/usr
expected=(bin/PapyrineDesk bin/hotsync bin/palmdevice bin/papyrine bin/FontCourier bin/SendToPapyrine
          bin/docsconv lib/papyrine/libQVDocsPlugin.so lib/papyrine/libQVPalmConduit.so
          lib/papyrine/libQVDPDatabase.so lib/papyrine/libQVDPCommon.so lib/papyrine/libQVPalm.so
          lib/papyrine/libuserdata.so lib/papyrine/libQVDocsDialog.so lib/papyrine/hotsync-help.html
          lib/papyrine/libQVShell.so lib/papyrine/libQVRegApp.so lib/papyrine/office_32_8bit.bmp
          lib/papyrine/libSetupHelpers.so lib/papyrine/libQVDocsPlugin-107.png
          share/applications/papyrine-desk.desktop share/applications/fontcourier.desktop
          share/icons/hicolor/scalable/apps/papyrine-desk.svg share/doc/papyrine/papyrine-desk-guide.html)
[ -x "$build/bin/qvoffice" ] && expected+=(lib/papyrine/qvoffice)
for f in "${expected[@]}"; do [ -e "$usr/$f" ] || fail "the package lacks /usr/$f"; done
echo "the package holds the ${#expected[@]} expected files"

echo "== nothing refers to the build tree"
while IFS= read -r -d '' f; do
    head -c 4 "$f" | grep -q 'ELF' || continue
    runpath=$(readelf -d "$f" | sed -n 's/.*\(RPATH\|RUNPATH\).*\[\(.*\)\]/\2/p')
    IFS=: read -ra entries <<<"$runpath"
    for e in "${entries[@]}"; do
        case "$e" in
        '$ORIGIN' | '$ORIGIN/../lib/papyrine') ;;
        "$build"* | "$source"*) fail "$f has RPATH $e" ;;
        /usr/lib/libreoffice/*) ;;
        *) fail "$f has the unexpected RPATH $e" ;;
        esac
    done
    case "$f" in
    "$usr"/bin/*) [ "$(readelf -d "$f" | grep -c 'RUNPATH\|RPATH')" = 0 ] || grep -q '\$ORIGIN/../lib/papyrine' <<<"$runpath" ||
        fail "$f cannot find lib/papyrine ($runpath)" ;;
    esac
done < <(find "$usr" -type f -print0)
if grep -rlF -e "$build" -e "$source" "$root"; then fail "installed files name the build or source folder"; fi

# A clean environment: no PATH into the build tree, no library path, the
# machine folder and the data folder in the scratch folder.
clean_environment() {
    clean=(env -i HOME="$scratch/home" PAPYRINE_HOME="$PAPYRINE_HOME" XDG_DATA_HOME="$scratch/home/data"
           XDG_RUNTIME_DIR="$scratch/runtime" PATH="$usr/bin:/usr/bin:/bin" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8)
}
run() {
    clean_environment
    "${clean[@]}" "$@"
}
# Starts the installed window in the background (desk_pid is its own pid).
start_window() {
    clean_environment
    "${clean[@]}" "$usr/bin/PapyrineDesk" "$@" 2>"$scratch/desk.err" &
    desk_pid=$!
}
export PAPYRINE_HOME=$scratch/home/papyrine
for program in PapyrineDesk hotsync FontCourier SendToPapyrine; do
    loaded=$(run env LD_TRACE_LOADED_OBJECTS=1 "$usr/bin/$program")
    if grep -F -e "$build" -e "$source" <<<"$loaded"; then fail "$program loads from the build tree"; fi
    if grep -E 'lib(QV\w*|userdata)\.so => ' <<<"$loaded" | grep -v -F -e "=> $usr/lib/papyrine/" -e "=> $usr/bin/../lib/papyrine/"; then
        fail "$program loads our libraries from elsewhere"
    fi
    if grep -q 'not found' <<<"$loaded"; then fail "$program misses a library: $loaded"; fi
done
echo "RPATHs, files and loaded libraries stay in the scratch root"

# Waits until the window of a PapyrineDesk started in the background listens.
wait_for_window() {
    for _ in $(seq 1 300); do
        [ -S "$PAPYRINE_HOME/run/TQVPapyrineMainForm.window" ] && return 0
        kill -0 "$desk_pid" 2>/dev/null || fail "PapyrineDesk ended early: $(cat "$scratch/desk.err")"
        sleep 0.1
    done
    fail "the window of PapyrineDesk did not appear"
}
close_window() {
    kill -TERM "$desk_pid"
    local status=0
    wait "$desk_pid" || status=$?
    desk_pid=
    [ "$status" = 0 ] || fail "PapyrineDesk ended with $status: $(cat "$scratch/desk.err")"
}
plugin=$usr/lib/papyrine/libQVDocsPlugin.so

echo "== the first start of the window registers the plug-in and conduit"
export PAPYRINE_HOME=$scratch/first-window
start_window
wait_for_window
close_window
grep -qF "\"PluginDLL\"=\"$plugin\"" "$PAPYRINE_HOME/registry/HKEY_LOCAL_MACHINE.reg" ||
    fail "PapyrineDesk did not register $plugin"

echo "== the first start of hotsync registers them too"
export PAPYRINE_HOME=$scratch/home/papyrine
conduits=$(run hotsync conduits)
echo "$conduits"
grep -q "^QVpy.*libQVPalmConduit.so" <<<"$conduits" || fail "the conduit is not registered"
grep -qF "\"PluginDLL\"=\"$plugin\"" "$PAPYRINE_HOME/registry/HKEY_LOCAL_MACHINE.reg" ||
    fail "hotsync did not register $plugin"

echo "== a Palm user, a handheld and a HotSync of a Word document"
docs=$scratch/home/docs
mkdir -p "$docs"
run hotsync user add "Package User"
run palmdevice create pkg --user "Package User"
printf 'Packaged notes\nThe installed tree converts this.\n' > "$docs/notes.txt"
run docsfromtext "$docs/notes.mwd" "$docs/notes.txt"
run docsconv docs2word "$docs/notes.mwd" "$docs/Packaged Notes.doc"
run papyrine add --user "Package User" --handheld-format "Tarvoc Docs" "$docs/Packaged Notes.doc"
run hotsync sync pkg
handheld=$(run palmdevice docs pkg ram)
echo "$handheld"
grep -q "Packaged Notes" <<<"$handheld" || fail "the Word document did not reach the handheld"
run palmdevice doc-get pkg ram "Packaged Notes.mwd" "$docs/back.mwd"
run docsconv text "$docs/back.mwd" | grep -q "The installed tree converts this." || fail "the handheld document reads wrong"

echo "== the window starts offscreen and adds a file"
run docsconv docs2word "$docs/notes.mwd" "$docs/From Window.doc"
start_window "$docs/From Window.doc"
wait_for_window
listed=
for _ in $(seq 1 200); do
    listed=$(run papyrine list --user "Package User")
    grep -q "From Window" <<<"$listed" && break
    sleep 0.1
done
close_window
echo "$listed"
grep -q "From Window" <<<"$listed" || fail "the window did not add the file: $(cat "$scratch/desk.err")"

echo "== the office conversions run the installed qvoffice"
if [ -x "$usr/lib/papyrine/qvoffice" ] && command -v soffice >/dev/null; then
    printf '<html><body><p>Packaged page</p></body></html>\n' > "$docs/page.html"
    run slidesconv office "$docs/page.html" "$docs/page.doc" 39 1
    [ "$(od -An -tx1 -N4 "$docs/page.doc" | tr -d ' ')" = d0cf11e0 ] || fail "qvoffice did not write a Word file"
else
    echo "left out: no qvoffice in the package or no LibreOffice (soffice) here"
fi

echo "== send-to and launcher registration name installed files"
registered=$(run hotsync register "$usr/lib/papyrine/libQVShell.so")
grep -q "answered 0." <<<"$registered" || fail "send-to registration failed: $registered"
for entry in file-manager/actions/papyrine-send-to.desktop kio/servicemenus/papyrine-send-to.desktop \
             Thunar/sendto/papyrine-send-to.desktop; do
    file=$scratch/home/data/$entry
    grep -qxF "Icon=$usr/share/icons/hicolor/scalable/apps/papyrine-desk.svg" "$file" || fail "$entry: $(grep Icon= "$file")"
    grep -q "^Exec=$usr/bin/SendToPapyrine %F" "$file" || fail "$entry: $(grep Exec= "$file")"
done
run hotsync register "$usr/lib/papyrine/libQVRegApp.so" >/dev/null
launcher=$(run hotsync launcher)
echo "$launcher"
grep -qF "$usr/bin/PapyrineDesk" <<<"$launcher" || fail "the launcher entry does not start the installed program"
grep -qF "$usr/lib/papyrine/office_32_8bit.bmp" <<<"$launcher" || fail "the launcher entry's pictures are not the installed ones"
echo "PASS"

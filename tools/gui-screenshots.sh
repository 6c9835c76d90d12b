#!/bin/sh
# Pictures of the desktop window for review, taken on a virtual X display:
# build/screenshots/main-filled.png (also with every row selected and
# sorted by name), main-empty.png, main-no-plugin.png (with
# its message box), main-cards.png (card tabs of real HotSyncs, one card
# not found at the last one), main-preview-N.png (each file of a list
# selected with its handheld preview: a Word document sent at a HotSync and
# edited on the handheld since, one not sent yet, a text file) and
# main-preview-balloon.png (a hint's "Information" balloon), one picture per dialog ("Manage Memory
# Cards" and the "Errors" of a move among them), the plug-in's HotSync
# action dialog (action-dialog.png), and FontCourier (fontcourier.png and
# one picture per dialog). Each state is a machine
# folder of its own, made with the hotsync and papyrine tools.
# Usage: tools/gui-screenshots.sh [BUILD_DIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bin=$build/bin
out=$build/screenshots
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shoot() {   # HOME PREFIX [--dialogs]
    home=$1
    shift
    PAPYRINE_HOME=$home QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/desk_screenshots" "$out" "$@"
}

machine() {   # FOLDER: a machine folder with two Palm users
    export PAPYRINE_HOME=$1
    "$bin/hotsync" user add "Ann Smith" >/dev/null
    "$bin/hotsync" user add "Bob Jones" >/dev/null
}

machine "$work/filled"
"$bin/hotsync" register "$bin/libQVDocsPlugin.so" >/dev/null
docs=$work/filled/docs
mkdir -p "$docs"
for name in "Quarterly Report.txt" "Meeting Notes.txt" "Shopping List.txt" "Travel Plans.rtf" \
            "A rather long document name for the handheld.txt" "Old Draft.txt"; do
    printf 'Text of %s\n' "$name" > "$docs/$name"
done
"$bin/papyrine" add "$docs"/*.txt "$docs"/*.rtf >/dev/null
rm "$docs/Old Draft.txt"
shoot "$work/filled" main-filled --dialogs

# Two slots: "Old" and a card without a label at the first HotSync, then
# "Main" in the first slot instead of "Old" at the second.
machine "$work/cards"
"$bin/hotsync" register "$bin/libQVDocsPlugin.so" >/dev/null
"$bin/palmdevice" create hh --user "Ann Smith" --slots 2 >/dev/null
"$bin/palmdevice" card-insert hh 1 --label Old --capacity 67108864 >/dev/null
"$bin/palmdevice" card-insert hh 2 --label "" >/dev/null
"$bin/hotsync" sync hh >/dev/null
"$bin/palmdevice" card-rm hh 1 /QVCardInfo.db >/dev/null
"$bin/palmdevice" card-label hh 1 Main >/dev/null
"$bin/hotsync" sync hh >/dev/null
docs=$work/cards/docs
mkdir -p "$docs"
for name in "Field Notes.txt" "Reading List.txt" "Recipes.rtf" "Phone Numbers.txt"; do
    printf 'Text of %s\n' "$name" > "$docs/$name"
done
"$bin/papyrine" add --user "Ann Smith" "$docs/Phone Numbers.txt" >/dev/null
"$bin/papyrine" add --user "Ann Smith" --card Card "$docs/Field Notes.txt" "$docs/Reading List.txt" \
    "$docs/Recipes.rtf" >/dev/null
shoot "$work/cards" main-cards --cards

# The handheld preview: a report sent at a HotSync and edited on the
# handheld since, a letter not sent yet and a text file.
machine "$work/preview"
"$bin/hotsync" register "$bin/libQVDocsPlugin.so" >/dev/null
"$bin/palmdevice" create hh --user "Ann Smith" >/dev/null
docs=$work/preview/docs
mkdir -p "$docs"
printf 'Quarterly Report\nSales rose in every region this quarter, most of all in the north.\nCosts stayed flat.\n' \
    > "$docs/report.txt"
"$bin/docsfromtext" "$docs/report.mwd" "$docs/report.txt"
"$bin/docsconv" docs2word "$docs/report.mwd" "$docs/Quarterly Report.doc" >/dev/null
"$bin/papyrine" add --user "Ann Smith" --handheld-format "Tarvoc Docs" "$docs/Quarterly Report.doc" >/dev/null
"$bin/hotsync" sync hh >/dev/null
printf 'Quarterly Report\nEdited on the handheld: sales rose in every region.\nCall Bob about the costs.\n' \
    > "$docs/edited.txt"
"$bin/docsfromtext" "$docs/edited.mwd" "$docs/edited.txt"
name=$("$bin/palmdevice" list hh | sed -n 's/^\(Quarterly.*[^ ]\) *  QVWD .*/\1/p' | head -1)
"$bin/palmdevice" doc-edit hh ram "$name" "$docs/edited.mwd" --container docs >/dev/null
printf 'Dear Ann,\nThank you for the draft. The figures look right to me; one question about page 3.\nBob\n' \
    > "$docs/letter.txt"
"$bin/docsfromtext" "$docs/letter.mwd" "$docs/letter.txt"
"$bin/docsconv" docs2word "$docs/letter.mwd" "$docs/Letter to Ann.doc" >/dev/null
printf 'Shopping list\n- bread\n- milk\n- apples\n' > "$docs/Shopping.txt"
"$bin/papyrine" add --user "Ann Smith" "$docs/Letter to Ann.doc" "$docs/Shopping.txt" >/dev/null
rm -f "$docs"/*.mwd "$docs/report.txt" "$docs/edited.txt" "$docs/letter.txt"
shoot "$work/preview" main-preview --preview

machine "$work/empty"
"$bin/hotsync" register "$bin/libQVDocsPlugin.so" >/dev/null
shoot "$work/empty" main-empty

machine "$work/no-plugin"
shoot "$work/no-plugin" main-no-plugin

# FontCourier on a handheld with a card; its fonts are copies of the DejaVu
# fonts in a configuration of their own, which keeps the system's rules (the
# sans-serif alias the window's own text asks for) but not its folders.
export PAPYRINE_HOME=$work/fonts
"$bin/hotsync" user add "Bob Jones" >/dev/null
"$bin/palmdevice" create hh --user "Ann Smith" --slots 1 >/dev/null
"$bin/palmdevice" card-insert hh 1 --label "Travel Card" >/dev/null
"$bin/hotsync" sync hh >/dev/null
mkdir -p "$work/fonts/fonts"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf /usr/share/fonts/truetype/dejavu/DejaVuSerif*.ttf \
   /usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf "$work/fonts/fonts/"
cat > "$work/fonts/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>$work/fonts/fonts</dir><cachedir>$work/fonts/cache</cachedir>
<include ignore_missing="yes">/etc/fonts/conf.d</include></fontconfig>
EOF
FONTCONFIG_FILE=$work/fonts/fonts.conf QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/courier_screenshots" "$out" >/dev/null

# The plug-in's HotSync action dialog.
bash "$root/tools/screenshots/action-dialog.sh" "$build" >/dev/null

ls "$out"

#!/usr/bin/env bash
# palm_doc_oracle_test.sh BIN_DIR
# Palm Doc files made by txt2pdbdoc (compressed and not), listed with
# papyrine add, reach the emulated handheld by a HotSync; exported again
# with palmdevice export, txt2pdbdoc decodes each to the text it was made of.
set -uo pipefail
bin=$1
command -v txt2pdbdoc >/dev/null || { echo "txt2pdbdoc (Debian package txt2pdbdoc) is needed for this test"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PAPYRINE_HOME=$work/machine
log=$work/run.log
failures=0
expect() {  # description, command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
run() { "$@" >> "$log" 2>&1 || { echo "FAILED: $*"; cat "$log"; exit 1; }; }

user="Doc Reader"
run "$bin/hotsync" register "$bin/libQVDocsPlugin.so"
run "$bin/hotsync" user add "$user"
run "$bin/palmdevice" create hh --user "$user" --slots 0

# Long enough for several 4096-byte text records.
for i in $(seq 1 300); do echo "Line $i of the reading list: chapter $((i % 17)), page $((i * 3))."; done > "$work/list.txt"
printf 'A short note.\nSecond line.\n' > "$work/note.txt"
run txt2pdbdoc "Reading List" "$work/list.txt" "$work/Reading List.pdb"
run txt2pdbdoc -c "Short Note" "$work/note.txt" "$work/Short Note.pdb"
run "$bin/papyrine" add --user "$user" "$work/Reading List.pdb" "$work/Short Note.pdb"
run "$bin/hotsync" sync hh

list=$("$bin/palmdevice" list hh)
# Each is named on the handheld as in its header, with the Palm Doc extension.
for name in "Reading List.pdb" "Short Note.pdb"; do
  txt=$work/list.txt; [ "$name" = "Short Note.pdb" ] && txt=$work/note.txt
  expect "\"$name\" is a Palm Doc database on the handheld" \
    bash -c "printf '%s\n' \"\$1\" | grep -q \"^$name *  TEXt  REAd \"" _ "$list"
  rm -f "$work/export.pdb" "$work/back.txt"
  "$bin/palmdevice" export hh "$name" "$work/export.pdb" >> "$log" 2>&1
  txt2pdbdoc -d "$work/export.pdb" "$work/back.txt" >> "$log" 2>&1
  expect "txt2pdbdoc decodes the exported \"$name\" to its text" cmp -s "$txt" "$work/back.txt"
done
if [ $failures -ne 0 ]; then cat "$log"; printf '%s\n' "$list"; fi
echo "palm doc oracle: $((4 - failures)) passed, $failures failed"
[ $failures -eq 0 ]

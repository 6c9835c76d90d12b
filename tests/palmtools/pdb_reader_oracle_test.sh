#!/usr/bin/env bash
# pdb_reader_oracle_test.sh BIN_DIR DEMO_SCRIPT
# After the main job's HotSyncs (and one more that brings a text document
# and a Palm Doc file, so stream containers and installed Palm databases
# are there too), every database the emulated handheld holds is exported
# with palmdevice export and read with the Perl Palm database reader: it
# loads, with the name, type, creator and record count palmdevice list
# shows and the header, blocks and records palmdevice dump shows, and the
# Perl writer writes it again byte for byte.
set -uo pipefail
bin=$1
demo=$2
here=$(cd "$(dirname "$0")" && pwd)
perl -MPalm::PDB -e1 2>/dev/null || { echo "Palm::PDB (Debian package libpalm-perl) is needed for this test"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/run.log
if ! bash "$demo" "$bin" "$work/machine" > "$log" 2>&1; then
  cat "$log"; echo "the main job's HotSyncs failed"; exit 1
fi
export PAPYRINE_HOME=$work/machine
user="Demo User"
hh=demo
printf 'Packing list\nTent\nStove\n' > "$work/Packing List.txt"
printf 'Palm Doc text.\n' > "$work/palmdoc.txt"
txt2pdbdoc "Palm Doc Note" "$work/palmdoc.txt" "$work/Palm Doc Note.pdb" >> "$log" 2>&1
{ "$bin/papyrine" add --user "$user" "$work/Packing List.txt" "$work/Palm Doc Note.pdb" &&
  "$bin/hotsync" sync "$hh"; } >> "$log" 2>&1 || { cat "$log"; echo "the extra HotSync failed"; exit 1; }

failures=0
checked=0
kinds=""
# palmdevice list: name (31 columns), type, creator, attributes, version, records, bytes.
list=$("$bin/palmdevice" list "$hh")
while IFS= read -r line; do
  name=$(printf '%s' "${line:0:31}" | sed 's/ *$//')
  type=${line:33:4}
  creator=${line:39:4}
  records=$(printf '%s\n' "$line" | sed -n 's/.*  \([0-9]*\) records  .*/\1/p')
  kinds="$kinds $type/$creator"
  checked=$((checked + 1))
  pdb=$work/export.pdb
  rm -f "$pdb"
  if ! "$bin/palmdevice" export "$hh" "$name" "$pdb" >> "$log" 2>&1; then
    echo "FAILED: \"$name\" cannot be exported"; failures=$((failures + 1)); continue
  fi
  if ! perl "$here/pdb_summary.pl" "$pdb" > "$work/perl.txt" 2> "$work/perl.err"; then
    echo "FAILED: the Perl reader refuses \"$name\": $(cat "$work/perl.err")"; failures=$((failures + 1)); continue
  fi
  expected=$(printf 'Name: %s\nType: %s  Creator: %s\n' "$name" "$type" "$creator")
  if [ "$(head -2 "$work/perl.txt")" != "$expected" ] || ! grep -qx "Records: $records\|Resources: $records" "$work/perl.txt"; then
    echo "FAILED: \"$name\" reads otherwise than palmdevice list shows it"; cat "$work/perl.txt"
    failures=$((failures + 1)); continue
  fi
  # Everything but the hex bytes.
  "$bin/palmdevice" dump "$hh" "$name" | grep -v '^      ' > "$work/dump.txt"
  if ! diff "$work/dump.txt" "$work/perl.txt" > "$work/diff.txt"; then
    echo "FAILED: \"$name\" reads otherwise than palmdevice dump shows it"; cat "$work/diff.txt"
    failures=$((failures + 1)); continue
  fi
  # The Perl writer lays a database out as the format has it: written again
  # from what the reader loaded, the file is the same byte for byte.
  perl -MPalm::PDB -MPalm::Raw -e '$p = Palm::PDB->new; $p->Load($ARGV[0]); $p->Write($ARGV[1])' \
    "$pdb" "$work/rewritten.pdb" 2>> "$work/perl.err"
  if ! cmp -s "$pdb" "$work/rewritten.pdb"; then
    echo "FAILED: \"$name\" is not laid out as the Perl writer lays it out"; cmp -l "$pdb" "$work/rewritten.pdb" | head
    failures=$((failures + 1)); continue
  fi
  [ -s "$work/perl.err" ] && echo "note: the Perl reader on \"$name\": $(cat "$work/perl.err")"
  echo "ok: \"$name\" ($type $creator, $records records)"
done <<< "$list"
# Docs files, a stream container, an installed Palm Doc file and the file list.
for kind in QVWD/QVMW TEXT/QVMW TEXt/REAd DATA/QVpy; do
  case " $kinds " in
    *" $kind "*) ;;
    *) echo "FAILED: the handheld holds no $kind database to read"; failures=$((failures + 1)) ;;
  esac
done
if [ $failures -ne 0 ]; then cat "$log"; fi
echo "palm database reader oracle: $((checked - failures)) passed, $failures failed"
[ $failures -eq 0 ] && [ $checked -gt 0 ]

#!/usr/bin/env bash
# A HotSync of a presentation and back through the built programs: a corpus
# presentation listed for handheld RAM goes over as a Slides database, the
# handheld swaps its two slides, and the next HotSync brings the new order
# back into the desktop presentation. Skips (77) without qvoffice or the
# slides corpus.
set -uo pipefail
bin=$1
corpus=${PAPYRINE_CORPUS:-$2}/slides
[ -x "$bin/qvoffice" ] || { echo "skipped: qvoffice was not built"; exit 77; }
[ -f "$corpus/SampleShow.ppt" ] || { echo "skipped: corpus not found: $corpus"; exit 77; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export PAPYRINE_HOME=$home/machine
mkdir -p "$PAPYRINE_HOME/Documents" "$home/work"
show=$PAPYRINE_HOME/Documents/Show.ppt
cp "$corpus/SampleShow.ppt" "$show"
chmod u+w "$show"
log=$home/run.log
failures=0
expect() {  # description, command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
{
  "$bin/hotsync" register "$bin/libQVDocsPlugin.so" &&
  "$bin/hotsync" user add "Slides User" &&
  "$bin/palmdevice" create show --user "Slides User" &&
  "$bin/papyrine" add --user "Slides User" --handheld-format "Tarvoc Slides" "$show" &&
  "$bin/hotsync" sync show
} > "$log" 2>&1 || { cat "$log"; echo "the first HotSync failed"; exit 1; }
expect "the presentation is synchronized" \
  bash -c "'$bin/papyrine' list --user 'Slides User' | grep -q \$'\tSynchronized\t'"
expect "the handheld holds a Slides database" \
  bash -c "'$bin/palmdevice' list show | grep -q 'Mppt  QVSS'"

# The handheld moves the second slide to the front: a slide order record
# (42: places 2, 1) added to the file, the top-level count raised by one.
qvs=$home/work/handheld.qvs
name=$("$bin/palmdevice" list show | awk '/Mppt  QVSS/ {print $1; exit}')
"$bin/palmdevice" doc-get show ram "$name" "$qvs" >> "$log" 2>&1 ||
  { cat "$log"; echo "cannot read the Slides database \"$name\""; exit 1; }
count=$(od -An -tu1 -N2 "$qvs" | awk '{print $1 * 256 + $2 + 1}')
{
  printf "\\x$(printf %02x $((count >> 8)))\\x$(printf %02x $((count & 255)))"
  tail -c +3 "$qvs"
  printf '\x00\x2a\x00\x00\x00\x04\x00\x02\x00\x01'
} > "$home/work/edited.qvs"
{
  "$bin/palmdevice" doc-edit show ram "$name" "$home/work/edited.qvs" &&
  "$bin/hotsync" sync show
} >> "$log" 2>&1 || { cat "$log"; echo "the second HotSync failed"; exit 1; }

"$bin/slidesconv" ppt2qvs "$show" "$home/work/back.qvs" >> "$log" 2>&1
dump=$("$bin/slidesconv" dump "$home/work/back.qvs" 2>&1)
expect "the desktop presentation has the handheld's order" \
  bash -c "printf '%s\n' \"\$1\" | grep 'notes \"' | head -1 | grep -q '2nd slide'" _ "$dump"
expect "both slides are still there" \
  test "$(printf '%s\n' "$dump" | grep -c '   15, ')" -eq 2
if [ $failures -ne 0 ]; then cat "$log"; fi
echo "slides HotSync: $((4 - failures)) passed, $failures failed"
[ $failures -eq 0 ]

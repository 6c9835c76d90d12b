#!/bin/sh
# The converter commands never destroy a file: an output that is the input
# (also through a symbolic or hard link) is refused and the input stays as it
# was; a failed conversion leaves an existing output untouched; a successful
# one replaces the file a link names and keeps its permission bits; no
# temporary file is left behind.
set -eu
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

printf 'Title\nBody text\n' > in.txt
"$bin/docsfromtext" doc.mwd in.txt
"$bin/docsconv" docs2word doc.mwd doc.doc
ln -s doc.mwd soft.mwd
ln doc.mwd hard.mwd
ln -s doc.doc soft.doc
cp doc.mwd doc.mwd.orig
cp doc.doc doc.doc.orig
cp in.txt in.txt.orig

# An output that is the input: refused, nothing changes.
while read -r command input output; do
  if "$bin/$command" $input $output 2>err.txt; then
    fail "$command $input $output was accepted"
  fi
  grep -q "give another output file" err.txt || fail "$command $input $output: $(cat err.txt)"
done <<'CASES'
docsconv docs2word doc.mwd doc.mwd
docsconv docs2word doc.mwd soft.mwd
docsconv docs2word soft.mwd hard.mwd
docsconv word2docs doc.doc doc.doc
docsconv word2docs doc.doc soft.doc
docsfromtext in.txt in.txt
docsfromtext doc.mwd doc.mwd
CASES
if "$bin/docsfromtext" doc.mwd < doc.mwd 2>/dev/null; then fail "docsfromtext read its output as standard input"; fi
cmp -s doc.mwd doc.mwd.orig || fail "the Docs input changed"
cmp -s doc.doc doc.doc.orig || fail "the Word input changed"
cmp -s in.txt in.txt.orig || fail "the text input changed"

# A failed conversion leaves the existing output as it was.
printf 'keep me\n' > out.keep
printf 'bad \377 byte\n' > bad.txt
while read -r output command; do
  cp out.keep "$output"
  if "$bin/"$command 2>/dev/null; then fail "$command succeeded"; fi
  cmp -s out.keep "$output" || fail "$command changed the existing output"
  rm -f "$output"
done <<'CASES'
out.doc docsconv docs2word missing.mwd out.doc
out.mwd docsconv word2docs in.txt out.mwd
out.mwd docsconv word2docs doc.mwd out.mwd
out.mwd docsfromtext out.mwd bad.txt
CASES

# A successful conversion through a link writes the file it names and keeps
# its mode.
cp out.keep target.doc
chmod 600 target.doc
ln -s target.doc link.doc
"$bin/docsconv" docs2word doc.mwd link.doc
[ -L link.doc ] || fail "the link was replaced by a file"
cmp -s target.doc doc.doc || fail "the link's target did not get the document"
[ "$(stat -c %a target.doc)" = 600 ] || fail "the mode changed to $(stat -c %a target.doc)"

leftovers=$(find . -name '*.tmp' | wc -l)
[ "$leftovers" -eq 0 ] || fail "temporary files left: $(find . -name '*.tmp')"

[ "$failures" -eq 0 ] || exit 1
echo "converter output: all cases passed"

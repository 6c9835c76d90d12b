#!/usr/bin/env bash
# with_corpus.sh SUB PROGRAM [ARGS...]
# Runs PROGRAM ARGS... with the corpus folder SUB ("word", ...) as its last
# argument. The corpus is PAPYRINE_CORPUS when set, else ../shared/corpus
# beside the source tree (as tests/support/corpus_dir.h finds it). Without
# it: one line naming the folder and exit 77, which CTest shows as skipped.
set -euo pipefail
sub=$1; shift
if [ -n "${PAPYRINE_CORPUS:-}" ]; then
  root=$PAPYRINE_CORPUS
else
  source_tree=$(cd "$(dirname "$0")/../.." && pwd)
  root=$(dirname "$source_tree")/shared/corpus
fi
folder=$root/$sub
if [ ! -d "$folder" ]; then
  echo "corpus not found: $folder (set PAPYRINE_CORPUS to the corpus folder)"
  exit 77
fi
exec "$@" "$folder"

#!/usr/bin/env bash
# How far our metafile drawings are from LibreOffice's over the corpus: runs
# the oracle test (build/tests/image_oracle_tests; LibreOffice's pictures
# come from its cache, or from one soffice run for files not seen before)
# and prints the root-mean-square grey difference of every file, worst
# first, then the median and the worst.
#
#   bench/image/metafile_oracle.sh [BUILD]     (default: build)
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
binary=$build/tests/image_oracle_tests
[ -x "$binary" ] || { echo "missing $binary (cmake --build $build --target image_oracle_tests)" >&2; exit 2; }
QT_QPA_PLATFORM=offscreen "$binary" --gtest_filter='MetafileOracle.CorpusMatchesLibreOffice' >/dev/null 2>&1
csv=$build/tests/metafile_oracle_corpus.csv
[ -s "$csv" ] || { echo "no figures in $csv (corpus or soffice missing?)" >&2; exit 1; }
tail -n +2 "$csv" | sort -t, -k2 -g -r | awk -F, '{ printf "%-32s %7.2f\n", $1, $2 }'
tail -n +2 "$csv" | cut -d, -f2 | sort -g | awk '
  { v[NR] = $1 }
  END { printf "files %d, median %.2f, worst %.2f\n", NR, (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[NR] }'

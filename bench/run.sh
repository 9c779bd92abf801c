#!/usr/bin/env bash
# Benchmark: the converter against `cat` on a random and a text-like 4 MiB
# image; the script view and the insert against the converter on the same
# images; and the decoder and the pointer scan alone, in process. Then the
# synthetic cartridges of 16 and 32 MiB, shaped like a real game's: the
# pointer finder scored against the words planted in them, and the view
# and the insert of its unedited view against the converter, in processor
# time, the median of 10 runs; and the insert of a translation of the 16
# MiB one whose every group that can move grows by a third, into free space
# past the cartridge's end; and the insert of a script of a million faults on one
# line against the same a line each. Builds in Release in build-bench/, makes the
# inputs there, prints the figures.
# usage: bench/run.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDADIVUROREZUD_TESTS=OFF >/dev/null
cmake --build build-bench --parallel 2 >/dev/null
mkdir -p build-bench/data
build-bench/bench/bench_images build-bench/data
bin="$PWD/build-bench"
rounds="${1:-31}"
echo "the tool's decoder path on this processor: $(build-bench/bench/decode_perf --path)"
build-bench/bench/bench build-bench/data -r "$rounds" "$bin/dadivurorezud {}" random.gba text.gba
echo
echo "the script view against the converter, each whole run:"
build-bench/bench/bench build-bench/data -r "$rounds" -a "$bin/dadivurorezud {}" \
  "$bin/dadivurorezud-script {}" random.gba text.gba
echo
echo "the insert of each image's whole view, output to /dev/null, against the converter:"
for image in random text; do
  (cd build-bench/data && "$bin/dadivurorezud-script" $image.gba > $image.gba.view)
done
build-bench/bench/bench build-bench/data -r "$rounds" -a "$bin/dadivurorezud {}" \
  "$bin/dadivurorezud-insert {} {}.view -o /dev/null" random.gba text.gba
echo
echo "decoder alone, in process, on each path:"
for image in random text; do
  for path in "" --scalar; do
    build-bench/bench/decode_perf $path build-bench/data/$image.gba build-bench/data/velquor.tbl
  done
done
echo
echo "the pointer scan of the view and the insert alone, in process:"
for image in random text; do
  build-bench/bench/scan_perf build-bench/data/$image.gba
done
echo
echo "the synthetic cartridges: the pointer finder against the words planted"
for mib in 16 32; do
  build-bench/make_cartridge --seed 1 --size $mib build-bench/data/cart$mib.gba \
    build-bench/data/cart$mib.planted > /dev/null
  build-bench/bench/pointer_score build-bench/data/cart$mib.gba build-bench/data/cart$mib.planted
  (cd build-bench/data && "$bin/dadivurorezud-script" cart$mib.gba > cart$mib.gba.view)
done
echo
echo "the script view of each cartridge against the converter, processor time:"
build-bench/bench/bench build-bench/data -r 10 -c -a "$bin/dadivurorezud {}" \
  "$bin/dadivurorezud-script {}" cart16.gba cart32.gba
echo
echo "the insert of each cartridge's unedited view against the converter, processor time:"
build-bench/bench/bench build-bench/data -r 10 -c -a "$bin/dadivurorezud {}" \
  "$bin/dadivurorezud-insert {} {}.view -o /dev/null" cart16.gba cart32.gba
echo
echo "the insert of the 16 MiB cartridge's view, every group that can move grown by a third,"
echo "into free space 1000000-17FFFFF past its end, against the converter, processor time:"
build-bench/bench/grow_view build-bench/data/cart16.gba build-bench/data/cart16.gba.view \
  build-bench/data/velquor.tbl 1000000 17FFFFF build-bench/data/cart16.gba.grown
build-bench/bench/bench build-bench/data -r 10 -c -a "$bin/dadivurorezud {}" \
  "$bin/dadivurorezud-insert {} {}.grown --free 1000000-17FFFFF -o /dev/null" cart16.gba
echo
echo "the insert --check of a script with a million characters that no code shows, on one"
echo "line, against the same characters a line each (every error counted, a hundred printed):"
awk 'BEGIN { printf "145D92\t"; for (i = 0; i < 1000000; i++) printf "\342\230\203"; print "" }' \
  > build-bench/data/faults.one
awk 'BEGIN { printf "145D92\t\342\230\203\n"; for (i = 1; i < 1000000; i++) print "\t\342\230\203" }' \
  > build-bench/data/faults.lines
build-bench/bench/bench build-bench/data -r 10 -e -a "$bin/dadivurorezud-insert random.gba {}.lines --check" \
  "$bin/dadivurorezud-insert random.gba {}.one --check" faults

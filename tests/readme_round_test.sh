#!/bin/sh
# The README walks the round on the sample: view it, change a line, insert,
# and read the change with the converter. Its commands must work as written,
# and print what its comments say.
# usage: readme_round_test.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1 build_dir=$2
. "$source_dir/tests/readme_sample_dir.sh"
# The first fenced block after the line that introduces the round.
awk '/^The round on the sample/ { after = 1; next }
     after && /^```/ { if (inside) exit; inside = 1; next }
     inside' "$source_dir/README.md" > "$dir/round.sh"
test -s "$dir/round.sh"
(cd "$dir" && bash -e -o pipefail round.sh) > "$dir/out.txt" 2> "$dir/err.txt"
# What the comments of the block say the commands print.
grep -o '# [0-9].*' "$dir/round.sh" | sed 's/^# /dadivurorezud-insert: /' > "$dir/said-err.txt"
diff -u "$dir/said-err.txt" "$dir/err.txt"
grep -o '# Hello.*' "$dir/round.sh" | sed 's/^# //' > "$dir/said-out.txt"
diff -u "$dir/said-out.txt" "$dir/out.txt"

#!/bin/sh
# The README shows the script view of the sample image: it must be, byte for
# byte, what the program writes for the sample that the project makes.
# usage: readme_sample_test.sh SOURCE_DIR MAKE_SAMPLE TABLE_TOOL SCRIPT_TOOL
set -eu
source_dir=$1 make_sample=$2 table_tool=$3 script_tool=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$table_tool" build "$source_dir/tools/sample-table.txt" -o "$dir/velquor.tbl"
"$make_sample" "$source_dir/tools/sample-table.txt" "$dir"
(cd "$dir" && "$script_tool" sample.gba) > "$dir/view.txt"
# The first fenced block after the line that introduces the view.
awk '/^The view of the sample/ { after = 1; next }
     after && /^```/ { if (inside) exit; inside = 1; next }
     inside' "$source_dir/README.md" > "$dir/readme-view.txt"
test -s "$dir/readme-view.txt"
diff -u "$dir/readme-view.txt" "$dir/view.txt"
# The README's search of the view finds the line where it says.
said=$(grep "^grep -n 'ようこそ' script.txt" "$source_dir/README.md" | sed 's/^[^#]*# //')
found=$(grep -n 'ようこそ' "$dir/view.txt")
test "$said" = "$found"

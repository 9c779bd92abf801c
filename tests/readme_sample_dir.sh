# Sourced by the README's round tests: a fresh folder $dir with the sample
# in $dir/build, as the README's first command leaves it, and the programs
# beside it. Needs source_dir and build_dir set.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/build"
for program in dadivurorezud dadivurorezud-table dadivurorezud-script dadivurorezud-insert; do
  ln -s "$build_dir/$program" "$dir/build/$program"
done
"$build_dir/dadivurorezud-table" build "$source_dir/tools/sample-table.txt" -o "$dir/build/velquor.tbl"
"$build_dir/make_sample" "$source_dir/tools/sample-table.txt" "$dir/build"

#!/usr/bin/env bash
# The release archive as a user gets it. Two runs of scripts/release, each in a
# build directory of its own, give the same bytes; the archive holds the
# deliverables, the documents and the samples and nothing else, none of them
# naming the tree or the build; unpacked into an empty folder outside the tree,
# its host runs from another folder under wine: info shows the module,
# validate --quick passes and run filters the bundled sample to the same bytes as
# the tested build's host.
#   release_test.sh SOURCE_DIR TREE_HOST_EXE
set -u
export LC_ALL=C
SOURCE=$(cd "$1" && pwd) TREE_HOST=$2
. "$(dirname "$0")/../checks.sh"
case $WORK/ in "$SOURCE"/*) echo "the scratch directory $WORK lies inside the tree" >&2; exit 1 ;; esac

# release RUN: scripts/release into $WORK/build-RUN and $WORK/dist-RUN; the two
# runs build side by side.
release() {
  "$SOURCE/scripts/release" --allow-dirty --build-dir "$WORK/build-$1" --out "$WORK/dist-$1" \
    >"$WORK/release-$1.out" 2>"$WORK/release-$1.err"
}
release a & a=$!
release b & b=$!
for run in a b; do
  wait "${!run}"; status=$?
  check "release $run: status $status ($(tail -n 3 "$WORK/release-$run.err"))" [ $status = 0 ]
done

archive=$(cat "$WORK/release-a.out")
zip_name=${archive##*/}
name=${zip_name%-win32.zip}
check "the archive's path is printed" [ -f "$archive" ]
check "dist holds the archive only: $(ls "$WORK/dist-a")" [ "$(ls "$WORK/dist-a")" = "$zip_name" ]
check "two runs give the same bytes" cmp -s "$archive" "$WORK/dist-b/$zip_name"
check "the archive is sound" unzip -tqq "$archive"

# The deliverables first, then the documents, then the tree's samples.
expected=$(printf '%s\n' "$name/Wavelle.dll" "$name/PLUGIN.dll" "$name/wavelle-host.exe" \
  "$name/README.txt" "$name/INSTALL.txt" "$name/LICENSE.txt"
  for f in "$SOURCE"/samples/*; do echo "$name/samples/${f##*/}"; done)
check "the archive's files, in order: $(unzip -Z1 "$archive" | tr '\n' ' ')" \
  [ "$(unzip -Z1 "$archive")" = "$expected" ]

# Every entry carries the commit's time (in UTC, to the even second below).
if epoch=$(git -C "$SOURCE" log -1 --format=%ct 2>/dev/null) && [ -n "$epoch" ]; then
  want=$(TZ=UTC date -d "@$((epoch - epoch % 2))" +%Y%m%d.%H%M%S)
  times=$(TZ=UTC unzip -ZT "$archive" | awk 'NF == 8 && /^-/ { print $7 }' | sort -u | tr '\n' ' ')
  check "entries carry the commit's time $want: $times" [ "$times" = "$want " ]
fi

mkdir -p "$WORK/user" "$WORK/elsewhere"
unzip -q "$archive" -d "$WORK/user"
app="$WORK/user/$name"
check "unpacked" [ -f "$app/wavelle-host.exe" ]

# The file name's version is the module's: the ProductVersion string of its
# version block, found among the library's UTF-16 texts.
module_version=$(strings -el "$app/Wavelle.dll" | grep -x -A1 ProductVersion | tail -n 1)
check "the name's version is the module's ($module_version)" [ "$name" = "wavelle-$module_version" ]

# Nothing names the source tree or either build directory.
for path in "$SOURCE" "$WORK/build-a" "$WORK/build-b"; do
  found=$(grep -rlaF -- "$path" "$app")
  check "no file names $path: $found" [ -z "$found" ]
done

# The documents: for Windows (CRLF), the README's user part with the program's
# own name, the installation notes of this version, the licences.
for f in README.txt INSTALL.txt LICENSE.txt samples/LICENSE.txt; do
  check "$f: every line ends in CRLF" [ "$(grep -c $'\r$' "$app/$f")" = "$(wc -l <"$app/$f")" ]
done
check "README.txt: the run command" grep -q '^    wavelle-host run \[OPTIONS\] INPUT OUTPUT' "$app/README.txt"
check "README.txt: validate" grep -q 'wavelle-host validate' "$app/README.txt"
check "README.txt: the licence" grep -q 'MIT licence' "$app/README.txt"
check "README.txt: no wrapper, markers or developer commands" \
  bash -c '! grep -nE "\./wavelle|<!--|run-tests|scripts/" "$1"' _ "$app/README.txt"
# What holds through the wrapper only stays out of the user part: renamed, it would
# speak of the program itself.
check "README.txt: nothing said of the program through itself" \
  bash -c '! grep -nE "through .?wavelle-host" "$1"' _ "$app/README.txt"
check "INSTALL.txt: this version" grep -qF "wavelle-$module_version" "$app/INSTALL.txt"
check "INSTALL.txt: no placeholder" bash -c '! grep -q @ "$1"' _ "$app/INSTALL.txt"
check "INSTALL.txt: under wine" grep -q 'wine wavelle-host.exe' "$app/INSTALL.txt"
check "LICENSE.txt: MIT, ours" grep -q 'Copyright (c) 2026 The Wavelle developers' "$app/LICENSE.txt"
check "samples/LICENSE.txt: the samples' own" grep -q CC0 "$app/samples/LICENSE.txt"

# The unpacked host, started from another folder, finds its module and library
# beside itself.
unpacked() {  # ARGS...: sets status; stdout in $WORK/out (CR removed), stderr in $WORK/err
  (cd "$WORK/elsewhere" && env -u WAVELLE_BUILD_WIN -u WAVELLE_WINEPREFIX \
    wine "$app/wavelle-host.exe" "$@" >"$WORK/crlf" 2>"$WORK/err" </dev/null)
  status=$?
  tr -d '\r' <"$WORK/crlf" >"$WORK/out"
}
unpacked info
check "info: status $status ($(cat "$WORK/err"))" [ $status = 0 ]
check "info: the module beside the program, by its Unix path" grep -qF "/$name/Wavelle.dll: property list" "$WORK/out"
check "info: a filter module" grep -Eq '^  kind +kind +KFLT \(filter module\)$' "$WORK/out"
check "info: its name" grep -Eq '^  name +name +Wavelle$' "$WORK/out"
check "info: its category" grep -Eq '^  catg +category +Distort$' "$WORK/out"
check "info: its entry point" grep -Eq ' entry point +ENTRYPOINT1$' "$WORK/out"

unpacked validate --quick
check "validate --quick: status $status ($(tail -n 3 "$WORK/out"))" [ $status = 0 ]
check "validate --quick: none failed" grep -Eq '^[1-9][0-9]* scenarios, 0 failed$' "$WORK/out"

unpacked run "$app/samples/coffee.png" coffee-rippled.png
check "run: status $status ($(cat "$WORK/err"))" [ $status = 0 ]
wine "$TREE_HOST" run "$SOURCE/samples/coffee.png" "$WORK/tree.png" >/dev/null 2>&1 </dev/null
check "run: the tested build's host filters the sample" [ -s "$WORK/tree.png" ]
check "run: the same bytes as the tested build's" cmp -s "$WORK/elsewhere/coffee-rippled.png" "$WORK/tree.png"

checks_done

#!/usr/bin/env bash
# When ./wavelle builds again: changed_since_build on a small tree of its own, with
# file times set by hand.
#   wrapper_build_test.sh SOURCE_DIR
set -u
SOURCE=$1
. "$(dirname "$0")/../checks.sh"

ROOT=$WORK/tree
. "$SOURCE/scripts/common.sh"
mkdir -p "$ROOT"/{cmake,host,engine/deep,scripts,docs,tests} "$WORK/build"
for f in CMakeLists.txt cmake/mingw-i686.cmake host/main.cpp engine/deep/tables.h scripts/bench.sh docs/notes.md \
  tests/a_test.cpp; do
  touch -d '2026-01-01 10:00' "$ROOT/$f"
done

check "no finished build: build" [ "$(changed_since_build "$WORK/build")" = "$ROOT/CMakeLists.txt" ]
touch -d '2026-01-01 11:00' "$WORK/build/$BUILT_STAMP"
check "nothing newer: up to date" [ -z "$(changed_since_build "$WORK/build")" ]

# FILE changed: whether the build is out of date ("yes" or "no").
while read -r file stale; do
  touch -d '2026-01-01 12:00' "$ROOT/$file"
  got=$(changed_since_build "$WORK/build")
  if [ "$stale" = yes ]; then
    check "$file changed: names it ('$got')" [ "$got" = "$ROOT/$file" ]
  else
    check "$file changed: nothing to build ('$got')" [ -z "$got" ]
  fi
  touch -d '2026-01-01 10:00' "$ROOT/$file"
done <<'CASES'
scripts/bench.sh no
docs/notes.md no
tests/a_test.cpp no
host/main.cpp yes
engine/deep/tables.h yes
cmake/mingw-i686.cmake yes
CMakeLists.txt yes
CASES

checks_done

#!/usr/bin/env bash
# The command line through the real wavelle-host.exe under wine, and through the
# ./wavelle wrapper: exit statuses, one-line messages, no output after a failure,
# Unix paths (absolute and relative) reaching the files.
#   cli_test.sh HOST_EXE FAKE_FILTER WRONG_KIND NOT_A_FILTER SOURCE_DIR
set -u
HOST=$1 FAKE=$2 WRONG_KIND=$3 NOT_A_FILTER=$4 SOURCE=$5
BUILD_WIN=$(cd "$(dirname "$HOST")/.." && pwd)
. "$(dirname "$0")/../checks.sh"

# host ARGS...: runs the program; sets status, out (stdout) and err (stderr).
host() {
  wine "$HOST" "$@" >"$WORK/stdout" 2>"$WORK/stderr" </dev/null
  status=$?
  out=$(cat "$WORK/stdout") err=$(cat "$WORK/stderr")
}

# expect NAME STATUS MESSAGE-PART ARGS...: the status, and one stderr line
# "wavelle: ..." holding the part.
expect() {
  local name=$1 want=$2 part=$3; shift 3
  host "$@"
  check "$name: status $status, want $want ($err)" [ "$status" = "$want" ]
  if [ -n "$part" ]; then
    check "$name: message '$err'" [ "$(printf '%s\n' "$err" | wc -l)" = 1 ]
    check "$name: message '$err' names '$part'" grep -qF -- "$part" "$WORK/stderr"
    check "$name: prefix" grep -q '^wavelle: ' "$WORK/stderr"
  fi
}

# A 4 x 3 RGB PPM and a 4 x 3 gray PGM.
printf 'P6\n4 3\n255\n' >"$WORK/in.ppm"
noise 36 2024 >>"$WORK/in.ppm"
printf 'P5\n4 3\n255\n' >"$WORK/mask.pgm"
head -c 12 /dev/zero | tr '\0' '\377' >>"$WORK/mask.pgm"
printf 'P5\n5 3\n255\n' >"$WORK/wide.pgm"
head -c 15 /dev/zero >>"$WORK/wide.pgm"
head -c 20 "$WORK/in.ppm" >"$WORK/cut.ppm"
printf 'not an image at all\n' >"$WORK/text.png"
printf 'Amnt -40\nNmbR\n' >"$WORK/bad-script.txt"

# --- Successful runs -----------------------------------------------------------
expect "help" 0 "" --help
check "help prints the usage" grep -q "wavelle run" "$WORK/stdout"
expect "fake filter" 0 "" run --module "$FAKE" "$WORK/in.ppm" "$WORK/out.ppm"
check "fake filter: output inverted" cmp -s <(tail -c 36 "$WORK/in.ppm" | od -An -v -tu1 | tr -s ' \n' '\n' | sed '/^$/d' | awk '{print 255-$1}') \
  <(tail -c 36 "$WORK/out.ppm" | od -An -v -tu1 | tr -s ' \n' '\n' | sed '/^$/d')
expect "selection" 0 "" run --module "$FAKE" --selection "$WORK/mask.pgm" "$WORK/in.ppm" "$WORK/sel.png"
expect "real module" 0 "" run "$WORK/in.ppm" "$WORK/real.png"
check "real module: output written" [ -s "$WORK/real.png" ]
check "no temporary files left" [ -z "$(ls "$WORK" | grep wavelle-tmp)" ]

# --- No display: the commands that show windows say so before loading anything ---
for how in "unset" "empty"; do
  for args in "about --module $WORK/none.dll" "run --dialog --module $WORK/none.dll $WORK/in.ppm $WORK/x.png"; do
    # shellcheck disable=SC2086  # the arguments are words
    if [ $how = unset ]; then env -u DISPLAY wine "$HOST" $args >"$WORK/stdout" 2>"$WORK/stderr" </dev/null
    else DISPLAY= wine "$HOST" $args >"$WORK/stdout" 2>"$WORK/stderr" </dev/null; fi
    status=$?
    check "DISPLAY $how, ${args%% *}: status $status, want 1" [ "$status" = 1 ]
    check "DISPLAY $how, ${args%% *}: one line naming the display" \
      [ "$(grep -c . "$WORK/stderr")/$(grep -c '^wavelle: no display to show windows on' "$WORK/stderr")" = 1/1 ]
  done
done
check "no output after a refused dialog" [ ! -e "$WORK/x.png" ]
WAVELLE_BUILD_WIN=$BUILD_WIN WAVELLE_WINEPREFIX=${WINEPREFIX:-$HOME/.wine} env -u DISPLAY \
  "$SOURCE/wavelle" about >"$WORK/stdout" 2>"$WORK/stderr" </dev/null
check "./wavelle about without DISPLAY: status $?, one line" grep -q '^wavelle: no display' "$WORK/stderr"

# --- Usage and file errors: status 1, no output --------------------------------
expect "no command" 1 "no command"
expect "unknown option" 1 "unknown option '--bogus'" run --bogus "$WORK/in.ppm" "$WORK/x.png"
expect "amount range" 1 "from -100 to 100" run --amount 500 "$WORK/in.ppm" "$WORK/x.png"
expect "missing input" 1 "cannot read" run "$WORK/none.ppm" "$WORK/x.png"
expect "truncated input" 1 "truncated" run "$WORK/cut.ppm" "$WORK/x.png"
expect "not an image" 1 "is not a PNG" run "$WORK/text.png" "$WORK/x.png"
expect "selection size" 1 "the input 4 x 3" run --selection "$WORK/wide.pgm" "$WORK/in.ppm" "$WORK/x.png"
expect "malformed script" 1 "bad-script.txt line 2" run --play "$WORK/bad-script.txt" "$WORK/in.ppm" "$WORK/x.png"
expect "missing module" 1 "no such file" run --module "$WORK/none.dll" "$WORK/in.ppm" "$WORK/x.png"
expect "module not a library" 1 "not a 32-bit Windows library" run --module "$WORK/in.ppm" "$WORK/in.ppm" "$WORK/x.png"
expect "no entry point" 1 "is not a filter module" run --module "$NOT_A_FILTER" "$WORK/in.ppm" "$WORK/x.png"
expect "wrong kind" 1 "is not a filter module" run --module "$WRONG_KIND" "$WORK/in.ppm" "$WORK/x.png"
check "no output after errors" [ ! -e "$WORK/x.png" ]

# --- The module's failures: status 2, an existing output kept -------------------
printf 'keep' >"$WORK/kept.png"
WAVELLE_FAKE_RESULT=2:1 expect "too large" 2 "the image is too large for this filter (result 1)" \
  run --module "$FAKE" "$WORK/in.ppm" "$WORK/kept.png"
WAVELLE_FAKE_RESULT=4:-108 expect "out of memory" 2 "(result -108)" run --module "$FAKE" "$WORK/in.ppm" "$WORK/kept.png"
WAVELLE_FAKE_REQUEST=outside expect "request outside" 2 "lies outside" run --module "$FAKE" "$WORK/in.ppm" "$WORK/kept.png"
check "failed runs keep the old output" [ "$(cat "$WORK/kept.png")" = keep ]

# --- The wrapper: Unix paths and exit statuses ----------------------------------
export WAVELLE_BUILD_WIN=$BUILD_WIN WAVELLE_WINEPREFIX=${WINEPREFIX:-$HOME/.wine}
mkdir -p "$WORK/sub"
(cd "$WORK/sub" && "$SOURCE/wavelle" run --module "$FAKE" ../in.ppm rel.ppm >/dev/null 2>&1)
check "wrapper: relative paths" [ -s "$WORK/sub/rel.ppm" ]
"$SOURCE/wavelle" run --module "$FAKE" "$WORK/in.ppm" "$WORK/sub/abs.ppm" >/dev/null 2>&1
check "wrapper: absolute paths" cmp -s "$WORK/sub/abs.ppm" "$WORK/sub/rel.ppm"
"$SOURCE/wavelle" run --amount 500 "$WORK/in.ppm" "$WORK/x.png" >/dev/null 2>&1
check "wrapper: status 1 passes through" [ $? = 1 ]
WAVELLE_FAKE_RESULT=3:-30900 "$SOURCE/wavelle" run --module "$FAKE" "$WORK/in.ppm" "$WORK/x.png" >/dev/null 2>&1
check "wrapper: status 2 passes through" [ $? = 2 ]

checks_done

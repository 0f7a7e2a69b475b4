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
check "help says which BMPs are refused" grep -q "a run-length encoded (RLE)" "$WORK/stdout"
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

# --- Displays that do not answer, or go away ------------------------------------
# A remote display whose port accepts and says nothing, and one whose port is
# closed: refused in one line within a bound, by the program and through the
# wrapper, which leaves no desktop process waiting on it.
python3 - "$WORK/silent-port" <<'PY' &
import os, socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
closed = socket.socket()
closed.bind(("127.0.0.1", 0))  # bound but not listening: connections are refused
ports = "%d %d\n" % (server.getsockname()[1], closed.getsockname()[1])
open(sys.argv[1] + ".tmp", "w").write(ports)
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
held = []
while True:
    held.append(server.accept()[0])
PY
SILENT_PID=$!
for _ in $(seq 500); do [ -s "$WORK/silent-port" ] && break; sleep 0.01; done
read -r silent_port closed_port <"$WORK/silent-port"
while IFS='|' read -r port part; do
  display=127.0.0.1:$((port - 6000))
  for how in program wrapper; do
    started=$SECONDS
    if [ $how = program ]; then
      DISPLAY=$display timeout 60 wine "$HOST" about >"$WORK/stdout" 2>"$WORK/stderr" </dev/null
    else
      DISPLAY=$display WAVELLE_BUILD_WIN=$BUILD_WIN WAVELLE_WINEPREFIX=${WINEPREFIX:-$HOME/.wine} \
        timeout 60 "$SOURCE/wavelle" about >"$WORK/stdout" 2>"$WORK/stderr" </dev/null
    fi
    status=$? took=$((SECONDS - started))
    check "DISPLAY $display ($part, $how): status $status in $took s, want 1 within 20 s" \
      [ "$status/$((took <= 20))" = 1/1 ]
    check "DISPLAY $display ($part, $how): one line ($(cat "$WORK/stderr"))" \
      [ "$(grep -c . "$WORK/stderr")/$(grep -c "^wavelle: cannot show windows on DISPLAY=$display: $part" "$WORK/stderr")" = 1/1 ]
  done
done <<CASES
$silent_port|no X server answers there within 4 s
$closed_port|no X server listens there (the connection is refused)
CASES
waiting=""
for pid in $(pgrep -f 'explorer\.exe /desktop'); do
  tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "DISPLAY=127.0.0.1:$((silent_port - 6000))" && waiting="$waiting $pid"
done
check "no desktop process waits on the silent display ($waiting)" [ -z "$waiting" ]
kill "$SILENT_PID"; wait "$SILENT_PID" 2>/dev/null
# A display that goes away while the dialog is open: the run ends at once, not
# written, with a status that says it failed.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$WORK/dying-display" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 500); do [ -s "$WORK/dying-display" ] && break; sleep 0.01; done
dying=:$(cat "$WORK/dying-display")
DISPLAY=$dying WAVELLE_BUILD_WIN=$BUILD_WIN WAVELLE_WINEPREFIX=${WINEPREFIX:-$HOME/.wine} \
  "$SOURCE/wavelle" run --dialog "$WORK/in.ppm" "$WORK/dying.png" >"$WORK/stdout" 2>"$WORK/stderr" </dev/null &
RUN_PID=$!
for _ in $(seq 300); do DISPLAY=$dying xdotool search --name "Wavelle Settings" >/dev/null 2>&1 && break; sleep 0.1; done
check "a dialog opens on $dying" sh -c "DISPLAY=$dying xdotool search --name 'Wavelle Settings' >/dev/null"
kill "$XVFB_PID"; wait "$XVFB_PID" 2>/dev/null
started=$SECONDS
while kill -0 "$RUN_PID" 2>/dev/null && [ $((SECONDS - started)) -lt 30 ]; do sleep 0.1; done
kill -0 "$RUN_PID" 2>/dev/null && kill -KILL "$RUN_PID"
wait "$RUN_PID"
status=$?
check "display gone under the dialog: ended in $((SECONDS - started)) s, status $status, want 1" [ "$status" = 1 ]
check "display gone under the dialog: the last line says so ($(cat "$WORK/stderr"))" [ "$(tail -n 1 "$WORK/stderr")" = \
  "wavelle: the display $dying went away while the program's windows were open: no output was written" ]
check "display gone under the dialog: nothing written" [ ! -e "$WORK/dying.png" ]

# --- Paths as Linux names them: info and validate print no Windows form ---------
expect "info" 0 "" info
first=$(head -n 1 "$WORK/stdout")
module=${first%%: property list*}
check "info names the module by its Unix path ($first)" \
  sh -c "case '$module' in /*/Wavelle.dll) [ -f '$module' ] ;; *) false ;; esac"
(cd "$WORK" && wine "$HOST" validate --module none.dll >"$WORK/stdout" 2>"$WORK/stderr" </dev/null)
check "validate, a missing module: status $?, its Unix path ($(cat "$WORK/stderr"))" \
  grep -qxF "wavelle: cannot load the module $WORK/none.dll: no such file" "$WORK/stderr"
# Through the wrapper, whose wine starts from / and enters the caller's directory,
# a relative module is found from there, and info names it as given.
wrapper_in_build() {
  # shellcheck disable=SC2068  # the arguments are words
  (cd "$BUILD_WIN" && WAVELLE_BUILD_WIN=$BUILD_WIN WAVELLE_WINEPREFIX=${WINEPREFIX:-$HOME/.wine} \
    "$SOURCE/wavelle" "$@" >"$WORK/stdout" 2>"$WORK/stderr" </dev/null)
  status=$?
}
wrapper_in_build info --module bin/Wavelle.dll
check "wrapper info, a relative module: status $status, named as given ($(head -n 1 "$WORK/stdout") $(cat "$WORK/stderr"))" \
  sh -c "[ $status = 0 ] && head -n 1 '$WORK/stdout' | grep -q '^bin/Wavelle.dll: property list'"
wrapper_in_build run --module bin/Wavelle.dll "$WORK/in.ppm" "$WORK/relative.png"
check "wrapper run, a relative module: status $status ($(cat "$WORK/stderr"))" [ "$status" = 0 ]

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
WAVELLE_FAKE_RESULT=2:1 expect "too large" 2 "the image is too large for this filter, which takes at most 11500 pixels on a side (result 1)" \
  run --module "$FAKE" "$WORK/in.ppm" "$WORK/kept.png"
WAVELLE_FAKE_RESULT=4:-108 expect "out of memory" 2 "(result -108)" run --module "$FAKE" "$WORK/in.ppm" "$WORK/kept.png"
WAVELLE_FAKE_REQUEST=outside expect "request outside" 2 "lies outside" run --module "$FAKE" "$WORK/in.ppm" "$WORK/kept.png"
check "failed runs keep the old output" [ "$(cat "$WORK/kept.png")" = keep ]

# --- Outputs and records: nothing clobbered, nothing followed, nothing left ------
# A link planted at a temporary file's old fixed name is not followed.
printf 'precious' >"$WORK/victim.txt"
ln -s "$WORK/victim.txt" "$WORK/linked.png.wavelle-tmp"
expect "planted link" 0 "" run --module "$FAKE" "$WORK/in.ppm" "$WORK/linked.png"
check "planted link: the victim is untouched" [ "$(cat "$WORK/victim.txt")" = precious ]
check "planted link: the output is an image" [ -f "$WORK/linked.png" ] && [ ! -L "$WORK/linked.png" ]
rm -f "$WORK/linked.png.wavelle-tmp"
# Two runs to one output at once: the output is whole one of the two results.
# many_noise COUNT SEED: like noise, for millions of bytes.
many_noise() { python3 -c 'import random, sys; random.seed(int(sys.argv[2])); sys.stdout.buffer.write(random.randbytes(int(sys.argv[1])))' "$@"; }
printf 'P6\n300 200\n255\n' >"$WORK/big-a.ppm"; many_noise 180000 11 >>"$WORK/big-a.ppm"
printf 'P6\n30 20\n255\n' >"$WORK/big-b.ppm"; noise 1800 12 >>"$WORK/big-b.ppm"
wine "$HOST" run --module "$FAKE" "$WORK/big-a.ppm" "$WORK/a-alone.ppm" >/dev/null 2>&1 </dev/null
wine "$HOST" run --module "$FAKE" "$WORK/big-b.ppm" "$WORK/b-alone.ppm" >/dev/null 2>&1 </dev/null
for round in 1 2 3; do
  wine "$HOST" run --module "$FAKE" "$WORK/big-a.ppm" "$WORK/raced.ppm" >/dev/null 2>&1 </dev/null &
  wine "$HOST" run --module "$FAKE" "$WORK/big-b.ppm" "$WORK/raced.ppm" >/dev/null 2>&1 </dev/null
  wait
  check "race $round: the output is one result whole" \
    sh -c "cmp -s '$WORK/raced.ppm' '$WORK/a-alone.ppm' || cmp -s '$WORK/raced.ppm' '$WORK/b-alone.ppm'"
done
# A record that cannot be written: the run fails and the old output stays.
printf 'keep' >"$WORK/kept2.png"
expect "unwritable record" 1 "cannot write $WORK/no-dir/r.txt" \
  run --module "$FAKE" --record "$WORK/no-dir/r.txt" "$WORK/in.ppm" "$WORK/kept2.png"
check "unwritable record: the output is kept" [ "$(cat "$WORK/kept2.png")" = keep ]
# A record naming another file of the run, however spelled, is refused first.
cp "$WORK/in.ppm" "$WORK/in-copy.ppm"
printf 'Amnt 10\n' >"$WORK/play.txt"
mkdir -p "$WORK/dir.png" "$WORK/sub"
while IFS='|' read -r name part record; do
  expect "$name" 1 "$part" run --module "$FAKE" --play "$WORK/play.txt" --selection "$WORK/mask.pgm" \
    --record "$record" "$WORK/in.ppm" "$WORK/new-out.png"
done <<CASES
record names the input|names the input|$WORK/in.ppm
record names the input, spelled otherwise|names the input|$WORK/sub/../in.ppm
record names the output|names the output|$WORK/./new-out.png
record names the selection|names the selection|$WORK/mask.pgm
record names the played script|names the played script|$WORK/play.txt
record is a directory|it is a directory|$WORK/dir.png
CASES
check "refused records: the input is intact" cmp -s "$WORK/in.ppm" "$WORK/in-copy.ppm"
check "refused records: nothing written" [ ! -e "$WORK/new-out.png" ]
expect "output is a directory" 1 "cannot write $WORK/dir.png: it is a directory" \
  run --module "$FAKE" "$WORK/in.ppm" "$WORK/dir.png"
expect "input is a directory" 1 "cannot read $WORK/dir.png: it is a directory" \
  run --module "$FAKE" "$WORK/dir.png" "$WORK/x.png"
# Permissions: a new output gets the caller's umask, a replaced one keeps its mode.
for mode in 600 640 664 755; do
  printf 'old' >"$WORK/mode.ppm"; chmod "$mode" "$WORK/mode.ppm"
  wine "$HOST" run --module "$FAKE" "$WORK/in.ppm" "$WORK/mode.ppm" >/dev/null 2>&1 </dev/null
  check "a replaced $mode output keeps its mode ($(stat -c %a "$WORK/mode.ppm"))" \
    [ "$(stat -c %a "$WORK/mode.ppm")" = "$mode" ]
done
for mask in 022 077 002; do
  rm -f "$WORK/umask.ppm"
  (umask "$mask" && wine "$HOST" run --module "$FAKE" "$WORK/in.ppm" "$WORK/umask.ppm" >/dev/null 2>&1 </dev/null)
  want=$(printf '%o' $((0666 & ~0$mask)))
  check "umask $mask: a new output is $want ($(stat -c %a "$WORK/umask.ppm"))" [ "$(stat -c %a "$WORK/umask.ppm")" = "$want" ]
done
check "no temporary files left after the file cases" [ -z "$(ls "$WORK" | grep wavelle-tmp)" ]

# --- Inputs the probe found refused or misreported -----------------------------
# A valid 10000 x 10000 PPM of 300 MB is read, not refused for its size.
printf 'P6\n10000 10000\n255\n' >"$WORK/large.ppm"
head -c 300000000 /dev/zero >>"$WORK/large.ppm"
expect "300 MB input" 0 "" run --module "$FAKE" "$WORK/large.ppm" "$WORK/large-out.ppm"
check "300 MB input: the output is whole" [ "$(stat -c %s "$WORK/large-out.ppm")" = 300000019 ]
rm -f "$WORK/large.ppm" "$WORK/large-out.ppm"
# png_header W H: the signature and IHDR of an 8-bit gray PNG (nothing after it).
png_header() {
  python3 -c 'import struct, sys; w, h = map(int, sys.argv[1:]); sys.stdout.buffer.write(
    b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR" + struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0) + b"\0" * 4)' "$@"
}
png_header 40000 1 >"$WORK/wide.png"
png_header 32767 32767 >"$WORK/square.png"
printf 'P6\n12345678 8\n255\n' >"$WORK/digits.ppm"
# A 2 x 2 top-down BMP (negative height): red, green over blue, white.
{ printf 'BM\x46\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00'
  printf '\x02\x00\x00\x00\xfe\xff\xff\xff\x01\x00\x18\x00\x00\x00\x00\x00\x10\x00\x00\x00'
  printf '\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
  printf '\x00\x00\xff\x00\xff\x00\x00\x00\xff\x00\x00\xff\xff\xff\x00\x00'; } >"$WORK/topdown.bmp"
# Without --rect the whole image is filtered, and a side over the filter's limit is
# refused from the header; with it, the host's own limit holds.
while IFS='|' read -r name part file rect; do
  # shellcheck disable=SC2086  # the option and its value are two words
  expect "$name" 1 "$part" run --module "$FAKE" $rect "$WORK/$file" "$WORK/x.png"
done <<CASES
40000 x 1 PNG|is 40000 x 1 pixels: the filter takes at most 11500 on a side|wide.png|
40000 x 1 PNG, --rect|is 40000 x 1 pixels: the host takes at most 32767 on a side|wide.png|--rect 0,0,1,1
an eight-digit PPM side|is 12345678 x 8 pixels|digits.ppm|
32767 x 32767 gray PNG, --rect|square.png is truncated: it ends before the image is complete|square.png|--rect 0,0,1,1
CASES
check "32767 x 32767 gray PNG: no JPEG reason" [ -z "$(grep -i 'SOI\|JPEG' "$WORK/stderr")" ]
expect "top-down BMP" 0 "" run --module "$FAKE" "$WORK/topdown.bmp" "$WORK/topdown.ppm"
check "top-down BMP: rows in order (inverted by the fake filter)" \
  [ "$(tail -c 12 "$WORK/topdown.ppm" | od -An -tu1 | tr -s ' \n' ' ')" = " 0 255 255 255 0 255 255 255 0 0 0 0 " ]
# A 16-bit input: one line says the output has 8 bits.
printf 'P6\n4 3\n65535\n' >"$WORK/deep.ppm"; noise 72 16 >>"$WORK/deep.ppm"
expect "16-bit input" 0 "16-bit samples" run --module "$FAKE" "$WORK/deep.ppm" "$WORK/deep-out.png"
# Script typos: one warning line per key, the run goes on.
printf 'Amnt 10\nXxxx 3\namnt 5\nNmbR 99\nWvTy Wavy\n' >"$WORK/typos.txt"
host run --module "$FAKE" --play "$WORK/typos.txt" "$WORK/in.ppm" "$WORK/typos.png"
check "script typos: status $status" [ "$status" = 0 ]
check "script typos: four warnings ($err)" [ "$(grep -c '^wavelle: warning: ' "$WORK/stderr")" = 4 ]
while IFS='|' read -r part; do
  check "script typos: '$part'" grep -qF -- "$part" "$WORK/stderr"
done <<CASES
typos.txt line 2: unknown key 'Xxxx' ignored
typos.txt line 3: unknown key 'amnt' ignored
typos.txt line 4: NmbR 99 is outside 1..20: taken as 20
typos.txt line 5: WvTy takes ArnC, OtFr or PndR, not 'Wavy': taken as PndR (Pond ripples)
CASES
check "no carriage return in any message" [ -z "$(tr -cd '\r' <"$WORK/stderr")" ]
expect "help: the true defaults" 0 "" --help
check "help: --amount's default is 10" grep -q -- '--amount N .*(default 10)' "$WORK/stdout"
check "help: no 'last run's'" [ -z "$(grep "last run" "$WORK/stdout")" ]
expect "a huge script" 1 "larger than 64 KiB" run --module "$FAKE" --play /dev/zero "$WORK/in.ppm" "$WORK/x.png"

# File names: names outside Latin-1 and names Windows reserves for devices are the
# files the shell names, absolute or relative.
cp "$WORK/in.ppm" "$WORK/入力.ppm"
for name in 画像.png é.png con.png nul.png aux.bmp com1.ppm con.png.txt.png; do
  rm -f -- "$WORK/$name"
  expect "name $name" 0 "" run --module "$FAKE" "$WORK/入力.ppm" "$WORK/$name"
  check "name $name: written" [ -s "$WORK/$name" ]
done
(cd "$WORK" && wine "$HOST" run --module "$FAKE" 入力.ppm nul.ppm >/dev/null 2>&1 </dev/null)
check "relative name nul.ppm: written" [ -s "$WORK/nul.ppm" ]
check "no temporary files left after the names" [ -z "$(ls "$WORK" | grep wavelle-tmp)" ]

# Names with a character Windows refuses in every path are the files the shell
# names too, in every role: input, output, selection, played script, record, and
# a batch's output directory and outputs. Each run's files match those of a run
# with plain names.
printf 'P5\n4 3\n255\n' >"$WORK/half.pgm"
head -c 12 /dev/zero | tr '\0' '\200' >>"$WORK/half.pgm"
printf 'Amnt 40\nNmbR 3\nWvTy ArnC\n' >"$WORK/odd-play.txt"
mkdir -p "$WORK/odd/plain"
expect "plain names" 0 "" run --selection "$WORK/half.pgm" --play "$WORK/odd-play.txt" \
  --record "$WORK/odd/plain.txt" "$WORK/in.ppm" "$WORK/odd/plain.png"
expect "plain names, batch" 0 "" run --play "$WORK/odd-play.txt" "$WORK/in.ppm" --out-dir "$WORK/odd/plain"
while IFS= read -r c; do
  d=$WORK/odd/d$c
  mkdir -p "$d"
  cp "$WORK/in.ppm" "$d/i${c}n.ppm"
  cp "$WORK/half.pgm" "$d/m${c}ask.pgm"
  cp "$WORK/odd-play.txt" "$d/p${c}lay.txt"
  expect "name with $c: every role" 0 "" run --selection "$d/m${c}ask.pgm" --play "$d/p${c}lay.txt" \
    --record "$d/r${c}ec.txt" "$d/i${c}n.ppm" "$d/o${c}ut.png"
  check "name with $c: the output" cmp -s "$d/o${c}ut.png" "$WORK/odd/plain.png"
  check "name with $c: the record" cmp -s "$d/r${c}ec.txt" "$WORK/odd/plain.txt"
  expect "name with $c: batch" 0 "" run --play "$d/p${c}lay.txt" "$d/i${c}n.ppm" --out-dir "$d/b${c}at"
  check "name with $c: batch output" cmp -s "$d/b${c}at/i${c}n.png" "$WORK/odd/plain/in.png"
  (cd "$d" && wine "$HOST" run --play "p${c}lay.txt" "i${c}n.ppm" "r${c}el.png" >/dev/null 2>&1 </dev/null)
  check "name with $c: relative names" cmp -s "$d/r${c}el.png" "$WORK/odd/plain/in.png"
  # The output replaced keeps its permissions; a new one has the umask's.
  chmod 640 "$d/o${c}ut.png"
  (umask 077 && wine "$HOST" run "$d/i${c}n.ppm" "$d/o${c}ut.png" >/dev/null 2>&1 </dev/null &&
    wine "$HOST" run "$d/i${c}n.ppm" "$d/n${c}ew.png" >/dev/null 2>&1 </dev/null)
  check "name with $c: permissions kept" [ "$(stat -c %a "$d/o${c}ut.png")" = 640 ]
  check "name with $c: a new file's permissions" [ "$(stat -c %a "$d/n${c}ew.png")" = 600 ]
  expect "name with $c: a record naming the input, spelled otherwise" 1 "names the input" \
    run --record "$d/./b${c}at/../i${c}n.ppm" "$d/i${c}n.ppm" "$d/x.png"
  expect "name with $c: batch over its own input" 1 "would replace its own input" \
    run --format ppm "$d/i${c}n.ppm" --out-dir "$d"
  check "name with $c: no temporary files" [ -z "$(find "$d" -name '*wavelle-tmp*')" ]
done <<'CASES'
*
?
"
<
>
|
\
:
CASES
# A run with such names that fails leaves nothing behind: no output, no record,
# no temporary file.
d=$WORK/odd/fail
mkdir -p "$d"
cp "$WORK/in.ppm" "$d/i*n.ppm"
mkdir "$d/d:ir"
while IFS=';' read -r name result want part input output; do
  WAVELLE_FAKE_RESULT=$result expect "failing odd names: $name" "$want" "$part" \
    run --module "$FAKE" --record "$d/r?ec.txt" "$d/$input" "$d/$output"
  check "failing odd names: $name: nothing left" \
    [ "$(ls "$d" | grep -v '^d:ir$')" = 'i*n.ppm' ] && [ -z "$(ls "$d/d:ir")" ]
done <<'CASES'
the filter fails;3:-30900;2;result -30900;i*n.ppm;o|ut.png
the input is missing;;1;No such file or directory;n*one.ppm;o|ut.png
the output's directory is missing;;1;No such file or directory;i*n.ppm;no*dir/o|ut.png
the output is a directory;;1;it is a directory;i*n.ppm;d:ir
CASES
# An output that is a link is written through: the file the link ends at is
# replaced (its temporary file beside it) and the link stays; two runs racing to
# one output leave one of their results whole.
d=$WORK/odd/links
mkdir -p "$d/t:arget"
printf 'precious' >"$d/t:arget/victim"
ln -s "t:arget/victim" "$d/l*ink.ppm"
ln -s "l*ink.ppm" "$d/second link.ppm"
expect "odd names: an output that is a link" 0 "" run --module "$FAKE" "$WORK/in.ppm" "$d/second link.ppm"
check "odd names: the links stay" sh -c "[ -L '$d/l*ink.ppm' ] && [ -L '$d/second link.ppm' ]"
check "odd names: the link's final target is the output" cmp -s "$d/t:arget/victim" "$WORK/out.ppm"
check "odd names: no temporary file beside the link or the target" \
  [ -z "$(find "$d" -name '*wavelle-tmp*')" ]
ln -s "n*ew/target.ppm" "$d/dangling.ppm"
mkdir "$d/n*ew"
expect "odd names: a link to a file not there yet" 0 "" run --module "$FAKE" "$WORK/in.ppm" "$d/dangling.ppm"
check "odd names: the file is made where the link points" cmp -s "$d/n*ew/target.ppm" "$WORK/out.ppm"
ln -s "loop-b.png" "$d/loop-a.png"; ln -s "loop-a.png" "$d/loop-b.png"
expect "odd names: a loop of links" 1 "Too many levels of symbolic links" run --module "$FAKE" "$WORK/in.ppm" "$d/loop-a.png"
rm -f "$d/loop-a.png" "$d/loop-b.png" "$d/dangling.ppm"; rm -rf "$d/n*ew"
wine "$HOST" run --module "$FAKE" "$WORK/in.ppm" "$d/one.ppm" >/dev/null 2>&1 </dev/null
wine "$HOST" run --module "$FAKE" "$d/one.ppm" "$d/two.ppm" >/dev/null 2>&1 </dev/null
for i in 1 2 3; do
  wine "$HOST" run --module "$FAKE" "$WORK/in.ppm" "$d/r?ace.ppm" >/dev/null 2>&1 </dev/null &
  wine "$HOST" run --module "$FAKE" "$d/one.ppm" "$d/r?ace.ppm" >/dev/null 2>&1 </dev/null
  wait
  check "odd names: racing runs, round $i: one whole result" \
    sh -c "cmp -s '$d/r?ace.ppm' '$d/one.ppm' || cmp -s '$d/r?ace.ppm' '$d/two.ppm'"
done
check "odd names: no temporary files after the races" [ -z "$(ls "$d" | grep wavelle-tmp)" ]

# --- Names as Linux has them --------------------------------------------------
# A name is the file Linux says it is: case, a trailing dot or space, characters
# outside ASCII and long names included, for inputs, outputs, batch folders and
# the temporary files beside them.
d=$WORK/names
mkdir -p "$d/case"
cp "$WORK/in.ppm" "$d/case/precious.ppm"
expect "PRECIOUS.ppm beside precious.ppm" 0 "" run --module "$FAKE" "$WORK/in.ppm" "$d/case/PRECIOUS.ppm"
check "PRECIOUS.ppm: precious.ppm untouched" cmp -s "$d/case/precious.ppm" "$WORK/in.ppm"
check "PRECIOUS.ppm: written beside it" cmp -s "$d/case/PRECIOUS.ppm" "$WORK/out.ppm"
printf 'P6\n4 3\n255\n' >"$d/case/F002.ppm"; noise 36 2025 >>"$d/case/F002.ppm"
cp "$WORK/in.ppm" "$d/case/f002.ppm"
expect "F002.ppm beside f002.ppm" 0 "" run --module "$FAKE" "$d/case/F002.ppm" "$d/case/F002-out.ppm"
expect "f002.ppm beside F002.ppm" 0 "" run --module "$FAKE" "$d/case/f002.ppm" "$d/case/f002-out.ppm"
check "F002.ppm and f002.ppm: each read as itself" \
  sh -c "cmp -s '$d/case/f002-out.ppm' '$WORK/out.ppm' && ! cmp -s '$d/case/F002-out.ppm' '$WORK/out.ppm'"
cp "$WORK/kept.png" "$d/case/IN.PNG"
expect "a batch beside IN.PNG" 0 "[1/1] $WORK/in.ppm -> $d/case/in.png" run --module "$FAKE" "$WORK/in.ppm" --out-dir "$d/case"
check "a batch beside IN.PNG: IN.PNG untouched" [ "$(cat "$d/case/IN.PNG")" = keep ]
check "a batch beside IN.PNG: in.png written" [ -s "$d/case/in.png" ]
mkdir -p "$d/keep"
cp "$WORK/kept.png" "$d/keep/in.png"
while IFS='|' read -r name dir; do
  expect "--out-dir '$dir'" 0 "-> $d/$dir/in.png" run --module "$FAKE" "$WORK/in.ppm" --out-dir "$d/$dir"
  check "--out-dir '$dir': written there" [ -s "$d/$dir/in.png" ]
done <<'CASES'
a trailing dot|keep.
a trailing space|osp 
a name outside ASCII, made|ö_dir
CASES
check "--out-dir 'keep.': keep/in.png untouched" [ "$(cat "$d/keep/in.png")" = keep ]
check "--out-dir 'osp ': no 'osp'" [ ! -e "$d/osp" ]
for name in "trail.ppm." "trailsp.ppm "; do
  cp "$WORK/in.ppm" "$d/$name"
  expect "input '$name'" 0 "" run --module "$FAKE" "$d/$name" "$d/$name.out.ppm"
  check "input '$name': read" cmp -s "$d/$name.out.ppm" "$WORK/out.ppm"
done
# Names of 227 to 255 bytes (the temporary file's own is shortened), one of
# two-byte characters cut at a character's edge, and one past the limit.
long_name() { printf "%$(($1 - 4))s.ppm" '' | tr ' ' "$2"; }
for length in 227 240 255; do
  expect "a $length-byte name" 0 "" run --module "$FAKE" "$WORK/in.ppm" "$d/$(long_name "$length" n)"
  check "a $length-byte name: written" cmp -s "$d/$(long_name "$length" n)" "$WORK/out.ppm"
done
wide_name=$(printf 'é%.0s' $(seq 125)).ppm
expect "a 254-byte name of two-byte characters" 0 "" run --module "$FAKE" "$WORK/in.ppm" "$d/$wide_name"
check "a 254-byte name of two-byte characters: written" cmp -s "$d/$wide_name" "$WORK/out.ppm"
expect "a 256-byte name" 1 "File name too long" run --module "$FAKE" "$WORK/in.ppm" "$d/$(long_name 256 n)"
check "names: no temporary files left" [ -z "$(find "$d" -name '*wavelle-tmp*')" ]
# An output that is a stream is written into, never replaced by a file: a fifo,
# a link to the program's standard output (as /dev/stdout is one).
ln -s /proc/self/fd/1 "$d/stdout.ppm"
ln -s stdout.ppm "$d/so.ppm"
wine "$HOST" run --module "$FAKE" "$WORK/in.ppm" "$d/stdout.ppm" >"$d/piped.ppm" 2>"$WORK/stderr" </dev/null
check "a link to standard output: the image there ($(cat "$WORK/stderr"))" cmp -s "$d/piped.ppm" "$WORK/out.ppm"
check "a link to standard output: still the link" [ -L "$d/stdout.ppm" ]
# The standard streams, named or through a link, are written through the
# descriptor the program inherited, at its place: in a file what comes before and
# after stays in order; a write error there fails the run.
{ echo HEADER; wine "$HOST" run --record /dev/stdout "$WORK/in.ppm" "$d/rec-out.ppm" </dev/null; echo TRAILER; } \
  >"$d/framed.txt" 2>"$WORK/stderr"
check "--record /dev/stdout into a file: in order ($(cat "$WORK/stderr"))" \
  [ "$(head -n 1 "$d/framed.txt")/$(tail -n 1 "$d/framed.txt")/$(grep -c '^Amnt ' "$d/framed.txt")" = HEADER/TRAILER/1 ]
wine "$HOST" run --timing --record /dev/stderr "$WORK/in.ppm" "$d/rec-out.ppm" </dev/null 2>"$d/err.txt"
check "--record /dev/stderr beside the program's own lines" \
  [ "$(grep -c '^Amnt ' "$d/err.txt")/$(grep -c '^wavelle: read ' "$d/err.txt")" = 1/1 ]
while IFS='|' read -r name output format; do
  # shellcheck disable=SC2086  # the option and its value are two words
  wine "$HOST" run --module "$FAKE" $format "$WORK/in.ppm" "$output" >"$d/captured" 2>"$WORK/stderr" </dev/null
  check "$name into a file ($(cat "$WORK/stderr"))" cmp -s "$d/captured" "$WORK/out.ppm"
  wine "$HOST" run --module "$FAKE" $format "$WORK/in.ppm" "$output" 2>"$WORK/stderr" </dev/null | cat >"$d/captured"
  check "$name into a pipe ($(cat "$WORK/stderr"))" cmp -s "$d/captured" "$WORK/out.ppm"
  wine "$HOST" run --module "$FAKE" $format "$WORK/in.ppm" "$output" >/dev/full 2>"$WORK/stderr" </dev/null
  status=$?
  check "$name into /dev/full: status $status, a line ($(cat "$WORK/stderr"))" \
    sh -c "[ $status = 1 ] && grep -q '^wavelle: cannot write .*: write error' '$WORK/stderr'"
done <<CASES
OUTPUT /dev/stdout, --format ppm|/dev/stdout|--format ppm
a .ppm link to a link to /proc/self/fd/1|$d/so.ppm|
CASES
check "the links to standard output stay links" [ -L "$d/so.ppm" ]
expect "OUTPUT /dev/stdout with no format" 1 "unknown output format" run --module "$FAKE" "$WORK/in.ppm" /dev/stdout
# Writes to a full standard output fail the commands that print.
for args in "--help" "info"; do
  # shellcheck disable=SC2086  # the arguments are words
  wine "$HOST" $args >/dev/full 2>"$WORK/stderr" </dev/null
  status=$?
  check "$args >/dev/full: status $status, one line ($(cat "$WORK/stderr"))" \
    sh -c "[ $status = 1 ] && grep -q '^wavelle: cannot write the standard output' '$WORK/stderr'"
done
mkfifo "$d/fifo.ppm"
cat "$d/fifo.ppm" >"$d/from-fifo.ppm" &
expect "a fifo" 0 "" run --module "$FAKE" "$WORK/in.ppm" "$d/fifo.ppm"
wait
check "a fifo: the image through it" cmp -s "$d/from-fifo.ppm" "$WORK/out.ppm"
check "a fifo: still the fifo" [ -p "$d/fifo.ppm" ]
# A replaced output keeps its owner and group where the system allows it (root).
if [ "$(id -u)" = 0 ]; then
  printf 'old' >"$d/owned.ppm"; chown 4321:5432 "$d/owned.ppm"
  expect "owner kept" 0 "" run --module "$FAKE" "$WORK/in.ppm" "$d/owned.ppm"
  check "owner kept: $(stat -c %u:%g "$d/owned.ppm")" [ "$(stat -c %u:%g "$d/owned.ppm")" = 4321:5432 ]
fi
# A JPEG whose data ends before its frame is filled: cut short with an end marker
# appended, a frame declaring more than its data, a progressive one without its
# last scan. Refused in one line, nothing written.
convert -size 53x37 plasma:fractal -quality 90 "$d/small.jpg" 2>/dev/null
convert -size 120x80 plasma:fractal -interlace JPEG -quality 90 "$d/progressive.jpg" 2>/dev/null
python3 - "$d" <<'PY'
import re, sys
d = sys.argv[1]
small = open(d + "/small.jpg", "rb").read()
scan = small.find(b"\xff\xda")
open(d + "/cut.jpg", "wb").write(small[:scan + (len(small) - scan) // 2] + b"\xff\xd9")
frame = small.find(b"\xff\xc0")
declared = bytearray(small)
declared[frame + 5:frame + 9] = (1000).to_bytes(2, "big") * 2
open(d + "/declared.jpg", "wb").write(bytes(declared))
progressive = open(d + "/progressive.jpg", "rb").read()
last = [m.start() for m in re.finditer(b"\xff\xda", progressive)][-1]
open(d + "/no-last-scan.jpg", "wb").write(progressive[:last] + b"\xff\xd9")
PY
while IFS='|' read -r file part; do
  expect "JPEG $file" 1 "$d/$file is truncated: $part" run --module "$FAKE" "$d/$file" "$d/$file.png"
  check "JPEG $file: nothing written" [ ! -e "$d/$file.png" ]
done <<'CASES'
cut.jpg|its data ends before the image is complete
declared.jpg|its data ends before the image is complete
no-last-scan.jpg|its scans end before the image is complete
CASES
expect "JPEG whole" 0 "" run --module "$FAKE" "$d/small.jpg" "$d/small.png"
# Without only its end-of-image marker, a JPEG whose scans are all there is read
# as the whole one, baseline and progressive alike.
for jpeg in small progressive; do
  head -c -2 "$d/$jpeg.jpg" >"$d/$jpeg-no-end.jpg"
  expect "JPEG $jpeg without its end marker" 0 "" run --module "$FAKE" "$d/$jpeg-no-end.jpg" "$d/$jpeg-no-end.ppm"
  expect "JPEG $jpeg whole" 0 "" run --module "$FAKE" "$d/$jpeg.jpg" "$d/$jpeg.ppm"
  check "JPEG $jpeg without its end marker: the same pixels" cmp -s "$d/$jpeg.ppm" "$d/$jpeg-no-end.ppm"
done

# --- Stops: Ctrl+C and signals at any moment -----------------------------------
# A random 6000 x 4000 picture takes a while to write as PNG: a signal sent once its
# temporary file exists comes while the output is written, one after 0.05 s while
# wine starts.
printf 'P6\n6000 4000\n255\n' >"$WORK/slow.ppm"; many_noise 72000000 13 >>"$WORK/slow.ppm"
printf 'the old output' >"$WORK/slow-old.png"
# A wine process killed while it starts may leave wine's desktop process behind,
# holding what it inherited: these runs get a wine prefix of their own, whose
# server and processes are ended with the test.
# They need no display: without one, the new prefix's set-up shows no window that
# could take the focus from a window test running beside this one.
SIGNAL_PREFIX=$WORK/prefix
SAVED_DISPLAY=${DISPLAY-}
unset DISPLAY
trap 'WINEPREFIX=$SIGNAL_PREFIX wineserver -k >/dev/null 2>&1; rm -rf "$WORK"' EXIT
WINEPREFIX=$SIGNAL_PREFIX wineboot -i >/dev/null 2>&1 </dev/null
WINEPREFIX=$SIGNAL_PREFIX wineserver -w
# A signal that comes as the run ends finds the output already replaced, whole.
wine "$HOST" run "$WORK/slow.ppm" "$WORK/slow-new.png" >/dev/null 2>&1 </dev/null
# signal_run SIGNAL[,SIGNAL] DELAY PROGRAM ARGS...: starts the program with the
# usual signal dispositions, signals it after DELAY seconds (a second signal
# SECOND_AFTER seconds later, 0.3 by default); sets status and err ("hang" for a
# program still running two minutes later, ended then)
signal_run() {
  local sig=$1 delay=$2; shift 2
  WORK=$WORK ODD_DIR=${ODD_DIR-} python3 - "$sig" "$delay" "$@" >"$WORK/signal-status" 2>"$WORK/stderr" <<'PY'
import glob, os, signal, subprocess, sys, time
signal.signal(signal.SIGINT, signal.SIG_DFL)
child = subprocess.Popen(sys.argv[3:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
def nameless_open(directory):  # a new file without a name yet, open in DIRECTORY
    for link in glob.glob("/proc/[0-9]*/fd/*"):
        try:
            if os.readlink(link).startswith(directory + "/#"):
                return True
        except OSError:
            pass
    return False
if sys.argv[2] in ("write", "nameless"):  # once the output's new file is open in WORK or ODD_DIR
    directory = os.environ["WORK" if sys.argv[2] == "write" else "ODD_DIR"]
    pattern = os.path.join(directory, "*.wavelle-tmp-*")
    deadline = time.time() + 120
    while not nameless_open(directory) and not glob.glob(pattern) and child.poll() is None and time.time() < deadline:
        time.sleep(0.005)
elif sys.argv[2].startswith("file:"):  # once the file exists
    deadline = time.time() + 120
    while not os.path.exists(sys.argv[2][5:]) and child.poll() is None and time.time() < deadline:
        time.sleep(0.005)
elif sys.argv[2].startswith("line:"):  # once the program has printed the text
    deadline = time.time() + 120
    def printed():
        with open(os.path.join(os.environ["WORK"], "stderr"), errors="replace") as f:
            return sys.argv[2][5:] in f.read()
    while not printed() and child.poll() is None and time.time() < deadline:
        time.sleep(0.005)
else:
    time.sleep(float(sys.argv[2]))
for i, name in enumerate(sys.argv[1].split(",")):  # "INT,INT": a second press later
    if i:
        time.sleep(float(os.environ.get("SECOND_AFTER", "0.3")))
    child.send_signal(getattr(signal, "SIG" + name))
try:
    print(child.wait(timeout=120))
except subprocess.TimeoutExpired:
    child.kill()
    print("hang")
PY
  status=$(cat "$WORK/signal-status") err=$(cat "$WORK/stderr")
}
while read -r sig delay want how; do
  cp "$WORK/slow-old.png" "$WORK/slow.png"
  if [ "$how" = wrapper ]; then
    WAVELLE_BUILD_WIN=$BUILD_WIN WAVELLE_WINEPREFIX=$SIGNAL_PREFIX \
      signal_run "$sig" "$delay" "$SOURCE/wavelle" run "$WORK/slow.ppm" "$WORK/slow.png"
  else
    WINEPREFIX=$SIGNAL_PREFIX \
      signal_run "$sig" "$delay" wine "$HOST" run "$WORK/slow.ppm" "$WORK/slow.png"
  fi
  name="SIG$sig at $delay ($how)"
  check "$name: status $status, want $want ($err)" [ "$status" = "$want" ]
  [ "${want#-}" = "$want" ] && check "$name: one line says it was stopped ($err)" \
    sh -c "[ \"\$(wc -l <'$WORK/stderr')\" = 1 ] && grep -q '^wavelle: stopped by' '$WORK/stderr'"
  check "$name: the old output is intact (or whole the new one)" \
    sh -c "cmp -s '$WORK/slow.png' '$WORK/slow-old.png' || cmp -s '$WORK/slow.png' '$WORK/slow-new.png'"
  check "$name: no temporary file left" [ -z "$(ls "$WORK" | grep wavelle-tmp)" ]
done <<CASES
INT 0.05 130 wrapper
INT 0.02 130 host
INT 0.1 130 host
INT write 130 wrapper
TERM 0.05 143 wrapper
TERM write 143 wrapper
HUP write 129 wrapper
QUIT write 131 wrapper
USR1 write 138 wrapper
USR2 0.05 140 wrapper
PIPE write 141 wrapper
INT write 130 host
TERM write 143 host
HUP write 129 host
CASES
# A batch stopped by Ctrl+C finishes the file in progress, filters no other, and
# ends with the status of a stopped run.
rm -f "$WORK/in.png"
WINEPREFIX=$SIGNAL_PREFIX signal_run INT write wine "$HOST" run "$WORK/slow.ppm" "$WORK/in.ppm" --out-dir "$WORK"
check "SIGINT in a batch: status $status, want 130 ($err)" [ "$status" = 130 ]
check "SIGINT in a batch: the file in progress is whole" cmp -s "$WORK/slow.png" "$WORK/slow-new.png"
check "SIGINT in a batch: the next file is not filtered" [ ! -e "$WORK/in.png" ]
check "SIGINT in a batch: it says so ($err)" grep -q 'stopped by the user after 1 of 2 files' "$WORK/stderr"
# Through the wrapper a batch stops as the program's own does: the first Ctrl+C
# after the file in progress, a second one or a SIGTERM at once; the summary says
# which files it did not filter and what stopped it.
while IFS='|' read -r sig written summary unfiltered; do
  rm -rf "$WORK/stopped"; mkdir -p "$WORK/stopped"
  WAVELLE_BUILD_WIN=$BUILD_WIN WAVELLE_WINEPREFIX=$SIGNAL_PREFIX \
    signal_run "$sig" "line:[1/3]" "$SOURCE/wavelle" run "$WORK/in.ppm" "$WORK/slow.ppm" "$WORK/cut.ppm" --out-dir "$WORK/stopped"
  want=$((128 + $(kill -l "${sig%%,*}")))
  check "$sig in a wrapper's batch: status $status, want $want ($err)" [ "$status" = "$want" ]
  check "$sig in a wrapper's batch: written $(ls "$WORK/stopped" | tr '\n' ' ')" [ "$(ls "$WORK/stopped" | tr '\n' ' ')" = "$written" ]
  check "$sig in a wrapper's batch: the summary ($err)" grep -q "^wavelle: $summary:\$" "$WORK/stderr"
  for name in $unfiltered; do
    check "$sig in a wrapper's batch: $name named" grep -qx "wavelle:   $WORK/$name" "$WORK/stderr"
  done
  check "$sig in a wrapper's batch: no line says nothing was written" [ -z "$(grep 'no output was written' "$WORK/stderr")" ]
  check "$sig in a wrapper's batch: no temporary file" [ -z "$(ls "$WORK/stopped" | grep wavelle-tmp)" ]
done <<'CASES'
INT|in.png slow.png |stopped by the user after 2 of 3 files; 1 not filtered|cut.ppm
INT,INT|in.png |stopped by the user after 1 of 3 files; 2 not filtered|slow.ppm cut.ppm
TERM|in.png |stopped by SIGTERM after 1 of 3 files; 2 not filtered|slow.ppm cut.ppm
CASES
# Two presses of Ctrl+C through the wrapper count as two however close their
# SIGINTs reach the program: a file that lasts until it is stopped (once the
# filter waits for it) stops.
rm -rf "$WORK/stopped" "$WORK/waiting"
SECOND_AFTER=0.1 WAVELLE_FAKE_WAIT=stop WAVELLE_FAKE_WAITING="Z:$WORK/waiting" WAVELLE_BUILD_WIN=$BUILD_WIN \
  WAVELLE_WINEPREFIX=$SIGNAL_PREFIX signal_run INT,INT "file:$WORK/waiting" "$SOURCE/wavelle" run --module "$FAKE" \
  "$WORK/in.ppm" --out-dir "$WORK/stopped"
check "two quick presses in a wrapper's batch: status $status, want 130 ($err)" [ "$status" = 130 ]
check "two quick presses in a wrapper's batch: the file stopped ($err)" \
  grep -qx "wavelle: \[1/1\] $WORK/in.ppm: stopped by the user" "$WORK/stderr"
# A stop that comes once the output is in place (a burst of them, so that one
# comes as the program ends) finds nothing to stop: status 0, the new output,
# no line; for a batch, every file written.
late_stops() {  # SIGNAL MODE PROGRAM ARGS...: prints one line per run
  WORK=$WORK python3 - "$@" <<'PY'
import os, signal, subprocess, sys, time
sig, mode, command = getattr(signal, "SIG" + sys.argv[1]), sys.argv[2], sys.argv[3:]
watched = os.path.join(os.environ["WORK"], "late", "in.ppm" if mode == "batch" else "late.ppm")
for attempt in range(6):
    with open(watched, "wb") as f:
        f.write(b"the old output")
    with open(os.path.join(os.environ["WORK"], "late.err"), "wb") as err:
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
    while child.poll() is None and open(watched, "rb").read(14) == b"the old output":
        time.sleep(0.0005)
    while child.poll() is None:
        try:
            child.send_signal(sig)
        except ProcessLookupError:
            pass
        time.sleep(0.002)
    written = open(watched, "rb").read(14) != b"the old output"
    print("status %d, %s, stderr [%s]" % (child.wait(), "written" if written else "NOT written",
          open(os.path.join(os.environ["WORK"], "late.err"), errors="replace").read().strip().replace("\n", " | ")))
PY
}
mkdir -p "$WORK/late" "$WORK/late-first"
cp "$WORK/in.ppm" "$WORK/late-first/first.ppm"
for sig in TERM INT; do
  for how in host wrapper; do
    if [ "$how" = wrapper ]; then program=("$SOURCE/wavelle"); else program=(wine "$HOST"); fi
    WAVELLE_BUILD_WIN=$BUILD_WIN WAVELLE_WINEPREFIX=$SIGNAL_PREFIX WINEPREFIX=$SIGNAL_PREFIX \
      late_stops "$sig" single "${program[@]}" run --module "$FAKE" "$WORK/in.ppm" "$WORK/late/late.ppm" >"$WORK/late.runs"
    check "SIG$sig once the output is in place ($how): $(sort "$WORK/late.runs" | uniq -c | tr '\n' ' ')" \
      [ -z "$(grep -v '^status 0, written, stderr \[\]$' "$WORK/late.runs")" ]
  done
  WAVELLE_BUILD_WIN=$BUILD_WIN WAVELLE_WINEPREFIX=$SIGNAL_PREFIX \
    late_stops "$sig" batch "$SOURCE/wavelle" run --module "$FAKE" --format ppm "$WORK/late-first/first.ppm" "$WORK/in.ppm" \
    --out-dir "$WORK/late" >"$WORK/late.runs"
  check "SIG$sig once a batch's last file is in place: $(sort "$WORK/late.runs" | uniq -c | tr '\n' ' ')" \
    [ -z "$(grep -v '^status 0, written, stderr \[wavelle: \[1/2\] .* | wavelle: \[2/2\] [^|]*\]$' "$WORK/late.runs")" ]
done
# A signal while an output whose name holds a character Windows refuses is written
# (its new file still nameless) leaves the old output and nothing else, even a
# SIGKILL that gives the program no chance to clean up.
ODD_DIR=$WORK/odd/signals
mkdir -p "$ODD_DIR"
while read -r sig want how; do
  cp "$WORK/slow-old.png" "$ODD_DIR/s*low.png"
  if [ "$how" = wrapper ]; then
    WAVELLE_BUILD_WIN=$BUILD_WIN WAVELLE_WINEPREFIX=$SIGNAL_PREFIX \
      signal_run "$sig" nameless "$SOURCE/wavelle" run "$WORK/slow.ppm" "$ODD_DIR/s*low.png"
  else
    WINEPREFIX=$SIGNAL_PREFIX signal_run "$sig" nameless wine "$HOST" run "$WORK/slow.ppm" "$ODD_DIR/s*low.png"
  fi
  check "SIG$sig writing s*low.png ($how): status $status, want $want ($err)" [ "$status" = "$want" ]
  check "SIG$sig writing s*low.png ($how): the old output is intact" cmp -s "$ODD_DIR/s*low.png" "$WORK/slow-old.png"
  check "SIG$sig writing s*low.png ($how): nothing else left" [ "$(ls "$ODD_DIR")" = 's*low.png' ]
done <<CASES
KILL -9 host
INT 130 host
INT 130 wrapper
TERM 143 wrapper
CASES
unset ODD_DIR
[ -n "$SAVED_DISPLAY" ] && export DISPLAY=$SAVED_DISPLAY

# --- The wrapper: Unix paths and exit statuses ----------------------------------
export WAVELLE_BUILD_WIN=$BUILD_WIN WAVELLE_WINEPREFIX=${WINEPREFIX:-$HOME/.wine}
mkdir -p "$WORK/sub"
(cd "$WORK/sub" && "$SOURCE/wavelle" run --module "$FAKE" ../in.ppm rel.ppm >/dev/null 2>&1)
check "wrapper: relative paths" [ -s "$WORK/sub/rel.ppm" ]
"$SOURCE/wavelle" run --module "$FAKE" "$WORK/in.ppm" "$WORK/sub/abs.ppm" >/dev/null 2>&1
check "wrapper: absolute paths" cmp -s "$WORK/sub/abs.ppm" "$WORK/sub/rel.ppm"
# Every argument of the wrapper is a Unix path: c:\... too.
(cd "$WORK/sub" && "$SOURCE/wavelle" run --module "$FAKE" ../in.ppm 'c:\w*.ppm' >/dev/null 2>&1)
check "wrapper: c:\\w*.ppm is that file" cmp -s "$WORK/sub/c:\\w*.ppm" "$WORK/sub/rel.ppm"
"$SOURCE/wavelle" run --module "$FAKE" --format ppm "$WORK/sub/c:\\w*.ppm" --out-dir "$WORK/sub/c:\\o?ut" >/dev/null 2>&1
check "wrapper: a batch of such names" cmp -s "$WORK/sub/c:\\o?ut/c:\\w*.ppm" "$WORK/in.ppm"
"$SOURCE/wavelle" run --amount 500 "$WORK/in.ppm" "$WORK/x.png" >/dev/null 2>&1
check "wrapper: status 1 passes through" [ $? = 1 ]
WAVELLE_FAKE_RESULT=3:-30900 "$SOURCE/wavelle" run --module "$FAKE" "$WORK/in.ppm" "$WORK/x.png" >/dev/null 2>&1
check "wrapper: status 2 passes through" [ $? = 2 ]
# Names that are not valid UTF-8 are the files of those bytes, read and written,
# through the wrapper and handed to the program in a file alike.
cp "$WORK/in.ppm" "$WORK/sub/lat"$'\xe9'".ppm"
"$SOURCE/wavelle" run --module "$FAKE" "$WORK/sub/lat"$'\xe9'".ppm" "$WORK/sub/out"$'\xff'".ppm" >/dev/null 2>"$WORK/stderr"
check "wrapper: names of bytes 0xE9 and 0xFF ($(cat "$WORK/stderr"))" cmp -s "$WORK/sub/out"$'\xff'".ppm" "$WORK/sub/rel.ppm"
printf '%s\0' run --module "$FAKE" "$WORK/sub/lat"$'\xe9'".ppm" "$WORK/sub/file"$'\xe9\xff'".ppm" >"$WORK/sub/args"
host --arguments-from "$WORK/sub/args"
check "--arguments-from: names of such bytes ($err)" cmp -s "$WORK/sub/file"$'\xe9\xff'".ppm" "$WORK/sub/rel.ppm"
check "no name of the wrong bytes" [ -z "$(ls "$WORK/sub" | grep -a $'\xc3')" ]
# A user's own --arguments-from through the wrapper, relative to the caller's directory.
printf '%s\0' run --module "$FAKE" ../in.ppm own-args.ppm >"$WORK/sub/own-args"
(cd "$WORK/sub" && "$SOURCE/wavelle" --arguments-from own-args >/dev/null 2>"$WORK/stderr")
check "wrapper: --arguments-from FILE of the user's ($(cat "$WORK/stderr"))" cmp -s "$WORK/sub/own-args.ppm" "$WORK/sub/rel.ppm"
# A working directory of any length Linux takes: 600 bytes, and 5000 (longer
# than a path the kernel takes at once).
part=$(printf 'd%.0s' $(seq 200))
for length in 600 5000; do
  rm -rf "$WORK/deep"
  # Entered part by part, as a shell can be there.
  (cd "$WORK" && mkdir deep && cd deep && while [ ${#PWD} -lt "$length" ]; do mkdir "$part" && cd "$part" || exit 1; done &&
    cp "$WORK/in.ppm" here.ppm && "$SOURCE/wavelle" run --module "$FAKE" here.ppm there.ppm >/dev/null 2>"$WORK/stderr" &&
    cmp -s there.ppm "$WORK/sub/rel.ppm")
  check "wrapper: a working directory of over $length bytes ($(cat "$WORK/stderr"))" [ $? = 0 ]
done
rm -rf "$WORK/deep"
# The benchmark's options are checked before ImageMagick's minutes of runs.
timeout 120 "$SOURCE/wavelle" bench --runs 0 >"$WORK/stdout" 2>"$WORK/stderr"
status=$?
check "wrapper: bench --runs 0 is refused at once (status $status)" \
  sh -c "[ $status = 1 ] && grep -q -- '--runs must be an integer from 1 to 100' '$WORK/stderr'"
# Standard input, and a fifo whose writer comes late, are read as they are.
"$SOURCE/wavelle" run --module "$FAKE" /dev/stdin "$WORK/sub/stdin.ppm" <"$WORK/in.ppm" >/dev/null 2>&1
check "wrapper: /dev/stdin" cmp -s "$WORK/sub/stdin.ppm" "$WORK/sub/rel.ppm"
mkfifo "$WORK/sub/late"
(sleep 1; cat "$WORK/in.ppm" >"$WORK/sub/late") &
"$SOURCE/wavelle" run --module "$FAKE" "$WORK/sub/late" "$WORK/sub/late.ppm" >/dev/null 2>&1
wait
check "wrapper: a fifo with a late writer" cmp -s "$WORK/sub/late.ppm" "$WORK/sub/rel.ppm"
# A list longer than a Windows command line takes (32767 characters): 600 names of
# some 80 bytes.
mkdir -p "$WORK/list"
for i in $(seq 600); do ln -s "$WORK/in.ppm" "$WORK/list/a-photo-with-a-name-as-long-as-cameras-and-people-give-them-$i.ppm"; done
"$SOURCE/wavelle" run --module "$FAKE" "$WORK"/list/*.ppm --out-dir "$WORK/list-out" >"$WORK/stdout" 2>"$WORK/stderr"
status=$?
check "wrapper: 600 long names: status $status ($(tail -n 2 "$WORK/stderr"))" [ "$status" = 0 ]
check "wrapper: 600 long names: every one written" [ "$(ls "$WORK/list-out" | wc -l)" = 600 ]
# The same list handed to the program itself in a file.
printf '%s\0' run --module "$FAKE" "$WORK"/list/*.ppm --out-dir "$WORK/list-file-out" >"$WORK/arguments"
host --arguments-from "$WORK/arguments"
check "--arguments-from: status $status" [ "$status" = 0 ]
check "--arguments-from: every one written" [ "$(ls "$WORK/list-file-out" | wc -l)" = 600 ]
expect "--arguments-from beside other arguments" 1 "--arguments-from FILE takes the place of every other argument" \
  --arguments-from "$WORK/arguments" run
expect "--arguments-from a missing file" 1 "cannot read $WORK/none" --arguments-from "$WORK/none"
expect "--arguments-from an empty value" 1 "--arguments-from needs a value, not an empty one" --arguments-from ""
# A descriptor the program was not given is named as such, whatever wine holds
# open under its number; nothing is written into it.
expect "OUTPUT /dev/fd/7, not open" 1 "cannot write /dev/fd/7: descriptor 7 is not open" \
  run --module "$FAKE" "$WORK/in.ppm" /dev/fd/7 --format ppm 7>&-
wine "$HOST" run --module "$FAKE" "$WORK/in.ppm" /dev/stdout --format ppm >&- 2>"$WORK/stderr" </dev/null
status=$?
check "OUTPUT /dev/stdout, closed: status $status ($(cat "$WORK/stderr"))" \
  sh -c "[ $status = 1 ] && [ \"\$(cat '$WORK/stderr')\" = 'wavelle: cannot write /dev/stdout: descriptor 1 is not open' ]"
# Times asked for (--timing) that cannot be written fail the run; other lines
# that cannot be written do not.
for timing in --timing ""; do
  wine "$HOST" run $timing --module "$FAKE" "$WORK/in.ppm" "$WORK/timed.ppm" 2>/dev/full >/dev/null </dev/null
  status=$?
  check "run ${timing:-without --timing}, stderr full: status $status" [ "$status" = "$([ -n "$timing" ] && echo 1 || echo 0)" ]
done

# --- The progress bar on a terminal ---------------------------------------------
# The module reports progress from a worker once a row, and a redraw on a console
# under wine takes milliseconds: the bar is drawn beside the run, at most ten
# times a second, and only once the run has lasted a moment. A slow run (one
# worker, bicubic, 12 MP) shows it.
wine "$HOST" bench --write-image "$WORK/photo.ppm" >/dev/null 2>&1
start=$(date +%s%N)
PLUGIN_THREADS=1 script -qec "wine '$HOST' run --timing --style around --interp bicubic --amount 50 '$WORK/photo.ppm' '$WORK/photo-out.ppm'" \
  /dev/null </dev/null >"$WORK/terminal" 2>&1
status=$? seconds=$((($(date +%s%N) - start) / 1000000000 + 1))
# What the terminal showed, the console's cursor codes taken out.
sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$WORK/terminal" | tr '\r' '\n' >"$WORK/terminal.txt"
redraws=$(grep -ac '^filtering \[' "$WORK/terminal.txt")
filter=$(grep -ao 'filter *[0-9.]*' "$WORK/terminal.txt" | grep -o '[0-9][0-9.]*' | head -1)
check "terminal: the run succeeds (status $status)" [ "$status" = 0 ]
check "terminal: $redraws redraws in about $seconds s, at most ten a second" [ "$redraws" -le $((10 * seconds + 1)) ]
shown_when_slow() { [ "$redraws" -ge 1 ] || awk -v f="${filter:-0}" 'BEGIN { exit !(f < 0.5) }'; }
check "terminal: a run of ${filter:-?} s shows the bar" shown_when_slow

checks_done

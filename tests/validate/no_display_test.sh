#!/usr/bin/env bash
# The validator where there is no display: run as wavelle-host.exe under wine, the
# scenarios that show windows are skipped, each named with its reason and counted
# apart in the last line, and the status is 0 since nothing failed; through
# ./wavelle it gets a virtual display of its own, says so, runs every scenario and
# ends that display after it.
#   no_display_test.sh HOST_EXE MODULE SOURCE_DIR BUILD_WIN_DIR
set -u
HOST=$1 MODULE=$2 SOURCE=$3 BUILD=$4
. "$(dirname "$0")/../checks.sh"

# A prefix of its own: a wine server whose first program had no display keeps its
# desktop without one for as long as it runs, which would leave the windows of
# every other test of a shared prefix nowhere to show.
export WINEPREFIX=$WORK/prefix
unset DISPLAY
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$WORK"' EXIT
wineboot -i >/dev/null 2>&1 </dev/null
wineserver -w

last_line() { tail -n 1 "$WORK/out"; }

# --- wavelle-host.exe with no display at all ----------------------------------------
wine "$HOST" validate --quick --module "$MODULE" >"$WORK/crlf" 2>"$WORK/err" </dev/null
status=$?
tr -d '\r' <"$WORK/crlf" >"$WORK/out"
skipped=$(grep -c '^SKIP [a-z/0-9-]*: it shows windows, and there is no display$' "$WORK/out")
check "no display: status $status, want 0" [ "$status" = 0 ]
check "no display: nothing failed" [ "$(grep -c '^FAIL' "$WORK/out")" = 0 ]
for name in order/about-first order/dialog-pass dialog/cannot-open preview/more-output-masks; do
  check "no display: $name is skipped" grep -q "^SKIP $name: " "$WORK/out"
done
check "no display: the scenarios without windows run" [ "$(grep -c '^SKIP host/' "$WORK/out")" = 0 ]
check "no display: the last line counts the $skipped skipped apart [$(last_line)]" \
  grep -Eq "^[0-9]+ scenarios, 0 failed, $skipped skipped: no display to show windows on" <(last_line)
check "no display: every line is a SKIP line or the last" \
  [ "$(grep -vc '^SKIP ' "$WORK/out")" = 1 ]
wineserver -w   # the server without a display ends before the wrapper's run

# --- ./wavelle with no DISPLAY: a virtual display of its own ----------------------------------
WAVELLE_BUILD_WIN=$BUILD WAVELLE_WINEPREFIX=$WINEPREFIX "$SOURCE/wavelle" validate --quick \
  >"$WORK/crlf" 2>"$WORK/err" </dev/null
status=$?
tr -d '\r' <"$WORK/crlf" >"$WORK/out"
check "wrapper: status $status, want 0" [ "$status" = 0 ]
check "wrapper: it says it gives the validator a display" \
  grep -q '^wavelle: no DISPLAY: the validator shows its windows on a virtual display of its own (:[0-9]*)$' "$WORK/err"
check "wrapper: every scenario runs, none fails [$(last_line)]" grep -Eq '^[0-9]+ scenarios, 0 failed$' <(last_line)
check "wrapper: nothing skipped" [ "$(grep -c '^SKIP' "$WORK/out")" = 0 ]
display=$(sed -n 's/.*virtual display of its own (:\([0-9]*\))$/\1/p' "$WORK/err")
check "wrapper: its display has ended" test -n "$display" -a ! -e "/tmp/.X11-unix/X$display"
# The wrapper's wine server stays for the next command; wine's desktop process on
# that display, which would be cut off from it, ended before it did.
desktop_on_display() {
  (ROOT=$SOURCE; . "$SOURCE/scripts/common.sh"
   for pid in $(pgrep -f 'explorer\.exe /desktop'); do
     [ "$(process_environment "$pid" WINEPREFIX)" = "$WORK/prefix" ] &&
       [ "$(process_environment "$pid" DISPLAY)" = ":$display" ] && exit 0
   done
   exit 1)
}
desktop_gone() { ! desktop_on_display; }
check "wrapper: and wine's desktop on it before it" desktop_gone
checks_done

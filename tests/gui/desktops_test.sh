#!/usr/bin/env bash
# The desktops the window tests run on (scripts/common.sh, tests/own_desktop.sh):
# callers that start displays at once each get one of their own; a command on a
# desktop of its own gets a prefix, a server and a display no other has, its exit
# status comes back, and nothing of its desktop is left once it ends, also when
# it is stopped by a signal.
#   desktops_test.sh SOURCE_DIR
set -u
SOURCE=$(cd "$1" && pwd)
. "$SOURCE/tests/checks.sh"
DESKTOP="$SOURCE/tests/own_desktop.sh"

# --- displays started at once ------------------------------------------------------
# Each caller keeps its display until told to end it, so that all are up together.
CALLERS=6
for k in $(seq $CALLERS); do
  (
    ROOT=$SOURCE
    . "$SOURCE/scripts/common.sh"
    mkdir -p "$WORK/caller$k"
    start_display "$WORK/caller$k" || exit 1
    echo "${DISPLAY#:} $XVFB_PID" >"$WORK/caller$k/got"
    until [ -e "$WORK/end" ]; do sleep 0.1; done
    stop_display
  ) 2>"$WORK/caller$k.err" &
done
# FILE has been written, within 30 s.
written() { local end=$((SECONDS + 30)); until [ -s "$1" ]; do [ $SECONDS -ge $end ] && return 1; sleep 0.1; done; }
for k in $(seq $CALLERS); do
  written "$WORK/caller$k/got" || check "caller $k: a display ($(cat "$WORK/caller$k.err"))" false
done
numbers=$(cat "$WORK"/caller*/got 2>/dev/null | cut -d' ' -f1 | sort -u | wc -l)
check "$CALLERS callers at once: $CALLERS displays ($(cat "$WORK"/caller*/got | tr '\n' ' '))" [ "$numbers" = $CALLERS ]
for k in $(seq $CALLERS); do
  [ -s "$WORK/caller$k/got" ] || continue
  read -r n pid <"$WORK/caller$k/got"
  check "caller $k: its own Xvfb serves :$n" \
    sh -c "tr '\\0' ' ' </proc/$pid/cmdline | grep -q '^Xvfb :$n '"
done
touch "$WORK/end"
wait

# --- a command on a desktop of its own -------------------------------------------------
# What the command saw: its prefix, its display, and the process ids of its
# wineserver and its Xvfb.
cat >"$WORK/look.sh" <<'EOF'
out=$2
wine cmd /c exit >/dev/null 2>&1 </dev/null
server="" xvfb=""
for p in /proc/[0-9]*; do
  case $(readlink "$p/exe" 2>/dev/null) in
    */wineserver*) tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && server=${p#/proc/} ;;
    */Xvfb) tr '\0' ' ' <"$p/cmdline" 2>/dev/null | grep -q "^Xvfb $DISPLAY " && xvfb=${p#/proc/} ;;
  esac
done
echo "$WINEPREFIX ${DISPLAY#:} $server $xvfb" >"$out"
[ -n "${3:-}" ] && exec sleep "$3"
exit 7
EOF
# Nothing of that desktop is left. (Its display's number may be another's by now.)
gone() {  # PREFIX SERVER XVFB
  [ ! -e "$1" ] && [ -n "$2" ] && ! kill -0 "$2" 2>/dev/null && [ -n "$3" ] && ! kill -0 "$3" 2>/dev/null
}
"$DESKTOP" bash "$WORK/look.sh" "$SOURCE" "$WORK/one" & one=$!
"$DESKTOP" bash "$WORK/look.sh" "$SOURCE" "$WORK/two" & two=$!
wait $one; status_one=$?
wait $two
read -r prefix_one display_one server_one xvfb_one <"$WORK/one"
read -r prefix_two display_two server_two xvfb_two <"$WORK/two"
check "the command's status comes back ($status_one)" [ "$status_one" = 7 ]
check "two desktops at once: two prefixes" [ "$prefix_one" != "$prefix_two" ]
check "neither is ./wavelle's ($prefix_one)" [ "$prefix_one" != "$SOURCE/build/wineprefix" ]
check "two desktops at once: two displays ($display_one, $display_two)" [ "$display_one" != "$display_two" ]
check "each prefix had a wineserver of its own ($server_one, $server_two)" \
  [ -n "$server_one" -a -n "$server_two" -a "$server_one" != "$server_two" ]
check "nothing is left of the first desktop ($(cat "$WORK/one"))" gone "$prefix_one" "$server_one" "$xvfb_one"
check "nothing is left of the second ($(cat "$WORK/two"))" gone "$prefix_two" "$server_two" "$xvfb_two"

# Stopped by a signal while its command runs: the same.
"$DESKTOP" bash "$WORK/look.sh" "$SOURCE" "$WORK/stopped" 600 & stopped=$!
written "$WORK/stopped"
kill -TERM $stopped
wait $stopped; status=$?
read -r prefix display server xvfb <"$WORK/stopped"
check "stopped by SIGTERM: status $status, want 143" [ "$status" = 143 ]
check "stopped by SIGTERM: nothing is left of its desktop ($(cat "$WORK/stopped"))" gone "$prefix" "$server" "$xvfb"

checks_done

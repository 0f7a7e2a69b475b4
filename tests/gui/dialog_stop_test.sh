#!/usr/bin/env bash
# A stop while the settings dialog is busy with its user: Ctrl+C (SIGINT) ends the
# dialog as Cancel does (status 2, "cancelled by the user"), SIGTERM stops the run
# (status 143); either at once, not after the grace of a program that does not
# come to a stop, and with the existing output untouched. The busy states: the
# range warning up, the button held down in the middle of a drag of the preview,
# a render kept waiting by a slow host. Then Ctrl+C through the wrapper.
#   dialog_stop_test.sh BIN HOST_BIN
set -u
. "$(dirname "$0")/gui.sh" "$1"
HOST_BIN=$2
HOST="$HOST_BIN/wavelle-host.exe"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
TITLE="Wavelle Settings"
export WAVELLE_SERVICE_TRACE="$WORK/trace"
# Large enough that the preview shows a part of it: a drag pans.
convert "$SOURCE/samples/coffee.png" -resize 800x600! "$WORK/in.png"
convert -size 8x8 xc:blue "$WORK/before.png"

centre_of() { gui_centre "$(gui_control "$TITLE" "$1")"; }
message_up() { gui_find --title Wavelle --timeout 500 >/dev/null; }
renders() { gui_traced render; }
# busy STATE: brings the open dialog into STATE and returns while it is there.
busy() {
  local x y
  case $1 in
  warning)  # letters in Amount, then Tab: the range warning
    gui_click $(centre_of $IDC_AMOUNT)
    xdotool key End shift+Home BackSpace; gui_settle
    xdotool type -- abc; gui_settle
    gui_nowait xdotool key Tab
    gui_until 10 message_up ;;
  drag)  # the button held down in the middle of a drag
    read -r x y <<<"$(centre_of $IDC_PREVIEW)"
    xdotool mousemove "$x" "$y" mousedown 1; gui_nowait true
    xdotool mousemove $((x + 20)) $((y + 10)); sleep 0.2
    gui_until 10 [ "$(gui_field "$(gui_control "$TITLE" $IDC_PREVIEW)" captured)" = 1 ] ;;
  render)  # a new Amount while each request of the preview takes 5 s
    gui_click $(centre_of $IDC_AMOUNT)
    local before; before=$(renders)
    gui_nowait xdotool key End BackSpace
    gui_until 20 [ "$(renders)" -gt "$before" ] ;;
  esac
}

# start_through VIA ARGS...: the host itself under wine, or the `wavelle` wrapper
# on this test's prefix and build, with SIGINT taken as a terminal delivers it.
start_through() {
  local via=$1; shift
  if [ "$via" = program ]; then gui_start "$WORK/log" "$HOST" "$@"; return; fi
  GUI_TRACE=$WAVELLE_SERVICE_TRACE
  WAVELLE_BUILD_WIN=$(cd "$HOST_BIN/.." && pwd) WAVELLE_WINEPREFIX=$WINEPREFIX python3 -c '
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execvp(sys.argv[1], sys.argv[1:])' "$SOURCE/wavelle" "$@" >"$WORK/log" 2>&1 </dev/null &
  GUI_PID=$!
}

# how it runs|state|signal|status|the last line
CASES=(
  "program|warning|INT|2|wavelle: cancelled by the user (result -128)"
  "program|drag|INT|2|wavelle: cancelled by the user (result -128)"
  "program|render|INT|2|wavelle: cancelled by the user (result -128)"
  "program|warning|TERM|143|wavelle: stopped by SIGTERM: $WORK/out.png was not written"
  "program|drag|TERM|143|wavelle: stopped by SIGTERM: $WORK/out.png was not written"
  "program|render|TERM|143|wavelle: stopped by SIGTERM: $WORK/out.png was not written"
  "wrapper|warning|INT|2|wavelle: cancelled by the user (result -128)"
  "wrapper|drag|INT|2|wavelle: cancelled by the user (result -128)"
)
for row in "${CASES[@]}"; do
  IFS='|' read -r via state signal status line <<<"$row"
  name="$via, $state, SIG$signal"
  cp "$WORK/before.png" "$WORK/out.png"
  rm -f "$WAVELLE_SERVICE_TRACE"
  start_through "$via" run --dialog --preview-delay 5000 "$WORK/in.png" "$WORK/out.png"
  gui_find --title "$TITLE" >/dev/null || { check "$name: the dialog opened" false; gui_stop; continue; }
  gui_settle
  busy "$state" || { check "$name: the dialog came to the state" false; xdotool mouseup 1; gui_stop; continue; }
  kill -$signal "$GUI_PID"
  gui_probe gone --title "$TITLE" --timeout 3000 >/dev/null; gone=$?
  wait "$GUI_PID"; got=$?; GUI_PID=""
  xdotool mouseup 1
  check "$name: the dialog goes at once" [ $gone = 0 ]
  check "$name: status $status ($got)" [ "$got" = "$status" ]
  check "$name: the line ($(tr -d '\r' <"$WORK/log" | tail -1))" [ "$(tr -d '\r' <"$WORK/log")" = "$line" ]
  check "$name: the existing output is untouched" cmp -s "$WORK/out.png" "$WORK/before.png"
  check "$name: no temporary file is left" not ls "$WORK"/out.png.* 2>/dev/null
done

checks_done

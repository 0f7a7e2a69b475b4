#!/usr/bin/env bash
# The settings dialog's controls under a person's keys and clicks: the Amount field
# shows every value of its range whole; Escape in the open style list leaves the
# style that was in effect before the list opened, in the field, the diagram and
# what OK records; Enter on a focused push button presses that button, also after
# a press on Cancel that slid off it.
#   dialog_input_test.sh BIN HOST_BIN
set -u
. "$(dirname "$0")/gui.sh" "$1"
HOST="$2/wavelle-host.exe"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
TITLE="Wavelle Settings"
OK=1 CANCEL=2 ZOOM_IN=$IDC_ZOOM_IN ZOOM_OUT=$IDC_ZOOM_OUT AMOUNT=$IDC_AMOUNT RIDGES=$IDC_RIDGES LABEL=$IDC_ZOOM_LABEL STYLES=$IDC_STYLE_LIST DIAGRAM=$IDC_DIAGRAM
EM_GETFIRSTVISIBLELINE=0x00CE
export WAVELLE_SERVICE_TRACE="$WORK/trace"

convert "$SOURCE/samples/coffee.png" -resize 300x200! "$WORK/in.png"
# The diagrams of the three styles at Amount 30, Ridges 7.
wine "$GUI_BIN/diagram-drawing.exe" "$WORK" 0 30 7  1 30 7  2 30 7 >"$WORK/drawing.log" 2>&1 ||
  { echo "FAIL: no drawings"; cat "$WORK/drawing.log"; exit 1; }

# --- helpers ---------------------------------------------------------------------
text_now() { [ "$(gui_text "$TITLE" "$1")" = "$2" ]; }               # ID TEXT
property_now() { [ "$(gui_property "$TITLE" "$1" "$2")" = "$3" ]; }  # ID KEY VALUE
text_is() { gui_until 8 text_now "$@"; }
property_is() { gui_until 8 property_now "$@"; }
click_on() { gui_press "$TITLE" "$1"; }
keys_at() { GUI_KEYS_AT=$(gui_centre "$(gui_control "$TITLE" "$1")"); }  # ID: keys typed with the pointer there
open_dialog() {  # NAME STYLE: the dialog of a run writing WORK/NAME.png and recording WORK/NAME.txt
  gui_start "$WORK/$1.log" "$HOST" run --dialog --amount 30 --ridges 7 --style "$2" \
    "$WORK/in.png" "$WORK/$1.png" --record "$WORK/$1.txt"
  gui_find --title "$TITLE" >/dev/null || { echo "FAIL: $1: the dialog did not open"; cat "$WORK/$1.log"; exit 1; }
}
ended() { gui_ended "$TITLE" "$1"; }  # STATUS
still_open() { gui_find --title "$TITLE" --timeout 500 >/dev/null; }
diagram_now() {  # TYPE
  gui_shot "$WORK/shown.png" "$(gui_control "$TITLE" $DIAGRAM)"
  gui_same "$WORK/shown.png" "$WORK/diagram_$1_30_7.bmp"
}
recorded_style() { tr -d '\r' <"$WORK/$1.txt" | sed -n 's/^WvTy //p'; }  # NAME

# --- the Amount field shows every value whole ---------------------------------------
# Typed with the caret at the end: a text wider than the field scrolls its start
# out of sight.
open_dialog amount around
for typed in -100 100 -88 -1; do
  click_on $AMOUNT
  xdotool key End shift+Home BackSpace; gui_settle
  xdotool type --delay 40 -- "$typed"; gui_settle
  text_is $AMOUNT "$typed"
  check "Amount '$typed' shows whole, from its first character" \
    [ "$(gui_send "$TITLE" --id $AMOUNT $EM_GETFIRSTVISIBLELINE 0 0)" = 0 ]
done
keys_at $DIAGRAM
gui_key Escape
check "the field's run cancels" ended 2

# --- Escape in the open style list --------------------------------------------------------
# opened on|keys in the open list (the pointer there)|its name
NAMES=("Around center" "Out from center" "Pond ripples")
TYPES=(around out pond) KEYS=(ArnC OtFr PndR)
ESCAPE_CASES=(
  "0|Down|a step down"
  "1|Down|a step down"
  "2|Up Up|two steps up"
  "1|Home|Home"
)
for row in "${ESCAPE_CASES[@]}"; do
  IFS='|' read -r type keys what <<<"$row"
  name="${NAMES[$type]}, $what in the open list, then Escape"
  open_dialog escape "${TYPES[$type]}"
  click_on $STYLES
  property_is $STYLES focused 1
  keys_at $STYLES
  # shellcheck disable=SC2086  # several keys
  gui_key $keys
  gui_key Escape
  check "$name: the dialog stays open" still_open
  check "$name: the list shows ${NAMES[$type]}" text_is $STYLES "${NAMES[$type]}"
  check "$name: its selection is $type" property_is $STYLES selection "$type"
  check "$name: the diagram is that style's" gui_until 8 diagram_now "$type"
  keys_at $DIAGRAM
  click_on $OK
  check "$name: OK filters" ended 0
  check "$name: and records ${KEYS[$type]}" [ "$(recorded_style escape)" = "${KEYS[$type]}" ]
done

# --- Enter on a focused push button -------------------------------------------------------
# A press on Cancel that slides off before the release: no command.
slide_off_cancel() {
  local px py
  read -r px py <<<"$(gui_centre "$(gui_control "$TITLE" $CANCEL)")"
  xdotool mousemove "$px" "$py" mousedown 1; gui_settle
  xdotool mousemove "$px" $((py + 60)); gui_settle; xdotool mouseup 1; gui_settle
}
tab_to() {  # ID: Tab until the control has the focus (at most twelve)
  local k
  for k in $(seq 12); do
    property_now "$1" focused 1 && return 0
    xdotool key Tab; gui_settle
  done
  property_now "$1" focused 1
}
# before|how "+" gets the focus|label after Enter
ENTER_CASES=(
  "slide off Cancel|tab|200%"
  "slide off Cancel|click|300%"
  "nothing|tab|200%"
  "nothing|click|300%"
)
for row in "${ENTER_CASES[@]}"; do
  IFS='|' read -r before how want <<<"$row"
  name="$before, $how to \"+\", Enter"
  open_dialog enter pond
  keys_at $DIAGRAM
  [ "$before" = "slide off Cancel" ] && slide_off_cancel
  check "$name: the dialog stays open after the slide" still_open
  keys_at $DIAGRAM
  if [ "$how" = tab ]; then
    check "$name: Tab reaches \"+\"" tab_to $ZOOM_IN
  else
    click_on $ZOOM_IN
    check "$name: the click zooms in" text_is $LABEL 200%
    check "$name: and leaves the focus on \"+\"" property_is $ZOOM_IN focused 1
  fi
  keys_at $DIAGRAM
  gui_key Return
  check "$name: the dialog stays open" still_open
  check "$name: Enter zooms in to $want" text_is $LABEL "$want"
  # The default button is OK again once the focus is off the push buttons.
  click_on $RIDGES
  gui_key Return
  check "$name: Enter in a field then presses OK" ended 0
done
checks_done

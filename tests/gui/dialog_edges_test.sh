#!/usr/bin/env bash
# The settings dialog where a press or a key meets a field left with a bad number,
# driven with real input: a press on a slider whose taking of the focus brings up
# the range message was spent on the message, so the slider neither drags nor
# steps once the message is closed, and a click on OK then presses OK; a drag
# whose release the slider never saw ends at the next move with the button up;
# and every way of cancelling (the Cancel button, Escape, Alt+F4, the caption's
# close box) puts the field right silently and ends the run as Cancel does.
#   dialog_edges_test.sh BIN HOST_BIN
set -u
. "$(dirname "$0")/gui.sh" "$1"
HOST_BIN=$2
HOST="$HOST_BIN/wavelle-host.exe"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
TITLE="Wavelle Settings"
OK=1 CANCEL=2 AMOUNT=$IDC_AMOUNT AMOUNT_SLIDER=$IDC_AMOUNT_SLIDER RIDGES=$IDC_RIDGES RIDGES_SLIDER=$IDC_RIDGES_SLIDER DIAGRAM=$IDC_DIAGRAM
WM_MOUSEMOVE=0x0200

convert "$SOURCE/samples/coffee.png" -resize 96x64! "$WORK/in.png"

# --- helpers ---------------------------------------------------------------------
text_now() { [ "$(gui_text "$TITLE" "$1")" = "$2" ]; }          # ID TEXT
property_now() { [ "$(gui_property "$TITLE" "$1" "$2")" = "$3" ]; }  # ID KEY VALUE
text_is() { gui_until 8 text_now "$@"; }
property_is() { gui_until 8 property_now "$@"; }
click_on() { gui_press "$TITLE" "$1"; }
# set_field ID TEXT: the field's text replaced by typing TEXT; returns once it shows.
set_field() {
  click_on "$1"
  xdotool key End shift+Home BackSpace; gui_settle
  xdotool type --delay 40 -- "$2"; gui_settle
  text_is "$1" "$2"
}
message_up() { gui_find --title Wavelle --timeout 500 >/dev/null 2>&1; }
no_message() { ! gui_find --title Wavelle --timeout 1500 >/dev/null 2>&1; }
open_dialog() {  # NAME PROGRAM: the dialog of a run writing WORK/NAME.png
  gui_start "$WORK/$1.log" "$2" run --dialog --amount 10 --ridges 5 "$WORK/in.png" "$WORK/$1.png"
  gui_find --title "$TITLE" >/dev/null || { echo "FAIL: $1: the dialog did not open"; cat "$WORK/$1.log"; exit 1; }
}
ended() { gui_ended "$TITLE" "$1"; }  # STATUS
# Screen places on a slider: the knob's centre at a position, a point of the
# track right of the knob, and the row through the middle.
slider_row() { local s; s=$(gui_control "$TITLE" "$1"); echo $(($(gui_field "$s" y) + $(gui_field "$s" h) / 2)); }
knob_at() {  # SLIDER POSITION MIN MAX
  local s; s=$(gui_control "$TITLE" "$1")
  echo $(($(gui_field "$s" x) + 5 + ($2 - $3) * ($(gui_field "$s" w) - 11) / ($4 - $3)))
}
track_end() { local s; s=$(gui_control "$TITLE" "$1"); echo $(($(gui_field "$s" x) + $(gui_field "$s" w) - 4)); }

# --- a press on a slider that the range message takes ----------------------------------
# typed in Amount|slider pressed|where (knob: on its knob, track: right of it)|the
# knob's position and range|Amount once the message is closed|the slider's field
# from then on
PRESS_CASES=(
  "abc|$RIDGES_SLIDER|knob|5 1 20|10|5"
  "500|$AMOUNT_SLIDER|knob|50 -100 100|100|100"
  "abc|$RIDGES_SLIDER|track|5 1 20|10|5"
)
for row in "${PRESS_CASES[@]}"; do
  IFS='|' read -r typed slider where knob amount after <<<"$row"
  name="'$typed' in Amount, a press on the $where of slider $slider"
  open_dialog press "$HOST"
  set_field $AMOUNT "$typed"
  field=$((slider - 1))
  y=$(slider_row "$slider")
  # shellcheck disable=SC2086  # "POSITION MIN MAX"
  if [ "$where" = knob ]; then x=$(knob_at "$slider" $knob); else x=$(track_end "$slider"); fi
  gui_click "$x" "$y"
  check "$name: the range message comes" gui_until 8 message_up
  GUI_KEYS_AT="$x $y" gui_key Return
  check "$name: the message goes" gui_until 8 not message_up
  check "$name: Amount is put right" text_is $AMOUNT "$amount"
  check "$name: the slider holds no capture" property_is "$slider" captured 0
  check "$name: the press moved nothing" text_is "$field" "$after"
  # The pointer along the slider with no button down moves nothing.
  for dx in 20 40 60 -60; do gui_move $((x + dx)) "$y"; done
  check "$name: nor does the pointer after it" text_is "$field" "$after"
  click_on $OK
  check "$name: a click on OK then presses OK" ended 0
done

# --- a drag whose release the slider never saw --------------------------------------
# A move with no button down (posted: real input always has the button it was
# made with) ends the drag as a release would: the focus goes to the field.
open_dialog lost-release "$HOST"
y=$(slider_row $RIDGES_SLIDER) x=$(knob_at $RIDGES_SLIDER 5 1 20)
xdotool mousemove "$x" "$y" mousedown 1; gui_settle
for dx in 8 16 24 32; do xdotool mousemove $((x + dx)) "$y"; sleep 0.05; done; gui_settle
check "a drag moves Ridges" gui_until 8 not text_now $RIDGES 5
dragged=$(gui_text "$TITLE" $RIDGES)
check "while dragging the focus stays on the slider" property_is $RIDGES_SLIDER focused 1
gui_post "$TITLE" --id $RIDGES_SLIDER $WM_MOUSEMOVE 0 0
check "a move with the button up ends the drag: the focus goes to the field" property_is $RIDGES focused 1
check "and the slider lets the pointer go" property_is $RIDGES_SLIDER captured 0
check "and the knob stays where it was dragged to ($dragged)" text_is $RIDGES "$dragged"
for dx in 48 64 80; do xdotool mousemove $((x + dx)) "$y"; sleep 0.05; done; gui_settle
check "later moves with the button held drag nothing" text_is $RIDGES "$dragged"
xdotool mouseup 1; gui_settle
click_on $OK
check "after the lost release OK presses OK" ended 0

# --- every way of cancelling with a bad number in a field ---------------------------------
# The close box needs a caption: wine draws its own for a program it is told not
# to leave to a window manager.
CAPTIONED="$HOST_BIN/wavelle-host-edges-caption.exe"
cp "$HOST" "$CAPTIONED"
wine reg add 'HKCU\Software\Wine\AppDefaults\wavelle-host-edges-caption.exe\X11 Driver' /v Managed /d N /f \
  >/dev/null 2>&1
trap 'gui_stop; rm -f "$CAPTIONED"; rm -rf "$WORK"' EXIT
close_box() {  # the caption's right-hand button, from the window and client rectangles
  local d x y w cx cy
  d=$(gui_find --title "$TITLE")
  x=$(gui_field "$d" x) y=$(gui_field "$d" y) w=$(gui_field "$d" w)
  cx=$(gui_field "$d" cx) cy=$(gui_field "$d" cy)
  gui_click $((x + w - (cx - x) - 10)) $((y + (cy - y) / 2))
}
# way|typed in Amount
CANCEL_CASES=(
  "the Cancel button|500"
  "Escape|abc"
  "Escape|500"
  "Alt+F4|abc"
  "the close box|abc"
  "the close box|500"
)
for row in "${CANCEL_CASES[@]}"; do
  IFS='|' read -r way typed <<<"$row"
  name="$way with '$typed' in Amount"
  program=$HOST; [ "$way" = "the close box" ] && program=$CAPTIONED
  open_dialog cancel "$program"
  set_field $AMOUNT "$typed"
  keys_at=$(gui_centre "$(gui_control "$TITLE" $DIAGRAM)")
  case $way in
    "the Cancel button") click_on $CANCEL ;;
    Escape) GUI_KEYS_AT=$keys_at gui_key Escape ;;
    Alt+F4) GUI_KEYS_AT=$keys_at gui_key alt+F4 ;;
    "the close box") close_box ;;
  esac
  check "$name: no message" no_message
  message_up && GUI_KEYS_AT=$keys_at gui_key Return  # so that the run can end
  check "$name: the run ends as cancelled (status 2)" ended 2
  check "$name: cancelled by the user" grep -q "cancelled by the user (result -128)" "$WORK/cancel.log"
  check "$name: no output" not test -e "$WORK/cancel.png"
done
checks_done

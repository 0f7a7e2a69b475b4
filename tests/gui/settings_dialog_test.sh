#!/usr/bin/env bash
# The settings dialog of `wavelle run --dialog`, driven with real keys and clicks:
# it opens on the run's parameters; typing takes effect key by key and is corrected
# with the range message when the field is left; the sliders, the style list and
# the diagram keep in step; Alt turns Cancel into Reset; OK filters with the chosen
# values and records them, Cancel and the close command end the run with nothing
# written, and so does Ctrl+C; typing the value a field already has marks the
# preview stale in no way. Then the same dialog as each kind of system wine can
# report.
#   settings_dialog_test.sh BIN HOST_BIN
set -u
. "$(dirname "$0")/gui.sh" "$1"
HOST_BIN=$2
HOST="$HOST_BIN/wavelle-host.exe"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
TITLE="Wavelle Settings"
AMOUNT=$IDC_AMOUNT AMOUNT_SLIDER=$IDC_AMOUNT_SLIDER RIDGES=$IDC_RIDGES RIDGES_SLIDER=$IDC_RIDGES_SLIDER STYLES=$IDC_STYLE_LIST CANCEL=2 OK=1 MINUS=$IDC_ZOOM_OUT PREVIEW=$IDC_PREVIEW
# The host's trace of the preview's requests: a new render shows there.
export WAVELLE_SERVICE_TRACE="$WORK/trace"

convert "$SOURCE/samples/coffee.png" -resize 96x64! "$WORK/in.png"
# The diagrams the cases below look for (type amount ridges).
wine "$GUI_BIN/diagram-drawing.exe" "$WORK" 1 30 7  1 -5 7  1 15 7  1 100 7  1 7 7  1 12 7  1 -12 7 \
  1 -100 7  2 42 3  0 -20 12  0 0 12  0 -20 3  1 55 3  2 25 9  1 31 7  1 31 8 >"$WORK/drawing.log" 2>&1 ||
  { echo "FAIL: no drawings"; cat "$WORK/drawing.log"; exit 1; }

# --- helpers ---------------------------------------------------------------------
# The dialog may be busy a while after an action (the preview renders at each
# change): every look waits for what it expects, within a bound, before it fails.
text_of() { gui_field "$(gui_control "$TITLE" "$1")" text; }
field_of() { gui_field "$(gui_control "$TITLE" "$1")" "$2"; }  # ID KEY
text_now() { [ "$(text_of "$1")" = "$2" ]; }
field_now() { [ "$(field_of "$1" "$2")" = "$3" ]; }
text_is() { gui_until 8 text_now "$@"; }    # ID TEXT
field_is() { gui_until 8 field_now "$@"; }  # ID KEY VALUE
click_on() { gui_click $(gui_centre "$(gui_control "$1" "$2")"); }  # TITLE ID
# set_field ID TEXT: the field's text replaced by typing TEXT, key by key; returns
# once the field shows it.
set_field() {
  click_on "$TITLE" "$1"
  xdotool key End shift+Home BackSpace; gui_settle
  [ -n "$2" ] && { xdotool type --delay 40 -- "$2"; gui_settle; }
  text_is "$1" "$2"
}
tab() { xdotool key Tab; gui_settle; }
diagram_now() {  # TYPE AMOUNT RIDGES
  gui_shot "$WORK/shown.png" "$(gui_control "$TITLE" $IDC_DIAGRAM)"
  gui_same "$WORK/shown.png" "$WORK/diagram_$1_$2_$3.bmp"
}
diagram_is() { gui_until 8 diagram_now "$@"; }
shot_of() { gui_shot "$1" "$(gui_control "$TITLE" "$2")"; }  # FILE ID
looks_like() { shot_of "$WORK/look.png" "$1"; gui_same "$WORK/look.png" "$2"; }  # ID PICTURE
looks_unlike() { shot_of "$WORK/look.png" "$1"; ! gui_same "$WORK/look.png" "$2"; }
# The range message, if one is up: its text (line break as a space).
message_now() {
  local line
  gui_find --title Wavelle --timeout 500 >/dev/null && line=$(gui_control Wavelle 65535) || return 1
  MESSAGE=$(gui_field "$line" text)
  [ -n "$MESSAGE" ]
}
message() { MESSAGE=""; gui_until 10 message_now; printf '%s\n' "$MESSAGE"; }
dismiss() { click_on Wavelle $OK; gui_probe gone --title Wavelle >/dev/null; }
# No message: once the dialog has taken in every key and click so far (a message
# would be up by then), none is there.
no_message() { gui_settle; ! gui_find --title Wavelle --timeout 0 >/dev/null 2>&1; }
still_open() { gui_find --title "$TITLE" --timeout 500 >/dev/null; }
# A press on "+" that slides off the button before the release: no command.
slide_off_plus() {
  local px py
  read -r px py <<<"$(gui_centre "$(gui_control "$TITLE" $IDC_ZOOM_IN)")"
  xdotool mousemove "$px" "$py" mousedown 1; gui_settle
  xdotool mousemove "$px" $((py + 40)); gui_settle; xdotool mouseup 1; gui_settle
}
open_dialog() {  # NAME ARGS...: starts the host, waits for the dialog
  local name=$1; shift
  gui_start "$WORK/$name.log" "$@"
  gui_find --title "$TITLE" >/dev/null || { echo "FAIL: $name: the dialog did not open"; cat "$WORK/$name.log"; exit 1; }
}
ended() {  # NAME STATUS: the host ended with STATUS
  gui_probe gone --title "$TITLE" >/dev/null
  wait "$GUI_PID"; local status=$?; GUI_PID=""
  [ "$status" = "$2" ]
}
AMOUNT_RANGE="An integer between -100 and 100 is required."
RIDGES_RANGE="An integer between 1 and 20 is required."
LAST_GOOD="Last good value inserted."
CLOSEST="Closest value inserted."

# --- opening on the run's parameters, typing, the range message, OK ----------------
open_dialog ok "$HOST" run --dialog --amount 30 --ridges 7 --style out "$WORK/in.png" "$WORK/ok.png" \
  --record "$WORK/recorded.txt"
check "opens on Amount 30" text_is $AMOUNT 30
check "opens on Ridges 7" text_is $RIDGES 7
check "opens on Out from center" field_is $STYLES selection 1
check "the opening diagram" diagram_is 1 30 7
shot_of "$WORK/slider30.png" $AMOUNT_SLIDER

set_field $AMOUNT "-"
check "a lone minus stays as typed" text_is $AMOUNT "-"
check "a lone minus changes nothing" diagram_is 1 30 7
check "a lone minus shows nothing" no_message
xdotool type 5; gui_settle
check "then 5 stores -5 at once" diagram_is 1 -5 7
check "and moves the slider" gui_until 8 looks_unlike $AMOUNT_SLIDER "$WORK/slider30.png"
set_field $AMOUNT 30
check "typing 30 again puts the slider back where it opened" gui_until 8 looks_like $AMOUNT_SLIDER "$WORK/slider30.png"

# field|typed|Amount once typed|message on leaving ("" none)|field after|Amount after
TYPED_CASES=(
  "$AMOUNT|a7|30|$AMOUNT_RANGE $LAST_GOOD|30|30"
  "$AMOUNT|150|15|$AMOUNT_RANGE $CLOSEST|100|100"
  "$AMOUNT| 7|7|| 7|7"
  "$AMOUNT|+7|7||+7|7"
  "$AMOUNT|7 |7|$AMOUNT_RANGE $LAST_GOOD|7|7"
  "$AMOUNT|12345678901234567890|12|$AMOUNT_RANGE $CLOSEST|100|100"
  "$AMOUNT|-12345678901234567890|-12|$AMOUNT_RANGE $CLOSEST|-100|-100"
  "$RIDGES||-100|$RIDGES_RANGE $LAST_GOOD|7|-100"
)
for row in "${TYPED_CASES[@]}"; do
  IFS='|' read -r id typed during said after amount <<<"$row"
  name="'$typed' in $id"
  set_field "$id" "$typed"
  check "$name: the field holds what was typed" text_is "$id" "$typed"
  check "$name: takes effect as typed (Amount $during)" diagram_is 1 "$during" 7
  tab
  if [ -n "$said" ]; then
    shown=$(message)
    check "$name: the message on leaving [$shown]" [ "$shown" = "$said" ]
    dismiss
  else
    check "$name: no message on leaving" no_message
  fi
  check "$name: the field then holds '$after'" text_is "$id" "$after"
  check "$name: Amount is then $amount" diagram_is 1 "$amount" 7
done

# OK with a field that is not a number: its message, the dialog stays open. (Both
# fields wrong at once can only be had below version 4 of the non-NT family: see
# the systems below.)
set_field $AMOUNT "abc"
xdotool key Return; gui_settle
shown=$(message)
check "OK with letters in Amount: [$shown]" [ "$shown" = "$AMOUNT_RANGE $LAST_GOOD" ]
dismiss
check "OK with letters in Amount: the dialog stays" still_open
check "OK with letters in Amount: the last good value is back" text_is $AMOUNT -100

set_field $AMOUNT 42
set_field $RIDGES 3
tab
check "Tab goes on to the style list" field_is $STYLES focused 1
xdotool key Down; gui_settle
check "Down picks Pond ripples" field_is $STYLES selection 2
check "the diagram follows the style" diagram_is 2 42 3
xdotool key Return
check "OK ends the run successfully" ended ok 0
check "OK records the chosen values" [ "$(tr -d '\r' <"$WORK/recorded.txt" | sort | tr '\n' ' ')" = "Amnt 42 NmbR 3 WvTy PndR " ]
wine "$HOST" run --amount 42 --ridges 3 --style pond "$WORK/in.png" "$WORK/plain.png" >/dev/null 2>&1
check "the output after OK is the run without the dialog, byte for byte" cmp -s "$WORK/ok.png" "$WORK/plain.png"

# --- sliders, Alt and Reset, Cancel ---------------------------------------------------
convert -size 8x8 xc:red "$WORK/kept.png"; cp "$WORK/kept.png" "$WORK/kept-before.png"
open_dialog reset "$HOST" run --dialog --amount -20 --ridges 12 --style around "$WORK/in.png" "$WORK/kept.png"
shot_of "$WORK/amount-open.png" $AMOUNT_SLIDER
shot_of "$WORK/ridges-open.png" $RIDGES_SLIDER
check "the opening diagram (around)" diagram_is 0 -20 12

# A click on the track right of the knob: one page (20), a gesture that has ended.
s=$(gui_control "$TITLE" $AMOUNT_SLIDER)
gui_click $(($(gui_field "$s" x) + $(gui_field "$s" w) - 4)) $(($(gui_field "$s" y) + $(gui_field "$s" h) / 2))
check "a slider's settled move writes the field" text_is $AMOUNT 0
check "and stores the value" diagram_is 0 0 12
check "and puts the focus in the field" field_is $AMOUNT focused 1
# A drag of the Ridges knob: while it moves, the field and the diagram follow and
# the focus stays with the slider; when it ends, the focus goes to the field.
s=$(gui_control "$TITLE" $RIDGES_SLIDER)
sx=$(gui_field "$s" x) sw=$(gui_field "$s" w) sy=$(($(gui_field "$s" y) + $(gui_field "$s" h) / 2))
knob=$((sx + 5 + (12 - 1) * (sw - 11) / 19))
xdotool mousemove $knob $sy mousedown 1; gui_settle
for dx in 8 16 24 32 40; do xdotool mousemove $((knob - dx)) $sy; gui_settle; done
gui_until 8 not text_now $RIDGES 12
dragged=$(text_of $RIDGES)
check "while dragging the field follows the knob ($dragged)" [ "$dragged" -lt 12 ] 2>/dev/null
wine "$GUI_BIN/diagram-drawing.exe" "$WORK" 0 0 "$dragged" >/dev/null 2>&1
check "while dragging the diagram follows" diagram_is 0 0 "$dragged"
check "while dragging the focus stays off the field" field_is $RIDGES focused 0
xdotool mouseup 1; gui_settle
check "the drag's end puts the focus in the field" field_is $RIDGES focused 1

set_field $AMOUNT 55
set_field $RIDGES 3
tab
xdotool key Down; gui_settle
check "changed before the reset" diagram_is 1 55 3
cancel=$(gui_control "$TITLE" $CANCEL)
read -r cx cy <<<"$(gui_centre "$cancel")"
xdotool keydown alt; gui_move "$cx" "$cy"; gui_move $((cx + 1)) "$cy"
check "with Alt held Cancel reads Reset" text_is $CANCEL Reset
xdotool click 1; gui_settle
check "Reset keeps the dialog open" still_open
check "Reset: Amount back to -20" text_is $AMOUNT -20
check "Reset: Ridges back to 12" text_is $RIDGES 12
check "Reset: the style back to Around center" field_is $STYLES selection 0
check "Reset: the diagram back" diagram_is 0 -20 12
check "Reset: the Amount slider back" gui_until 8 looks_like $AMOUNT_SLIDER "$WORK/amount-open.png"
check "Reset: the Ridges slider back" gui_until 8 looks_like $RIDGES_SLIDER "$WORK/ridges-open.png"
xdotool keyup alt; gui_move "$cx" $((cy + 1))
check "Alt released: Cancel again" text_is $CANCEL Cancel
xdotool click 1
check "Cancel ends the run with status 2" ended reset 2
check "Cancel: cancelled (result -128)" grep -q "cancelled by the user (result -128)" "$WORK/reset.log"
check "Cancel: the existing output is untouched" cmp -s "$WORK/kept.png" "$WORK/kept-before.png"
check "Cancel: no temporary file is left" not ls "$WORK"/kept.png.* 2>/dev/null

# --- Cancel with letters in a field, and the close command -------------------------------
open_dialog letters "$HOST" run --dialog "$WORK/in.png" "$WORK/letters.png"
set_field $AMOUNT "abc"
click_on "$TITLE" $CANCEL
check "Cancel with letters in a field shows no message" no_message
check "Cancel with letters in a field ends the run" ended letters 2
check "Cancel with letters: no output" not test -e "$WORK/letters.png"

open_dialog close "$HOST" run --dialog "$WORK/in.png" "$WORK/closed.png"
GUI_KEYS_AT="$(gui_centre "$(gui_control "$TITLE" $IDC_DIAGRAM)")"
gui_key alt+F4
check "the close command ends the run with status 2" ended close 2
check "the close command: cancelled (result -128)" grep -q "result -128" "$WORK/close.log"
check "the close command: no output" not test -e "$WORK/closed.png"
GUI_KEYS_AT=""

# --- Ctrl+C: the dialog ends as Cancel does ------------------------------------------------
# SIGINT, as the terminal sends it for Ctrl+C, to the host while the dialog is open.
convert -size 8x8 xc:blue "$WORK/ctrl-c.png"; cp "$WORK/ctrl-c.png" "$WORK/ctrl-c-before.png"
open_dialog ctrl-c "$HOST" run --dialog "$WORK/in.png" "$WORK/ctrl-c.png"
kill -INT "$GUI_PID"
check "Ctrl+C closes the dialog and ends the run with status 2" ended ctrl-c 2
check "Ctrl+C: cancelled by the user (result -128)" \
  [ "$(tr -d '\r' <"$WORK/ctrl-c.log")" = "wavelle: cancelled by the user (result -128)" ]
check "Ctrl+C: the existing output is untouched" cmp -s "$WORK/ctrl-c.png" "$WORK/ctrl-c-before.png"
check "Ctrl+C: no temporary file is left" not ls "$WORK"/ctrl-c.png.* 2>/dev/null

# --- typing the value a field already has ------------------------------------------------
# Keys that leave the field's number as it was: nothing is stored, so no new request
# for pixels to filter, the diagram and the sliders stay, and the focus loss after
# them takes nothing either; a repaint of the preview then only shows what it has
# (the preview is not stale). The last rows change the number: a change is seen.
# field|keys (xdotool names)|text then|Amount Ridges then (the diagram)|a new render
SAME_VALUE_CASES=(
  "$RIDGES|End shift+Home 7|7|30 7|no"
  "$AMOUNT|End shift+Left 0|30|30 7|no"
  "$AMOUNT|Home 0|030|30 7|no"
  "$AMOUNT|Home Delete|30|30 7|no"
  "$AMOUNT|Home plus|+30|30 7|no"
  "$AMOUNT|Home Delete|30|30 7|no"
  "$AMOUNT|Home space|' 30'|30 7|no"
  "$AMOUNT|End shift+Home 3 0|30|30 7|yes"
  "$AMOUNT|End BackSpace 1|31|31 7|yes"
  "$RIDGES|End shift+Home 8|8|31 8|yes"
)
open_dialog same-value "$HOST" run --dialog --amount 30 --ridges 7 --style out "$WORK/in.png" "$WORK/same.png"
check "same value: the opening diagram" diagram_is 1 30 7
shot_of "$WORK/same-amount-slider.png" $AMOUNT_SLIDER
shot_of "$WORK/same-ridges-slider.png" $RIDGES_SLIDER
renders_now() { [ "$(gui_traced render)" "$@" ]; }   # TEST COUNT
shows_now() { [ "$(gui_traced display)" -gt "$1" ]; }
gui_until 20 renders_now -gt 0 || check "same value: the first preview is rendered" false
gui_settle
for row in "${SAME_VALUE_CASES[@]}"; do
  IFS='|' read -r id keys text values rendered <<<"$row"
  text=${text#\'} text=${text%\'}
  name="'$keys' in $id"
  renders=$(gui_traced render)
  click_on "$TITLE" "$id"
  # shellcheck disable=SC2086  # the keys, one word each
  xdotool key --delay 60 $keys; gui_settle
  check "$name: the field shows '$text'" text_is "$id" "$text"
  # shellcheck disable=SC2086  # "AMOUNT RIDGES"
  check "$name: the diagram is that of $values" diagram_is 1 $values
  # The keys have been taken in, with the paints they asked for: a render they
  # brought about has been requested by now.
  gui_settle
  if [ "$rendered" = yes ]; then
    check "$name: the change renders the preview anew" gui_until 10 renders_now -gt "$renders"
  else
    check "$name: no new render" renders_now -eq "$renders"
    check "$name: the Amount slider stays" looks_like $AMOUNT_SLIDER "$WORK/same-amount-slider.png"
    check "$name: the Ridges slider stays" looks_like $RIDGES_SLIDER "$WORK/same-ridges-slider.png"
  fi
  gui_settle
  renders=$(gui_traced render)
  tab
  check "$name: leaving the field shows no message" no_message
  check "$name: leaving the field keeps '$text'" text_is "$id" "$text"
  shown=$(gui_traced display)
  gui_redraw "$TITLE" $PREVIEW
  gui_settle   # the repaint has been made, with all it asked the host for
  check "$name: a repaint shows the preview" gui_until 10 shows_now "$shown"
  check "$name: neither leaving nor the repaint renders" renders_now -eq "$renders"
done
click_on "$TITLE" $OK
check "same value: OK ends the run" ended same-value 0
wine "$HOST" run --amount 31 --ridges 8 --style out "$WORK/in.png" "$WORK/same-plain.png" >/dev/null 2>&1
check "same value: the output is the run with the values typed last" cmp -s "$WORK/same.png" "$WORK/same-plain.png"

# --- each kind of system: the dialog works; the heavy "-" from version 4 on ---------------
VERSIONS=(win7 nt40 win95 win31)
for v in "${VERSIONS[@]}"; do
  copy="$HOST_BIN/wavelle-host-dialog-$v.exe"
  cp "$HOST" "$copy"
  wine reg add "HKCU\\Software\\Wine\\AppDefaults\\wavelle-host-dialog-$v.exe" /v Version /d "$v" /f >/dev/null 2>&1
  open_dialog "$v" "$copy" run --dialog --amount 25 --ridges 9 --style pond "$WORK/in.png" "$WORK/$v.png"
  check "$v: the diagram" diagram_is 2 25 9
  shot_of "$WORK/minus-$v.png" $MINUS
  gui_shot "$WORK/dialog-$v.png" "$(gui_find --title "$TITLE")"
  # A press on "+" that slides off it: below version 4 of the non-NT family the
  # field is not checked while a button is being pressed; elsewhere leaving it is.
  set_field $AMOUNT abc
  slide_off_plus
  if [ "$v" = win31 ]; then
    check "$v: no check while + is pressed" no_message
    check "$v: the letters stay" text_is $AMOUNT abc
    # So both fields can hold letters when OK is pressed: a message for each, in
    # order, and the dialog stays.
    set_field $RIDGES x
    slide_off_plus
    click_on "$TITLE" $OK
    shown=$(message)
    check "$v: OK with both fields wrong, Amount's message first [$shown]" [ "$shown" = "$AMOUNT_RANGE $LAST_GOOD" ]
    dismiss
    shown=$(message)
    check "$v: then Ridges' message [$shown]" [ "$shown" = "$RIDGES_RANGE $LAST_GOOD" ]
    dismiss
    check "$v: the dialog stays" still_open
    check "$v: Amount back" text_is $AMOUNT 25
    check "$v: Ridges back" text_is $RIDGES 9
  else
    shown=$(message)
    check "$v: leaving the field for + checks it [$shown]" [ "$shown" = "$AMOUNT_RANGE $LAST_GOOD" ]
    dismiss
    check "$v: the last good value is back" text_is $AMOUNT 25
  fi
  click_on "$TITLE" $OK
  check "$v: OK filters" ended "$v" 0
  check "$v: the same output" cmp -s "$WORK/$v.png" "$WORK/win7.png"
  rm -f "$copy"
done
check "the heavy minus on NT 4" gui_same "$WORK/minus-nt40.png" "$WORK/minus-win7.png"
check "the heavy minus on the 95 family" gui_same "$WORK/minus-win95.png" "$WORK/minus-win7.png"
check "the system's own minus below version 4" not gui_same "$WORK/minus-win31.png" "$WORK/minus-win7.png"
[ -n "${GUI_SHOTS:-}" ] && cp "$WORK"/dialog-*.png "$WORK"/minus-*.png "$GUI_SHOTS"/
checks_done

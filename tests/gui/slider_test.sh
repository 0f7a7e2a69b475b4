#!/usr/bin/env bash
# The slider in a real dialog (slider-dialog.exe), driven with real input: each
# gesture gives exactly the notifications decided for it, in order, with the right
# ids and positions; the range and position calls clamp and never notify; a drag
# past either end stops there; the drawing stays inside the control and shows
# focus and the disabled state; the class registers again after it was removed.
#   slider_test.sh BIN
set -u
. "$(dirname "$0")/gui.sh" "$1"

TITLE="Slider test"
LOG="$WORK/log"
SET_POS=$((0x8001)) SET_POS_LATER=$((0x8002)) SET_RANGE=$((0x8003)) ENABLE=$((0x8004)) FOCUS=$((0x8005))
A=$IDC_AMOUNT_SLIDER B=$IDC_RIDGES_SLIDER   # A: -100..100 from 10; B: 1..20 from 5

gui_start "$LOG" "$GUI_BIN/slider-dialog.exe" --twice
dialog=$(gui_find --title "$TITLE") || { echo "FAIL: the dialog did not open: $dialog"; cat "$LOG"; exit 1; }
BG=$(gui_probe color 15)   # COLOR_BTNFACE, the dialog's background
BG_HEX=$(printf '#%02X%02X%02X' $BG)
# Keys are typed with the pointer on the dialog's empty bottom-left corner.
GUI_KEYS_AT="$(($(gui_field "$dialog" x) + 8)) $(($(gui_field "$dialog" y) + $(gui_field "$dialog" h) - 8))"
a=$(gui_control "$TITLE" $A) b=$(gui_control "$TITLE" $B)

# --- helpers -------------------------------------------------------------------
seen=0   # notifications of the log already checked
notifications() { grep '^notify ' "$LOG" | tr -d '\r'; }
# expect NAME [LINE...]: exactly these notifications came since the last check.
# The gestures return once the dialog has taken them in (gui_settle), and the
# slider notifies as it takes them: every notification they brought is there.
expect() {
  local name=$1; shift
  local want got
  want=$(printf '%s\n' "$@" | sed '/^$/d')
  gui_settle
  got=$(notifications | tail -n +$((seen + 1)))
  check "$name: got [$(echo $got)], want [$(echo $want)]" [ "$got" = "$want" ]
  seen=$(notifications | wc -l)
}
# The knob's first and last column in the control: row 2 (above the track), the
# columns not of the background, inside the ring kept for the focus rectangle.
knob_columns() {  # LINE
  gui_shot "$WORK/row.png" "$1"
  convert "$WORK/row.png" -crop "x1+0+2" +repage txt:- |
    awk -v bg="$BG_HEX" -v w="$(gui_field "$1" w)" -F'[,: ]+' '/^[0-9]/ {
      for (i = 3; i <= NF; i++) if ($i ~ /^#/) hex = $i
      if (hex != bg && $1 > 0 && $1 < w - 1) { if (first == "") first = $1; last = $1 } }
      END { print first, last }'
}
knob_centre_x() {  # LINE: the knob's centre on the screen
  local cols; cols=$(knob_columns "$1")
  echo $(($(gui_field "$1" x) + (${cols% *} + ${cols#* }) / 2))
}
middle_y() { echo $(($(gui_field "$1" y) + $(gui_field "$1" h) / 2)); }
at() { gui_post "$TITLE" --id "$1" "$2" 0 "$3"; }        # ID MESSAGE LPARAM, to the control
# MESSAGE WPARAM LPARAM, to the dialog: returns once the dialog says it is done.
done_count() { grep -c '^done' "$LOG"; }
do_() {
  local before; before=$(done_count)
  gui_post "$TITLE" "$1" "$2" "$3"
  gui_settle   # a mark posted after the command is taken in after it
  check "the dialog carries out message $1" [ "$(done_count)" -gt "$before" ]
}
range() { do_ $SET_RANGE "$1" $(( ($2 & 0xFFFF) | (($3 & 0xFFFF) << 16) )); }

check "registered once so far" [ "$(grep -c '^registered 0xC' "$LOG")" = 1 ]

# --- keys ------------------------------------------------------------------------
do_ $FOCUS $A 0
a=$(gui_control "$TITLE" $A)
check "the slider takes the focus" [ "$(gui_field "$a" focused)" = 1 ]
# key, the notification it gives from where the row before left A (none: "").
KEY_CASES=(
  "Right|notify $A 11 $kSliderSettled"
  "Left|notify $A 10 $kSliderSettled"
  "Up|notify $A 11 $kSliderSettled"
  "Down|notify $A 10 $kSliderSettled"
  "Prior|notify $A 30 $kSliderSettled"
  "Next|notify $A 10 $kSliderSettled"
  "End|notify $A 100 $kSliderSettled"
  "End|"
  "Right|"
  "Home|notify $A -100 $kSliderSettled"
  "Left|"
  "Next|"
)
for row in "${KEY_CASES[@]}"; do
  gui_key "${row%%|*}"
  expect "key ${row%%|*}" "${row#*|}"
done
# A page is a tenth of the range, at least one: B's range of 19 pages by 1.
do_ $FOCUS $B 0
gui_key Prior Prior Next
expect "page keys on a small range" "notify $B 6 $kSliderSettled" "notify $B 7 $kSliderSettled" "notify $B 6 $kSliderSettled"

# --- the wheel: one unit per notch, for the slider with the focus -------------------
gui_move $(gui_centre "$b")
gui_wheel up 3
expect "wheel up" "notify $B 7 $kSliderSettled" "notify $B 8 $kSliderSettled" "notify $B 9 $kSliderSettled"
gui_wheel down 2
expect "wheel down" "notify $B 8 $kSliderSettled" "notify $B 7 $kSliderSettled"

# --- clicks on the track: one page toward the click ---------------------------------
do_ $SET_POS $A 10
a=$(gui_control "$TITLE" $A)
ax=$(gui_field "$a" x) aw=$(gui_field "$a" w) ay=$(middle_y "$a")
gui_click $((ax + 4)) "$ay"
expect "click left of the knob" "notify $A -10 $kSliderSettled"
a=$(gui_control "$TITLE" $A)
check "a click gives the slider the focus" [ "$(gui_field "$a" focused)" = 1 ]
gui_click $((ax + aw - 4)) "$ay"
gui_click $((ax + aw - 4)) "$ay"
expect "two clicks right of the knob" "notify $A 10 $kSliderSettled" "notify $A 30 $kSliderSettled"
# Just beside the knob the page stops at the position under the pointer.
knob=$(knob_columns "$a")
gui_click $((ax + ${knob#* } + 3)) "$ay"
got=$(notifications | tail -n +$((seen + 1)))
check "a click just right of the knob stops short of a page: $(echo $got)" \
  [ "$(echo "$got" | awk -v id=$A -v code=$kSliderSettled '$1 == "notify" && $2 == id && $3 > 30 && $3 < 50 && $4 == code { ok++ }
                          END { print ok == 1 && NR == 1 }')" = 1 ]
seen=$(notifications | wc -l)
do_ $SET_POS $A 100
gui_click $((ax + aw - 1)) "$ay"
expect "a click beyond the knob at the end" ""
gui_click $((ax + aw - 3)) "$ay"
expect "a click on the knob settles where it is" "notify $A 100 $kSliderSettled"

# --- dragging the knob ------------------------------------------------------------
do_ $SET_POS $B 5
b=$(gui_control "$TITLE" $B)
bx=$(gui_field "$b" x) bw=$(gui_field "$b" w) by=$(middle_y "$b")
start=$(knob_centre_x "$b")
gui_drag "$start" "$by" "$start" "$by"
expect "a drag that ends where it began" "notify $B 5 $kSliderSettled"
gui_drag "$start" "$by" $((start + 60)) "$by"
drags=$(notifications | tail -n +$((seen + 1)))
moves=$(printf '%s\n' "$drags" | grep -c " $kSliderDragged\$")
final=$(printf '%s\n' "$drags" | tail -1)
last_move=$(printf '%s\n' "$drags" | grep " $kSliderDragged\$" | tail -1)
check "drag right: moves were reported ($moves)" [ "$moves" -ge 2 ]
check "drag right: one settling notification, last ($drags)" \
  [ "$(printf '%s\n' "$drags" | grep -c " $kSliderSettled\$")/${final##* }" = 1/$kSliderSettled ]
check "drag right: it settles where the last move was" [ "${final% *}" = "${last_move% *}" ]
check "drag right: each move is a new position, rising" \
  [ "$(printf '%s\n' "$drags" | grep " $kSliderDragged\$" | awk '{print $3}' | sort -n -u | tr '\n' ' ')" = \
    "$(printf '%s\n' "$drags" | grep " $kSliderDragged\$" | awk '{print $3}' | tr '\n' ' ')" ]
seen=$(notifications | wc -l)
b=$(gui_control "$TITLE" $B)
# 19 steps over the track: the knob lands within half a step of the pointer.
drop=$((start + 60)) now=$(knob_centre_x "$b") step=$(((bw - 11) / 19))
check "drag right: the knob is under the pointer (knob $now, pointer $drop)" \
  [ $(( (now - drop) * (now - drop) )) -le $(( (step / 2 + 1) * (step / 2 + 1) )) ]
# The same position set by the dialog draws the same pixels.
gui_shot "$WORK/dragged.png" "$b"
pos=$(echo "${final% *}" | awk '{print $3}')
do_ $SET_POS $B 1; do_ $SET_POS $B "$pos"
gui_shot "$WORK/set.png" "$b"
check "a dragged knob looks as one set to the same place" gui_same "$WORK/dragged.png" "$WORK/set.png"

# Past either end, and far off the control: the knob stops at the end.
for end in "right 400 20" "left -400 1"; do
  set -- $end
  b=$(gui_control "$TITLE" $B)
  from=$(knob_centre_x "$b")
  gui_drag "$from" "$by" $((from + $2)) $((by + 60))
  drags=$(notifications | tail -n +$((seen + 1)))
  check "drag past the $1 end: settles at $3 ($(echo $drags))" \
    [ "$(printf '%s\n' "$drags" | tail -1)" = "notify $B $3 $kSliderSettled" ]
  check "drag past the $1 end: no move beyond the range" \
    [ -z "$(printf '%s\n' "$drags" | awk '$3 < 1 || $3 > 20')" ]
  seen=$(notifications | wc -l)
done

# --- the dialog's own calls: clamped, in order, silent ------------------------------
do_ $FOCUS $A 0
do_ $SET_POS $A 500
gui_key Left
expect "a position above the range is the maximum" "notify $A 99 $kSliderSettled"
range $A 50 -50
gui_key End Home
expect "a reversed range is taken in order and clamps the knob" "notify $A -50 $kSliderSettled"
do_ $SET_POS_LATER $A -3000
gui_key Right
expect "a position below the range is the minimum" "notify $A -49 $kSliderSettled"
range $A 7 7
gui_key Right Left End Home
expect "a range of one value" ""
range $A -100 100

# --- the look ---------------------------------------------------------------------
# Nothing outside the control: a ring of 3 pixels around it is the background.
outside_is_background() {  # IMAGE (with a margin of 3)
  local w h
  w=$(identify -format %w "$1") h=$(identify -format %h "$1")
  convert "$1" -fill "rgb(${BG// /,})" -draw "rectangle 3,3 $((w - 4)),$((h - 4))" -unique-colors txt:- |
    tail -n +2 | wc -l | grep -qx 1
}
a=$(gui_control "$TITLE" $A)
do_ $FOCUS $A 0
gui_shot "$WORK/focused.png" "$a"; gui_shot "$WORK/focused-m.png" "$a" 3
do_ $FOCUS 1 0
gui_shot "$WORK/unfocused.png" "$a"; gui_shot "$WORK/unfocused-m.png" "$a" 3
do_ $ENABLE $A 0
gui_shot "$WORK/disabled.png" "$a"; gui_shot "$WORK/disabled-m.png" "$a" 3
for look in focused unfocused disabled; do
  check "$look: nothing drawn outside the control" outside_is_background "$WORK/$look-m.png"
  [ -n "${GUI_SHOTS:-}" ] && cp "$WORK/$look-m.png" "$GUI_SHOTS/slider-$look.png"
done
check "focus shows" not gui_same "$WORK/focused.png" "$WORK/unfocused.png"
convert "$WORK/focused.png" -shave 1x1 "$WORK/focused-in.png"
convert "$WORK/unfocused.png" -shave 1x1 "$WORK/unfocused-in.png"
check "focus is only the ring around the control" gui_same "$WORK/focused-in.png" "$WORK/unfocused-in.png"
check "the disabled look differs" not gui_same "$WORK/disabled.png" "$WORK/unfocused.png"
# A disabled slider takes no click and no key.
gui_click $((ax + aw - 4)) "$ay"
gui_key End
expect "a disabled slider is silent" ""
do_ $ENABLE $A 1

# --- a second registration in the same process -------------------------------------
gui_post "$TITLE" 0x0111 2 0   # WM_COMMAND IDCANCEL: the first dialog ends
gui_probe gone --title "$TITLE" --timeout 3000 >/dev/null
gui_until 5 grep -q '^closed' "$LOG"
dialog=$(gui_find --title "$TITLE")
check "the second dialog opened" [ -n "$dialog" ]
check "registered again, with the same message" \
  [ "$(grep '^registered' "$LOG" | sort -u | wc -l)/$(grep -c '^registered' "$LOG")" = 1/2 ]
do_ $FOCUS $B 0
gui_key End
expect "the second dialog's slider notifies" "notify $B 20 $kSliderSettled"
gui_post "$TITLE" 0x0111 2 0
gui_until 5 [ "$(grep -c '^closed' "$LOG")" = 2 ]
check "both dialogs closed" [ "$(grep -c '^closed' "$LOG")" = 2 ]
[ "${failed:-0}" = 0 ] || cat "$LOG" >&2
checks_done

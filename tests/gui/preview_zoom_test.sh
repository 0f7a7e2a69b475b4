#!/usr/bin/env bash
# The settings dialog's preview zoomed and dragged with real input: the label,
# the buttons' enabled state and focus at every level from the whole image to
# 1600%; at 200%, 300% and 1600% the pixels on screen are the final run's output
# over the view, each image pixel a block of the zoom's size; at 50% and 33% they
# are the filter's result, with the same Amount, on the image as the host samples
# it (every second or third pixel), over the view; a drag moves the
# view against the pointer by the zoom, keeps its size at the image's edges, shows
# the unfiltered image while the button is down (also when the pointer does not
# move, or comes back) and the filtered one after the release, also when the
# press, the moves and the release come at once; and with the
# system's mouse buttons swapped the press's own button drags the view.
#   preview_zoom_test.sh BIN      (BIN: the Windows build's bin directory)
set -u
. "$(dirname "$0")/gui.sh" "$1"

TITLE="Wavelle Settings"
ZOOM_IN=$IDC_ZOOM_IN ZOOM_OUT=$IDC_ZOOM_OUT PREVIEW=$IDC_PREVIEW LABEL=$IDC_ZOOM_LABEL OK=1
INPUT="$WORK/photo.ppm"
OUTPUT="$WORK/out.ppm"
# A photo of 600 x 400: larger than the preview area both ways, so it pans.
convert "$(dirname "$0")/../../samples/coffee.png" -depth 8 "$INPUT"
COLS=600 ROWS=400

# The system's mouse buttons swapped or not, in the user's registry, where wine
# takes it from when a program first asks (the prefix is the test's own copy).
swap_buttons() {  # 0|1
  wine reg add 'HKCU\Control Panel\Mouse' /v SwapMouseButtons /d "$1" /f >"$WORK/reg.out" 2>&1 </dev/null
}

# The dialog of one run, with the view's model reset to the first view.
open_dialog() {
  gui_start "$WORK/log" "$GUI_BIN/wavelle-host.exe" run --dialog --amount 40 --ridges 6 --style around \
    "$INPUT" "$OUTPUT"
  dialog=$(gui_find --title "$TITLE") || { echo "FAIL: the dialog did not open: $dialog"; cat "$WORK/log"; exit 1; }
  GUI_KEYS_AT="$(($(gui_field "$dialog" x) + 4)) $(($(gui_field "$dialog" y) + $(gui_field "$dialog" h) - 4))"
  preview=$(gui_control "$TITLE" $PREVIEW)
  AW=$(($(gui_field "$preview" w) - 2)) AH=$(($(gui_field "$preview" h) - 2))
  MAX_OUT=$((1 + (ROWS / AH > COLS / AW ? ROWS / AH : COLS / AW)))
  ZIN=1 ZOUT=1; size; place $((COLS / 2)) $((ROWS / 2)) $W $H
}

label() { gui_field "$(gui_control "$TITLE" $LABEL)" text; }
enabled() { gui_field "$(gui_control "$TITLE" "$1")" enabled; }
focused() { gui_field "$(gui_control "$TITLE" "$1")" focused; }
press() {  # ID
  # shellcheck disable=SC2046
  gui_click $(gui_centre "$(gui_control "$TITLE" "$1")")
}

# --- the view, as the preview places it --------------------------------------------
# Zoom state and the view (top, left, bottom, right), from the first view centred
# on the image at 100%.
ZIN=1 ZOUT=1 T=0 L=0 B=0 R=0
place() {  # X Y W H: centred, shifted at the edges, cut to whole blocks
  local x=$1 y=$2 w=$3 h=$4
  T=$((y - h / 2)); [ $T -lt 0 ] && T=0
  L=$((x - w / 2)); [ $L -lt 0 ] && L=0
  B=$((y + h / 2)); [ $B -gt $ROWS ] && B=$ROWS
  R=$((x + w / 2)); [ $R -gt $COLS ] && R=$COLS
  if [ $((B - T)) -lt "$h" ]; then
    if [ $B -lt $ROWS ]; then B=$((T + h)); [ $B -gt $ROWS ] && B=$ROWS
    elif [ $T -gt 0 ]; then T=$((B - h)); [ $T -lt 0 ] && T=0; fi
  fi
  if [ $((R - L)) -lt "$w" ]; then
    if [ $R -lt $COLS ]; then R=$((L + w)); [ $R -gt $COLS ] && R=$COLS
    elif [ $L -gt 0 ]; then L=$((R - w)); [ $L -lt 0 ] && L=0; fi
  fi
  R=$((L + (R - L) / ZOUT * ZOUT)); B=$((T + (B - T) / ZOUT * ZOUT))
}
size() {  # the view size of the current zoom into W H
  if [ $ZIN -gt 1 ]; then W=$((AW / ZIN + 1)) H=$((AH / ZIN + 1))
  else W=$((AW * ZOUT)) H=$((AH * ZOUT)); [ $W -gt $COLS ] && W=$COLS; [ $H -gt $ROWS ] && H=$ROWS; fi
}
recentre() { size; place $(((L + R) / 2)) $(((T + B) / 2)) $W $H; }
zoom_in() { if [ $ZOUT -gt 1 ]; then ZOUT=$((ZOUT - 1)); elif [ $ZIN -lt 16 ]; then ZIN=$((ZIN + 1)); fi; recentre; }
zoom_out() { if [ $ZIN -gt 1 ]; then ZIN=$((ZIN - 1)); elif [ $ZOUT -lt $MAX_OUT ]; then ZOUT=$((ZOUT + 1)); fi; recentre; }
percent() { echo "$((ZIN * 100 / ZOUT))%"; }

# --- the screen ----------------------------------------------------------------------
# The preview area (inside the control's frame), once the dialog has done all it
# was asked and its picture has stopped changing.
n=0
settled_shot() {  # FILE
  gui_still "$1" "x=$(($(gui_field "$preview" x) + 1)) y=$(($(gui_field "$preview" y) + 1)) w=$AW h=$AH"
}
# IMAGE over the current view at the current magnification, as the area shows it.
over_view() {  # IMAGE FILE
  convert "$1" -crop "$((R - L))x$((B - T))+$L+$T" +repage -scale "$((ZIN * 100))%" \
    -crop "${AW}x${AH}+0+0" +repage "$2"
}
# Records the preview as shown now with the view it should show; checked against
# the final run's output once OK has written it.
SHOTS=()
record() {  # NAME
  n=$((n + 1))
  settled_shot "$WORK/shot$n.png" || { check "$1: the preview settles" false; return; }
  SHOTS+=("$1|$WORK/shot$n.png|$ZIN|$ZOUT|$T|$L|$B|$R")
}
# The image as the host delivers it at a reduction of Z: the pixel of every Z-th
# row and column, from the first on.
sampled() {  # IN OUT Z
  python3 - "$@" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
cols, rows, z = int(m.group(1)), int(m.group(2)), int(sys.argv[3])
pixels = data[m.end():]
out = bytearray()
for r in range(0, rows, z):
    row = pixels[3 * cols * r:3 * cols * (r + 1)]
    for c in range(0, cols, z):
        out += row[3 * c:3 * c + 3]
open(sys.argv[2], "wb").write(b"P6\n%d %d\n255\n" % ((cols + z - 1) // z, (rows + z - 1) // z) + out)
PY
}
# A reduced view: the engine's result on the sampled image, which "Around center"
# turns by the same angles as the whole image (the same Amount); the view's first
# row and column are those of the samples.
check_reduced() {  # NAME FILE ZOUT TOP LEFT
  local name=$1 file=$2 zout=$3 t=$4 l=$5
  sampled "$INPUT" "$WORK/sampled$zout.ppm" "$zout"
  wine "$GUI_BIN/wavelle-host.exe" run --amount 40 --ridges 6 --style around \
    "$WORK/sampled$zout.ppm" "$WORK/reduced$zout.ppm" >/dev/null 2>&1
  convert "$WORK/reduced$zout.ppm" -crop "${AW}x${AH}+$((l / zout))+$((t / zout))" +repage "$WORK/want.png"
  check "$name: the preview shows the filter's result on the sampled image over the view" \
    gui_same "$file" "$WORK/want.png"
  convert "$WORK/sampled$zout.ppm" -crop "${AW}x${AH}+$((l / zout))+$((t / zout))" +repage "$WORK/unfiltered.png"
  check "$name: and not the sampled image itself" not gui_same "$file" "$WORK/unfiltered.png"
}
# OK, then every recorded view against the final run's output.
finish_run() {
  local s name file z zout t l b r
  press $OK
  gui_until 60 test -s "$OUTPUT" || check "OK writes the output" false
  gui_until 20 not kill -0 "$GUI_PID" 2>/dev/null
  for s in "${SHOTS[@]}"; do
    IFS='|' read -r name file z zout t l b r <<<"$s"
    [ -n "${GUI_SHOTS:-}" ] && cp "$file" "$GUI_SHOTS/preview-$(basename "$file")"
    if [ "$zout" -gt 1 ]; then
      check_reduced "$name" "$file" "$zout" "$t" "$l"
      continue
    fi
    convert "$OUTPUT" -crop "$((r - l))x$((b - t))+$l+$t" +repage -scale "$((z * 100))%" \
      -crop "${AW}x${AH}+0+0" +repage "$WORK/want.png"
    check "$name: the preview shows the final output over the view" gui_same "$file" "$WORK/want.png"
  done
  SHOTS=()
  rm -f "$OUTPUT"
}

# --- labels, buttons and focus at every level ----------------------------------------
open_dialog
check "the label starts at 100%" [ "$(label)" = 100% ]
record "100%"
press $ZOOM_IN; zoom_in; record "200%"
press $ZOOM_IN; zoom_in; record "300%"
for z in $(seq 4 16); do
  press $ZOOM_IN; zoom_in
  check "\"+\" to $(percent)" [ "$(label)" = "$(percent)" ]
done
record "1600%"
check "at 1600% \"+\" is disabled" [ "$(enabled $ZOOM_IN)" = 0 ]
check "at 1600% the focus is on \"-\"" [ "$(focused $ZOOM_OUT)" = 1 ]
press $ZOOM_OUT; zoom_out
check "\"-\" from 1600% shows 1500%" [ "$(label)" = 1500% ]
check "\"-\" from 1600% enables \"+\"" [ "$(enabled $ZOOM_IN)" = 1 ]
for z in $(seq 14 -1 1); do press $ZOOM_OUT; zoom_out; done
check "back at 100%" [ "$(label)" = 100% ]
while [ $ZOUT -lt $MAX_OUT ]; do
  press $ZOOM_OUT; zoom_out
  check "\"-\" to $(percent)" [ "$(label)" = "$(percent)" ]
  case $(percent) in 50% | 33%) record "$(percent)" ;; esac
done
check "at the whole image \"-\" is disabled" [ "$(enabled $ZOOM_OUT)" = 0 ]
check "at the whole image the focus is on \"+\"" [ "$(focused $ZOOM_IN)" = 1 ]
for z in $(seq $((MAX_OUT - 1)) -1 2); do press $ZOOM_IN; zoom_in; done
press $ZOOM_IN; zoom_in
press $ZOOM_IN; zoom_in
check "up again to 200%" [ "$(label)" = 200% ]
record "200% again"

# --- drags ---------------------------------------------------------------------------------
zoom_to() {  # PERCENT: "+" or "-" until the label shows it
  local k
  for k in $(seq 30); do
    [ "$(percent)" = "$1" ] && break
    if [ $((ZIN * 100 / ZOUT)) -lt "${1%\%}" ]; then press $ZOOM_IN; zoom_in; else press $ZOOM_OUT; zoom_out; fi
  done
  check "zoomed to $1" [ "$(label)" = "$1" ]
}
# A drag from the preview's centre through PATH, pointer offsets "DX,DY ..." from
# there (none: a press that does not move), in steps of at most 8 pixels. While
# the button is still down the preview shows the unfiltered image over the view
# the drag has placed; after the release the pointer goes back to the start, which
# moves nothing more once the drag has ended; the view follows the last offset.
drag() {  # NAME BUTTON PATH
  local name=$1 button=$2 c x0 y0 point
  c=$(gui_centre "$preview"); x0=${c% *} y0=${c#* }
  GUI_X=$x0 GUI_Y=$y0
  xdotool mousemove "$GUI_X" "$GUI_Y" mousedown "$button"; gui_settle
  for point in $3; do gui_walk $((x0 + ${point%,*})) $((y0 + ${point#*,})); done
  place $(((L + R) / 2 - (GUI_X - x0) * ZOUT / ZIN)) $(((T + B) / 2 - (GUI_Y - y0) * ZOUT / ZIN)) $((R - L)) $((B - T))
  if [ $ZOUT = 1 ]; then
    settled_shot "$WORK/held.png" || check "$name: the preview settles with the button down" false
    over_view "$INPUT" "$WORK/unfiltered.png"
    check "$name: with the button down the preview shows the unfiltered image over the view" \
      gui_same "$WORK/held.png" "$WORK/unfiltered.png"
    [ -n "${GUI_SHOTS:-}" ] && cp "$WORK/held.png" "$GUI_SHOTS/preview-drag-$((n + 1))-held.png"
  fi
  xdotool mouseup "$button"; gui_settle
  xdotool mousemove "$x0" "$y0"; gui_settle
}
# Drags with the ordinary buttons: name | zoom | path. The model view never leaves
# the image and keeps its size, so the corners check the view at the edges.
DRAGS=(
  "200%, a press that does not move|200%|"
  "200%, a press that moves away and comes back|200%|12,0 12,9 0,0"
  "200%, dragged 10 pixels right (5 image pixels)|200%|10,0"
  "100%, dragged past the image's top left corner|100%|300,200"
  "100%, dragged past the image's bottom right corner|100%|-300,-200"
)
for row in "${DRAGS[@]}"; do
  IFS='|' read -r name level path <<<"$row"
  zoom_to "$level"
  drag "$name" 1 "$path"
  record "$name"
done
zoom_to 50%
settled_shot "$WORK/before.png"
drag "50%, dragged 10 pixels right" 1 "10,0"
settled_shot "$WORK/after.png"
# 20 image pixels are 10 screen pixels at 50%: the picture moved with the pointer.
convert "$WORK/before.png" -crop "$((AW - 10))x$AH+0+0" +repage "$WORK/b1.png"
convert "$WORK/after.png" -crop "$((AW - 10))x$AH+10+0" +repage "$WORK/a1.png"
check "50%: a drag of 10 pixels moves the picture 10 pixels (20 image pixels)" gui_same "$WORK/b1.png" "$WORK/a1.png"
finish_run

# Quick drags: press, the pointer's path and release reach the program together,
# before it has taken in the press; the view follows the whole movement all the
# same, from the press to the release.
quick_drag() {  # NAME PATH
  local c x0 y0 point moves=()
  c=$(gui_centre "$preview"); x0=${c% *} y0=${c#* }
  for point in $2; do moves+=(mousemove $((x0 + ${point%,*})) $((y0 + ${point#*,}))); done
  xdotool mousemove "$x0" "$y0" mousedown 1 "${moves[@]}" mouseup 1; gui_settle
  place $(((L + R) / 2 - ${point%,*} * ZOUT / ZIN)) $(((T + B) / 2 - ${point#*,} * ZOUT / ZIN)) $((R - L)) $((B - T))
  xdotool mousemove "$x0" "$y0"; gui_settle
}
# name | zoom | path
QUICK_DRAGS=(
  "200%, a quick drag 20 pixels left and 14 up|200%|-20,-14"
  "100%, a quick drag through three points|100%|9,4 30,-6 41,-17"
  "50%, a quick drag 15 pixels right|50%|15,0"
)
# Each from the first view, in a run of its own.
for row in "${QUICK_DRAGS[@]}"; do
  IFS='|' read -r name level path <<<"$row"
  open_dialog
  zoom_to "$level"
  quick_drag "$name" "$path"
  record "$name"
  finish_run
done

# --- swapped mouse buttons ------------------------------------------------------------------
# The system says the buttons are swapped, but wine still sends the left-hand
# button's presses as the primary ones: the drag follows the button that made it.
swap_buttons 1
open_dialog
zoom_to 200%
drag "swapped buttons, 200%, dragged 10 pixels right" 1 "10,0"
record "swapped buttons, 200%, dragged 10 pixels right"
drag "swapped buttons, 200%, a press that does not move" 1 ""
record "swapped buttons, 200%, a press that does not move"
finish_run
checks_done

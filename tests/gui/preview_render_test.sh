#!/usr/bin/env bash
# A magnified render that gives way to the user, with real input: against a slow
# host (every request for pixels to filter waits a second) a key press during the
# render is handled at once and a click on "+" zooms at once, where the render
# would otherwise hold them for seconds; meanwhile the preview never shows part of
# a row of tiles; and the timer then renders the view to the end, equal to the
# final run's output over it.
#   preview_render_test.sh BIN      (BIN: the Windows build's bin directory)
set -u
. "$(dirname "$0")/gui.sh" "$1"

TITLE="Wavelle Settings"
ZOOM_IN=$IDC_ZOOM_IN ZOOM_OUT=$IDC_ZOOM_OUT PREVIEW=$IDC_PREVIEW LABEL=$IDC_ZOOM_LABEL OK=1
INPUT="$WORK/photo.ppm"
OUTPUT="$WORK/out.ppm"
convert "$(dirname "$0")/../../samples/coffee.png" -depth 8 "$INPUT"
COLS=600 ROWS=400
# The filter changes 8 rows: tiles of 8 x 8, one row of them in any magnified view,
# a second each.
RECT_TOP=196 RECT_BOTTOM=204

export WAVELLE_SERVICE_TRACE="$WORK/trace"
gui_start "$WORK/log" "$GUI_BIN/wavelle-host.exe" run --dialog --amount 40 --ridges 6 --style around \
  --rect $RECT_TOP,0,$RECT_BOTTOM,$COLS --preview-delay 1000 "$INPUT" "$OUTPUT"
dialog=$(gui_find --title "$TITLE") || { echo "FAIL: the dialog did not open: $dialog"; cat "$WORK/log"; exit 1; }
preview=$(gui_control "$TITLE" $PREVIEW)
AW=$(($(gui_field "$preview" w) - 2)) AH=$(($(gui_field "$preview" h) - 2))
AREA="x=$(($(gui_field "$preview" x) + 1)) y=$(($(gui_field "$preview" y) + 1)) w=$AW h=$AH"
GUI_KEYS_AT=$(gui_centre "$(gui_control "$TITLE" $LABEL)")

label() { gui_field "$(gui_control "$TITLE" $LABEL)" text; }
focused() { gui_field "$(gui_control "$TITLE" "$1")" focused; }
press() {  # ID
  # shellcheck disable=SC2046
  gui_click $(gui_centre "$(gui_control "$TITLE" "$1")")
}
# The preview once the dialog has done everything, a render to its end included.
settled() { gui_still "$1" "$AREA"; }  # FILE
# A render is under way: the host has been asked for pixels to filter since the
# count RENDERS was taken, and holds each request for a second. (Only the trace is
# read meanwhile: a control's text waits for the render to look at its queue.)
renders_since() { [ "$(gui_traced render)" -gt "$1" ]; }  # RENDERS
rendering() { gui_until 20 renders_since "$1"; }
# The view at magnification Z around the filter rectangle's centre (the view the
# first update places, kept by every zoom step here), from IMAGE into FILE.
view_of() {  # IMAGE Z FILE
  local z=$2 w=$((AW / $2 + 1)) h=$((AH / $2 + 1))
  local x=$((COLS / 2)) y=$(((RECT_TOP + RECT_BOTTOM) / 2))
  local l=$((x - w / 2)) t=$((y - h / 2))
  convert "$1" -crop "${w}x${h}+$l+$t" +repage -scale "$((z * 100))%" -crop "${AW}x${AH}+0+0" +repage "$3"
}

settled "$WORK/start.png" || check "the first preview settles" false
# 200% comes at once from the shown image; 300% is a full render of 5 tiles.
press $ZOOM_IN
settled "$WORK/200.png" || check "200% settles" false
renders=$(gui_traced render)
gui_nowait press $ZOOM_IN
rendering "$renders" || check "300% renders" false
gui_nowait gui_key Tab
# Held to the render's end, the key would wait 4 seconds or more.
focus_moved() { [ "$(focused $ZOOM_OUT)" = 1 ]; }
check "a key pressed during the render is handled at once (Tab moved the focus on)" gui_until 2 focus_moved
# Shown while the render waits for the timer: never a part of the row of tiles.
gui_shot "$WORK/stopped.png" "$AREA"
view_of "$INPUT" 3 "$WORK/unfiltered300.png"
check "the stopped render shows no part of its row of tiles" gui_same "$WORK/stopped.png" "$WORK/unfiltered300.png"
settled "$WORK/300.png" || check "the timer resumes the render to its end" false

# A click on "+" during the render: the zoom happens at once. 400% comes at once
# from the shown 300%; back to 300% is a full render, and "+" is clicked in it.
press $ZOOM_IN
renders=$(gui_traced render)
gui_nowait press $ZOOM_OUT
rendering "$renders" || check "back at 300% a full render" false
gui_nowait press $ZOOM_IN
at400() { [ "$(label)" = 400% ]; }
check "\"+\" clicked during the render zooms at once" gui_until 2 at400
settled "$WORK/400.png" || check "400% settles" false

press $OK
gui_until 60 test -s "$OUTPUT" || check "OK writes the output" false
gui_until 20 not kill -0 "$GUI_PID" 2>/dev/null
view_of "$OUTPUT" 3 "$WORK/want300.png"
view_of "$OUTPUT" 4 "$WORK/want400.png"
check "300%: the resumed render is the final output over the view" gui_same "$WORK/300.png" "$WORK/want300.png"
check "400%: the render after the zoom is the final output over the view" gui_same "$WORK/400.png" "$WORK/want400.png"
checks_done

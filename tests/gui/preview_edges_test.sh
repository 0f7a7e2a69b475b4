#!/usr/bin/env bash
# The preview at the edges of its use, with real input and read from the screen:
# a press on OK, Cancel, "+" or "-" during a slow magnified render that slides
# off the button before the release (no command) lets the render resume, to the
# final run's output over the view; a drag during such a render moves the view
# by the whole movement of the pointer; reduced views put each filtered pixel where
# the image pixel it shows lies, whatever the view's and the filter rectangle's
# places; an image smaller than the area opens inside its own frame only.
#   preview_edges_test.sh BIN HOST_BIN
set -u
. "$(dirname "$0")/gui.sh" "$1"
HOST="$2/wavelle-host.exe"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
TITLE="Wavelle Settings"
OK=1 CANCEL=2 ZOOM_IN=$IDC_ZOOM_IN ZOOM_OUT=$IDC_ZOOM_OUT AMOUNT=$IDC_AMOUNT PREVIEW=$IDC_PREVIEW LABEL=$IDC_ZOOM_LABEL
export WAVELLE_SERVICE_TRACE="$WORK/trace"
read -r FR FG FB <<<"$(gui_probe color 15)"   # the face colour

# --- helpers ---------------------------------------------------------------------
click_on() { gui_press "$TITLE" "$1"; }
label_is() { [ "$(gui_text "$TITLE" $LABEL)" = "$1" ]; }
open_dialog() {  # NAME ARGS...: AW, AH the area's size, AREA a probe-like line of it
  local name=$1; shift
  rm -f "$WAVELLE_SERVICE_TRACE"
  gui_start "$WORK/$name.log" "$HOST" run --dialog "$@"
  gui_find --title "$TITLE" >/dev/null || { echo "FAIL: $name: the dialog did not open"; cat "$WORK/$name.log"; exit 1; }
  PREVIEW_LINE=$(gui_control "$TITLE" $PREVIEW)
  PW=$(gui_field "$PREVIEW_LINE" w) PH=$(gui_field "$PREVIEW_LINE" h)
  AW=$((PW - 2)) AH=$((PH - 2))
  AREA="x=$(($(gui_field "$PREVIEW_LINE" x) + 1)) y=$(($(gui_field "$PREVIEW_LINE" y) + 1)) w=$AW h=$AH"
}
ended() { gui_ended "$TITLE" "$1"; }  # STATUS
renders() { gui_traced render; }
renders_above() { [ "$(renders)" -gt "$1" ]; }
# The display has been called since the last request for pixels to filter.
shown_after_last_render() {
  tr -d '\r' <"$WAVELLE_SERVICE_TRACE" | awk '
    $1 == "advance" { split($5, o, ","); if (o[3] > o[1] && o[4] > o[2]) shown = 0 }
    $1 == "display" { shown = 1 }
    END { exit !shown }'
}
pixel() { convert "$1" -crop "1x1+$2+$3" +repage -depth 8 -format '%[fx:round(255*r)] %[fx:round(255*g)] %[fx:round(255*b)]' info:; }
is_colour() { [ "$(pixel "$1" "$2" "$3")" = "$4" ]; }  # FILE X Y "R G B"

# --- a press slid off a button during a slow magnified render --------------------
# Eight rows of 600 filtered, in tiles of 8 x 8 that the host takes two seconds
# each to deliver: a magnified render is a row of tiles of some seconds.
convert "$SOURCE/samples/coffee.png" -depth 8 "$WORK/photo.ppm"
COLS=600 RECT_TOP=196 RECT_BOTTOM=204
open_dialog slide --amount 40 --ridges 6 --style around --rect $RECT_TOP,0,$RECT_BOTTOM,$COLS \
  --preview-delay 2000 "$WORK/photo.ppm" "$WORK/slide.ppm"
gui_until 20 renders_above 0 || check "the first preview renders" false
# To 400%: 200% at once from the shown image, 300% a full render, 400% at once.
for step in 200 300 400; do
  click_on $ZOOM_IN
  gui_until 10 label_is "$step%" || check "the zoom reaches $step%" false
done
TILES=$(((AW / 4 + 1 + 7) / 8))   # across the view at 400%
digit=5
for button in $OK $CANCEL $ZOOM_IN $ZOOM_OUT; do
  name="a press on button $button slid off it during the render"
  digit=$((digit + 1))
  # Where to press, found before the render begins: a wine program started on a
  # busy machine may take longer than a tile.
  read -r bx by <<<"$(gui_centre "$(gui_control "$TITLE" "$button")")"
  before=$(renders)
  # A digit typed over Amount: the render of it begins with its first tile's request.
  click_on $AMOUNT
  # Not waited for: the program takes in what follows only once its render ends.
  xdotool key End shift+Home; xdotool type $digit
  check "$name: the new Amount renders" gui_until 10 renders_above "$before"
  sleep 0.4   # inside the first tile's two seconds
  # The render stops after its first tile for the press: every later request
  # for pixels to filter is the resumed render's.
  pressed=$(renders)
  xdotool mousemove "$bx" "$by" mousedown 1; gui_settle
  xdotool mousemove "$bx" $((by + 60)); gui_settle
  xdotool mouseup 1; gui_settle
  # Read with a bound: the resumed render may hold the dialog's thread in a tile.
  check "$name: no command (the dialog stays at 400%)" gui_until 10 label_is 400%
  check "$name: the render resumes" gui_until 10 renders_above "$pressed"
done
# The last resumed render to its end: two seconds a tile.
gui_until 30 renders_above $((pressed + TILES - 1)) || check "the resumed render reaches its last tile" false
gui_until 10 shown_after_last_render || check "the resumed render is shown" false
gui_settled "$WORK/resumed.png" "$AREA" || check "the resumed render settles" false
click_on $OK
check "OK ends the run" ended 0
# The view at 400% around the filter rectangle's centre, from the output.
w=$((AW / 4 + 1)) h=$((AH / 4 + 1))
l=$((COLS / 2 - w / 2)) t=$(((RECT_TOP + RECT_BOTTOM) / 2 - h / 2))
convert "$WORK/slide.ppm" -crop "${w}x${h}+$l+$t" +repage -scale 400% -crop "${AW}x${AH}+0+0" +repage \
  "$WORK/want400.png"
convert "$WORK/photo.ppm" -crop "${w}x${h}+$l+$t" +repage -scale 400% -crop "${AW}x${AH}+0+0" +repage \
  "$WORK/unfiltered400.png"
check "the resumed render is the final run's output over the view" gui_same "$WORK/resumed.png" "$WORK/want400.png"
check "which is not the unfiltered picture" not gui_same "$WORK/resumed.png" "$WORK/unfiltered400.png"

# --- a drag during a slow magnified render --------------------------------------------
# The press stops the render; the pointer goes on moving while the program is
# still in the render's tile and is released before the drag can look: the view
# follows the whole movement all the same. The rows of the view above the filter
# rectangle show the image itself, whether the render after the release has come
# so far or not.
open_dialog drag --amount 40 --ridges 6 --style around --rect $RECT_TOP,0,$RECT_BOTTOM,$COLS \
  --preview-delay 2000 "$WORK/photo.ppm" "$WORK/drag.ppm"
gui_until 20 renders_above 0 || check "the drag's first preview renders" false
for step in 200 300; do
  click_on $ZOOM_IN
  gui_until 10 label_is "$step%" || check "the drag's zoom reaches $step%" false
done
read -r px py <<<"$(gui_centre "$PREVIEW_LINE")"
before=$(renders)
# A digit typed over Amount, not waited for: its render begins with its first
# tile's request.
click_on $AMOUNT
xdotool key End shift+Home; xdotool type 5
check "the drag's new Amount renders" gui_until 10 renders_above "$before"
sleep 0.4   # inside the first tile's two seconds
xdotool mousemove "$px" "$py" mousedown 1 mousemove $((px - 12)) $((py + 3)) mousemove $((px - 27)) $((py + 6)) \
  mouseup 1
# 27 screen pixels left at 300% are 9 image pixels right; the 6 down, 2 up.
w=$((AW / 3 + 1)) h=$((AH / 3 + 1))
l=$((COLS / 2 - w / 2 + 9)) t=$(((RECT_TOP + RECT_BOTTOM) / 2 - h / 2 - 2))
strip=$(((RECT_TOP - t) * 3))   # screen rows above the filter rectangle
convert "$WORK/photo.ppm" -crop "${w}x${h}+$l+$t" +repage -scale 300% -crop "${AW}x${strip}+0+0" +repage \
  "$WORK/dragged_top.png"
AREA_TOP="${AREA% h=*} h=$strip"
top_shows_view() { gui_shot "$WORK/drag_top.png" "$AREA_TOP"; gui_same "$WORK/drag_top.png" "$WORK/dragged_top.png"; }
check "a drag during the render moves the view by the whole movement" gui_until 20 top_shows_view
click_on $CANCEL
check "the drag's run is cancelled" ended 2

# --- reduced views: each filtered pixel at the place of its image pixel --------------------
# A picture whose colours name their coordinates (red and green the low bytes of
# column and row, blue their high parts), filtered by nothing (Amount 0, nearest
# pixels) inside a rectangle that starts between the samples of the views: every
# drawn pixel must be the image pixel at the view's start plus z times its place.
convert -size 600x500 xc: -depth 8 -channel R -fx "mod(i,256)/255" -channel G -fx "mod(j,256)/255" \
  -channel B -fx "(16*floor(i/256)+floor(j/256))/255" +channel "$WORK/coded.png"
sampled_view() {  # SHOT Z: the drawn area against the picture sampled from its first pixel
  local r g b x0 y0 z=$2
  convert "$1" -crop "${AW}x${AH}+1+1" +repage -alpha off "$WORK/drawn.png"
  read -r r g b <<<"$(pixel "$WORK/drawn.png" 0 0)"
  x0=$((r + 256 * (b / 16))) y0=$((g + 256 * (b % 16)))
  convert -size "${AW}x${AH}" xc: -depth 8 -channel R -fx "mod($x0+$z*i,256)/255" \
    -channel G -fx "mod($y0+$z*j,256)/255" -channel B -fx "(16*floor(($x0+$z*i)/256)+floor(($y0+$z*j)/256))/255" \
    +channel "$WORK/sampled.png"
  gui_same "$WORK/drawn.png" "$WORK/sampled.png"
}
open_dialog coded --amount 0 --interp nearest --rect 150,252,250,352 "$WORK/coded.png" "$WORK/coded_out.png"
gui_until 20 renders_above 0 || check "the coded picture's first preview renders" false
for zoom in 50:2 33:3; do
  before=$(renders)
  click_on $ZOOM_OUT
  gui_until 10 label_is "${zoom%:*}%" || check "the zoom reaches ${zoom%:*}%" false
  gui_until 10 renders_above "$before" || check "${zoom%:*}% renders" false
  gui_settled "$WORK/coded${zoom%:*}.png" "$PREVIEW_LINE" || check "${zoom%:*}% settles" false
  check "at ${zoom%:*}% every filtered pixel is at its image pixel's place" \
    sampled_view "$WORK/coded${zoom%:*}.png" "${zoom#*:}"
done
click_on $OK
check "the coded picture's run ends" ended 0

# --- an image smaller than the area: its own frame only ------------------------------------
convert "$SOURCE/samples/coffee.png" -resize 40x30! "$WORK/small.png"
open_dialog small "$WORK/small.png" "$WORK/small_out.png"
gui_until 20 renders_above 0 || check "the small image's preview renders" false
gui_settled "$WORK/small_shot.png" "$PREVIEW_LINE" || check "the small image's preview settles" false
DX=$(((AW - 40) / 2)) DY=$(((AH - 30) / 2))
# The area's frame runs along the control's edge: nothing of it is left.
for at in "0 $((PH / 2))" "$((PW / 2)) 0" "$((PW - 1)) $((PH / 2))" "$((PW / 2)) $((PH - 1))" "0 0"; do
  check "no frame of the area at $at" is_colour "$WORK/small_shot.png" $at "$FR $FG $FB"
done
check "the image's own frame is there" is_colour "$WORK/small_shot.png" "$DX" $((DY + 15)) "0 0 0"
click_on $OK
check "the small image's run ends" ended 0
checks_done

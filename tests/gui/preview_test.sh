#!/usr/bin/env bash
# The settings dialog's preview through the real host, read from the screen: at
# 100% it is the final run's output over the same rectangle, pixel for pixel; a
# change of Amount, Ridges or style repaints it with the new result; a small image
# is centred in a frame that encloses exactly the drawn image; a selection blends
# the result as the final run does; a view wholly outside the filter rectangle
# shows the image unfiltered and renders nothing; an image's transparency reaches
# the display; a poorer host gets its three-line notice on the face colour inside a frame as
# large as the area, and OK still filters; the host's cancel ends the dialog.
#   preview_test.sh BIN HOST_BIN
set -u
. "$(dirname "$0")/gui.sh" "$1"
HOST="$2/wavelle-host.exe"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
TITLE="Wavelle Settings"
OK=1 AMOUNT=$IDC_AMOUNT RIDGES=$IDC_RIDGES STYLES=$IDC_STYLE_LIST PREVIEW=$IDC_PREVIEW

# A picture larger than the preview area, a small one, a selection of its left
# half, and the picture with its right half transparent.
convert "$SOURCE/samples/coffee.png" -crop 300x200+150+100 +repage "$WORK/rgb.png"
convert "$WORK/rgb.png" -colorspace Gray -type Grayscale "$WORK/gray.png"
convert "$SOURCE/samples/coffee.png" -resize 40x30! "$WORK/small.png"
convert -size 300x200 xc:black -fill white -draw "rectangle 0,0,149,199" -type Grayscale "$WORK/half.png"
convert "$WORK/rgb.png" \( -size 300x200 xc:white -fill black -draw "rectangle 150,0,299,199" \) \
  -alpha off -compose CopyOpacity -composite "PNG32:$WORK/rgba.png"
read -r FR FG FB <<<"$(gui_probe color 15)"   # the face colour
FACE="rgb($FR,$FG,$FB)"

# --- helpers ---------------------------------------------------------------------
click_on() { gui_click $(gui_centre "$(gui_control "$TITLE" "$1")"); }
set_field() {  # ID TEXT: typed over the field's text, then Tab
  click_on "$1"
  xdotool key End shift+Home BackSpace; gui_settle
  xdotool type --delay 40 -- "$2"; gui_settle
  xdotool key Tab; gui_settle
}
open_dialog() {  # NAME ARGS...: the host with the dialog; PW, PH: the control's size
  local name=$1; shift
  gui_start "$WORK/$name.log" "$HOST" run --dialog "$@"
  gui_find --title "$TITLE" >/dev/null || { echo "FAIL: $name: the dialog did not open"; cat "$WORK/$name.log"; exit 1; }
  local line; line=$(gui_control "$TITLE" $PREVIEW)
  PW=$(gui_field "$line" w) PH=$(gui_field "$line" h)
  AW=$((PW - 2)) AH=$((PH - 2))
}
ended() {  # STATUS: the dialog closed and the host ended with STATUS
  gui_probe gone --title "$TITLE" >/dev/null
  wait "$GUI_PID"; local status=$?; GUI_PID=""
  [ "$status" = "$1" ]
}
ok_and_end() { click_on $OK; ended 0; }
# The preview control once the dialog has done all it was asked (a render to its
# end) and its picture has stopped changing.
settled() { gui_still "$1" "$(gui_control "$TITLE" $PREVIEW)"; }  # FILE
crop() { convert "$1" -crop "$3x$4+$5+$6" +repage -alpha off "$2"; }  # IN OUT W H X Y
pixel() { convert "$1" -crop "1x1+$2+$3" +repage -depth 8 -format '%[fx:round(255*r)] %[fx:round(255*g)] %[fx:round(255*b)]' info:; }
is_colour() { [ "$(pixel "$1" "$2" "$3")" = "$4" ]; }  # FILE X Y "R G B"
# The view of an image of C x R pixels at 100%: centred on it, shifted inside.
view_of() {  # C R: sets VL VT (its left and top)
  local c=$1 r=$2 x=$(($1 / 2)) y=$(($2 / 2)) left top right bottom
  left=$((x - AW / 2)); [ $left -lt 0 ] && left=0
  top=$((y - AH / 2)); [ $top -lt 0 ] && top=0
  right=$((x + AW / 2)); [ $right -gt $c ] && right=$c
  bottom=$((y + AH / 2)); [ $bottom -gt $r ] && bottom=$r
  if [ $((right - left)) -lt $AW ] && [ $right -ge $c ] && [ $left -gt 0 ]; then left=$((right - AW)); [ $left -lt 0 ] && left=0; fi
  if [ $((bottom - top)) -lt $AH ] && [ $bottom -ge $r ] && [ $top -gt 0 ]; then top=$((bottom - AH)); [ $top -lt 0 ] && top=0; fi
  VL=$left VT=$top
}
# The drawn image (inside the frame) against the same rectangle of a file.
preview_is() {  # SHOT FILE
  crop "$1" "$WORK/drawn.png" $AW $AH 1 1
  crop "$2" "$WORK/expected.png" $AW $AH $VL $VT
  gui_same "$WORK/drawn.png" "$WORK/expected.png"
}
# Pixels of the band of rows [TOP, TOP + H) of the area that are not the face colour.
ink_in_band() {  # SHOT TOP H
  convert "$1" -crop "${AW}x$3+1+$2" +repage -alpha off "$WORK/band.png"
  convert -size "${AW}x$3" "xc:$FACE" "$WORK/face.png"
  compare -metric AE "$WORK/band.png" "$WORK/face.png" null: 2>&1
}
black_frame_of_area() {  # SHOT: the frame is the control's edge, the inside face-coloured
  is_colour "$1" 0 0 "0 0 0" && is_colour "$1" $((PW - 1)) $((PH - 1)) "0 0 0" &&
    is_colour "$1" $((PW / 2)) 0 "0 0 0" && is_colour "$1" 0 $((PH / 2)) "0 0 0" &&
    is_colour "$1" 2 2 "$FR $FG $FB" && is_colour "$1" $((PW - 3)) $((PH - 3)) "$FR $FG $FB"
}

# --- 100%: the final run's output over the view -------------------------------------
open_dialog rgb "$WORK/rgb.png" "$WORK/out.png"
check "the first preview settles" settled "$WORK/first.png"
ok_and_end
check "OK wrote the output" [ -f "$WORK/out.png" ]
view_of 300 200
check "at 100% the preview is the final run's output over the view" preview_is "$WORK/first.png" "$WORK/out.png"
check "the preview is filtered, not the input" not preview_is "$WORK/first.png" "$WORK/rgb.png"

open_dialog gray "$WORK/gray.png" "$WORK/gray_out.png"
settled "$WORK/gray_shot.png"
ok_and_end
check "a gray image's preview is the final run's output" preview_is "$WORK/gray_shot.png" "$WORK/gray_out.png"

# --- a change repaints with the new result ----------------------------------------------
open_dialog changes "$WORK/rgb.png" "$WORK/changed.png"
settled "$WORK/before.png"
set_field $AMOUNT 40
check "a new Amount settles" settled "$WORK/amount.png"
check "a new Amount repaints" not gui_same "$WORK/before.png" "$WORK/amount.png"
set_field $RIDGES 12
settled "$WORK/ridges.png"
check "new Ridges repaint" not gui_same "$WORK/amount.png" "$WORK/ridges.png"
click_on $STYLES; xdotool key Home Return; gui_settle
settled "$WORK/style.png"
check "a new style repaints" not gui_same "$WORK/ridges.png" "$WORK/style.png"
ok_and_end
check "after the changes the preview is the final run with them" preview_is "$WORK/style.png" "$WORK/changed.png"

# --- a small image, centred in its frame --------------------------------------------------
open_dialog small "$WORK/small.png" "$WORK/small_out.png"
settled "$WORK/small_shot.png"
ok_and_end
DX=$(((AW - 40) / 2)) DY=$(((AH - 30) / 2))
crop "$WORK/small_shot.png" "$WORK/small_drawn.png" 40 30 $((DX + 1)) $((DY + 1))
crop "$WORK/small_out.png" "$WORK/small_expected.png" 40 30 0 0
check "a small image is drawn whole at the centre" gui_same "$WORK/small_drawn.png" "$WORK/small_expected.png"
for at in "$DX $DY" "$((DX + 41)) $((DY + 31))" "$((DX + 20)) $DY" "$DX $((DY + 15))" "$((DX + 41)) $((DY + 15))" \
  "$((DX + 20)) $((DY + 31))"; do
  check "the frame passes through $at" is_colour "$WORK/small_shot.png" $at "0 0 0"
done
for at in "$((DX - 1)) $((DY + 15))" "$((DX + 42)) $((DY + 15))" "$((DX + 20)) $((DY - 1))" \
  "$((DX + 20)) $((DY + 32))" "1 1"; do
  check "outside the frame at $at is the face colour" is_colour "$WORK/small_shot.png" $at "$FR $FG $FB"
done

# --- a half-selected image ---------------------------------------------------------------
open_dialog selection --selection "$WORK/half.png" "$WORK/rgb.png" "$WORK/selected.png"
settled "$WORK/selected_shot.png"
ok_and_end
view_of 300 200
check "through a selection the preview is the final run's output" preview_is "$WORK/selected_shot.png" "$WORK/selected.png"
SPLIT=$((150 - VL))   # the first unselected column in the view
crop "$WORK/selected_shot.png" "$WORK/unselected_drawn.png" $((AW - SPLIT)) $AH $((SPLIT + 1)) 1
crop "$WORK/rgb.png" "$WORK/unselected_input.png" $((AW - SPLIT)) $AH 150 $VT
check "the unselected half shows the input" gui_same "$WORK/unselected_drawn.png" "$WORK/unselected_input.png"

# --- transparency reaches the display -------------------------------------------------------
open_dialog rgba "$WORK/rgba.png" "$WORK/rgba_out.png"
settled "$WORK/rgba_shot.png"
ok_and_end
view_of 300 200
C0=$(((150 - VL + 7) / 8 * 8))   # a checker column inside the transparent half, in the area
light="255 255 255" dark="204 204 204"
check "transparent pixels show the light square" is_colour "$WORK/rgba_shot.png" $((C0 + 1 + 2)) $((1 + 2)) \
  "$([ $(((C0 / 8) % 2)) = 0 ] && echo "$light" || echo "$dark")"
check "and the dark one a square below" is_colour "$WORK/rgba_shot.png" $((C0 + 1 + 2)) $((1 + 10)) \
  "$([ $(((C0 / 8) % 2)) = 0 ] && echo "$dark" || echo "$light")"
# The ridges move the edge of the transparency too: away from it the output is opaque.
OPAQUE=$((150 - VL - 24))
check "the output is opaque left of the edge" [ "$(convert "$WORK/rgba_out.png" -crop "${OPAQUE}x$AH+$VL+$VT" +repage \
  -alpha extract -format '%[fx:minima.r]' info:)" = 1 ]
crop "$WORK/rgba_shot.png" "$WORK/opaque_drawn.png" $OPAQUE $AH 1 1
crop "$WORK/rgba_out.png" "$WORK/opaque_expected.png" $OPAQUE $AH $VL $VT
check "the opaque part is the final run's output" gui_same "$WORK/opaque_drawn.png" "$WORK/opaque_expected.png"

# --- a view wholly outside the filter rectangle --------------------------------------------
# Only rows 20 to 39 and columns 20 to 59 are filtered. The first view, placed on
# them, is rendered; dragged 80 pixels so that it lies wholly outside them, it
# shows the unfiltered image, renders nothing and is not left stale (a repaint
# requests nothing); dragged back, it is rendered again.
export WAVELLE_SERVICE_TRACE="$WORK/outside.trace"
RT=20 RL=20 RB=40 RR=60
# The view of the preview's last request for the unfiltered proxy (at 100% its
# input rectangle is the view): sets VT VL VB VR.
last_view() {
  IFS=', ' read -r VT VL VB VR <<<"$(tr -d '\r' <"$WAVELLE_SERVICE_TRACE" |
    awk '$1 == "advance" { split($5, o, ","); if (o[3] <= o[1] || o[4] <= o[2]) v = $3 } END { print v }')"
}
renders_now() { [ "$(gui_traced render)" = "$1" ]; }
advances_now() { [ "$(gui_traced advance)" = "$1" ]; }
shows_now() { [ "$(gui_traced display)" -gt "$1" ]; }
# name|drag (pixels to the right)|the view meets the filter rectangle
OUTSIDE_CASES=(
  "the first view|0|yes"
  "dragged 80 pixels left|-80|no"
  "dragged back|80|yes"
)
open_dialog outside --rect $RT,$RL,$RB,$RR "$WORK/rgb.png" "$WORK/outside_out.png"
gui_until 20 test -s "$WAVELLE_SERVICE_TRACE"
MEETING=()
n=0 renders=0   # the renders before the row's view
for row in "${OUTSIDE_CASES[@]}"; do
  IFS='|' read -r name dx meets <<<"$row"
  n=$((n + 1))
  if [ "$dx" != 0 ]; then
    read -r px py <<<"$(gui_centre "$(gui_control "$TITLE" $PREVIEW)")"
    gui_drag "$px" "$py" $((px + dx)) "$py"
  fi
  settled "$WORK/outside$n.png" || check "$name: the preview settles" false
  last_view
  outside=no
  [ "$VR" -le $RL ] || [ "$VL" -ge $RR ] || [ "$VB" -le $RT ] || [ "$VT" -ge $RB ] && outside=yes
  check "$name: the view ($VT,$VL,$VB,$VR) meets the filter rectangle: $meets" [ "$outside" != "$meets" ]
  if [ "$meets" = yes ]; then
    check "$name: is rendered" not renders_now "$renders"
    MEETING+=("$name|$WORK/outside$n.png|$VL|$VT")
    renders=$(gui_traced render)
    continue
  fi
  check "$name: nothing is rendered" renders_now "$renders"
  check "$name: the preview shows the image unfiltered" preview_is "$WORK/outside$n.png" "$WORK/rgb.png"
  advances=$(gui_traced advance) shown=$(gui_traced display)
  gui_redraw "$TITLE" $PREVIEW
  gui_settle   # the repaint has been made, with all it asked the host for
  check "$name: a repaint shows the preview" gui_until 10 shows_now "$shown"
  check "$name: and asks the host for nothing (the preview is not stale)" advances_now "$advances"
  settled "$WORK/outside_repainted.png"
  check "$name: the repaint shows the same" gui_same "$WORK/outside$n.png" "$WORK/outside_repainted.png"
  renders=$(gui_traced render)
done
ok_and_end
for m in "${MEETING[@]}"; do
  IFS='|' read -r name file VL VT <<<"$m"
  check "$name: the preview is the final run's output over the view" preview_is "$file" "$WORK/outside_out.png"
  check "$name: which the filter changed there" not preview_is "$file" "$WORK/rgb.png"
done
unset WAVELLE_SERVICE_TRACE

# --- the notices of a poorer host -------------------------------------------------------------
notice() {  # NAME OPTIONS...: the notice's shot in $WORK/NAME.png; OK still filters
  local name=$1; shift
  open_dialog "$name" "$@" "$WORK/rgb.png" "$WORK/${name}_out.png"
  settled "$WORK/$name.png"
  ok_and_end
  check "$name: a black frame as large as the area, the face colour inside" black_frame_of_area "$WORK/$name.png"
  local band=$((AH / 6)) h=$((PH - 12)) k
  for k in 1 2 3; do
    local centre=$((k * h / 4))
    check "$name: line $k is drawn" [ "$(ink_in_band "$WORK/$name.png" $((centre - 1)) $band)" -gt 0 ]
  done
  check "$name: OK still filters the image" gui_same "$WORK/${name}_out.png" "$WORK/out.png"
}
notice no_display --no-display-proc
notice no_advance --no-advance-state
notice memory_limit --memory-limit 500000
notice host_memory --advance-state-fails -108
notice host_failure --advance-state-fails -1
check "memory full and a short limit show one notice" gui_same "$WORK/memory_limit.png" "$WORK/host_memory.png"
for a in no_display no_advance memory_limit host_failure; do
  for b in no_display no_advance memory_limit host_failure; do
    [ "$a" \< "$b" ] && check "the notices of $a and $b differ" not gui_same "$WORK/$a.png" "$WORK/$b.png"
  done
done

# A failure at a later request: the first view is shown, the next change turns it off.
open_dialog later_failure --advance-state-fails -1@3 "$WORK/rgb.png" "$WORK/later_out.png"
settled "$WORK/later_first.png"
check "before the failing request the preview shows the image" not black_frame_of_area "$WORK/later_first.png"
set_field $AMOUNT 30
settled "$WORK/later_notice.png"
check "the failing request leaves the failure notice" gui_same "$WORK/later_notice.png" "$WORK/host_failure.png"
ok_and_end

# --- the host's cancel ends the dialog --------------------------------------------------------
gui_start "$WORK/cancel_first.log" "$HOST" run --dialog --advance-state-fails -128 "$WORK/rgb.png" "$WORK/cancelled.png"
check "a cancel at the first request ends the dialog with exit 2" ended 2
check "and writes nothing" [ ! -e "$WORK/cancelled.png" ]
open_dialog cancel_later --advance-state-fails -128@3 "$WORK/rgb.png" "$WORK/cancelled.png"
settled "$WORK/cancel_first.png"
set_field $AMOUNT 30
check "a cancel at a later request ends the dialog with exit 2" ended 2
check "nothing is written after the later cancel" [ ! -e "$WORK/cancelled.png" ]
check "the host says it was cancelled" grep -q "cancelled" "$WORK/cancel_later.log"

# PREVIEW_SHOTS=DIR keeps the screenshots, to be looked at.
[ -n "${PREVIEW_SHOTS:-}" ] && cp "$WORK"/*.png "$PREVIEW_SHOTS"/
checks_done

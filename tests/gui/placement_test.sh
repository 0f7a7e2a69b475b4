#!/usr/bin/env bash
# CentreDialog and GetDlgItemRect in slider-dialog.exe: a dialog is centred on a
# visible owner, kept wholly on the screen when the owner is near an edge, centred
# on the work area without an owner; a control's rectangle is in the dialog's
# client coordinates.
#   placement_test.sh BIN
set -u
. "$(dirname "$0")/gui.sh" "$1"
TITLE="Slider test"
read -r _ _ _ _ work_l work_t work_r work_b < <(gui_probe screen)

# name, owner rectangle (none: no owner), where the dialog must be.
CASES=(
  "no owner||centred on the work area"
  "owner in the middle|300,200,400,300|centred on the owner"
  "owner at the bottom right|900,700,120,60|inside the work area"
  "owner at the top left|-50,-40,80,60|inside the work area"
)
for row in "${CASES[@]}"; do
  IFS='|' read -r name owner want <<<"$row"
  args=(); [ -n "$owner" ] && args=(--owner "$owner")
  gui_start "$WORK/log" "$GUI_BIN/slider-dialog.exe" "${args[@]}"
  if ! dialog=$(gui_find --title "$TITLE"); then
    check "$name: the dialog opened ($dialog)" false; gui_stop; continue
  fi
  x=$(gui_field "$dialog" x) y=$(gui_field "$dialog" y) w=$(gui_field "$dialog" w) h=$(gui_field "$dialog" h)
  case $want in
    "centred on the work area")
      dx=$((2 * x + w - work_l - work_r)) dy=$((2 * y + h - work_t - work_b))
      check "$name: $want (off by $dx/2, $dy/2)" [ $((dx * dx + dy * dy)) -le 8 ] ;;
    "centred on the owner")
      IFS=, read -r ox oy ow oh <<<"$owner"
      dx=$((2 * x + w - 2 * ox - ow)) dy=$((2 * y + h - 2 * oy - oh))
      check "$name: $want (off by $dx/2, $dy/2)" [ $((dx * dx + dy * dy)) -le 8 ] ;;
    "inside the work area")
      check "$name: $want ($x,$y ${w}x$h)" \
        [ $x -ge $work_l -a $y -ge $work_t -a $((x + w)) -le $work_r -a $((y + h)) -le $work_b ] ;;
  esac
  if [ -z "$owner" ]; then
    # GetDlgItemRect: the control's screen rectangle less the client area's origin.
    for id in $IDC_AMOUNT_SLIDER $IDC_RIDGES_SLIDER; do
      c=$(gui_control "$TITLE" $id)
      l=$(($(gui_field "$c" x) - $(gui_field "$dialog" cx))) t=$(($(gui_field "$c" y) - $(gui_field "$dialog" cy)))
      want_rect="rect $id $l $t $((l + $(gui_field "$c" w))) $((t + $(gui_field "$c" h)))"
      check "GetDlgItemRect $id: $want_rect" grep -qx "$want_rect" <(tr -d '\r' <"$WORK/log")
    done
  fi
  gui_post "$TITLE" 0x0111 2 0
  gui_until 10 not kill -0 "$GUI_PID" 2>/dev/null
  gui_stop
done
checks_done

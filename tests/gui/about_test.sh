#!/usr/bin/env bash
# `wavelle about` on the real module: the About box shows dialog 102's five lines,
# centred on the screen's work area (the command has no owner window), and each
# gesture a person tries closes it, after which the command exits 0.
#   about_test.sh BIN
set -u
. "$(dirname "$0")/gui.sh" "$1"
HOST="$GUI_BIN/wavelle-host.exe" MODULE="$GUI_BIN/Wavelle.dll"
SC_CLOSE=$((0xF060)) WM_SYSCOMMAND=$((0x0112))
LINES="Wavelle|(C) 2026 The Wavelle developers|3.0.4|A zippy plug-in filter|for that cool pond effect."
read -r _ _ _ _ work_l work_t work_r work_b < <(gui_probe screen)

# gesture: how the row closes the box; the box's line from the probe is in $box.
close_by() {
  case $1 in
    click) gui_click $(gui_centre "$box") ;;
    right-click) gui_click $(gui_centre "$box") 3 ;;
    Return|Escape|space) GUI_KEYS_AT=$(gui_centre "$box"); gui_key "$1" ;;
    close) gui_probe post --class '#32770' --title '' $WM_SYSCOMMAND $SC_CLOSE 0 ;;
  esac
}

first=1
for gesture in click right-click Return Escape space close; do
  gui_start "$WORK/log" "$HOST" about --module "$MODULE"
  if ! box=$(gui_find --class '#32770' --title ''); then
    check "$gesture: the About box opened ($box)" false
    gui_stop; continue
  fi
  if [ $first = 1 ]; then
    first=0
    texts=$(gui_probe controls --class '#32770' --title '' | sed 's/.* text=//' | paste -sd'|')
    check "the box shows its five lines in order ($texts)" [ "$texts" = "$LINES" ]
    x=$(gui_field "$box" x) y=$(gui_field "$box" y) w=$(gui_field "$box" w) h=$(gui_field "$box" h)
    dx=$((2 * x + w - work_l - work_r)) dy=$((2 * y + h - work_t - work_b))
    check "the box is centred on the work area (off by $dx/2, $dy/2)" [ $((dx * dx + dy * dy)) -le 8 ]
    gui_shot "$WORK/about.png" "$box"
    [ -n "${GUI_SHOTS:-}" ] && cp "$WORK/about.png" "$GUI_SHOTS/about.png"
  fi
  close_by "$gesture"
  check "$gesture closes the box" gui_probe gone --class '#32770' --title '' --timeout 5000
  if gui_until 10 not kill -0 "$GUI_PID" 2>/dev/null; then
    wait "$GUI_PID"; status=$?
    GUI_PID=""
  else
    status="still running"; gui_stop
  fi
  check "$gesture: wavelle about exits 0 ($status: $(tr -d '\r' <"$WORK/log"))" [ "$status" = 0 ]
done
checks_done

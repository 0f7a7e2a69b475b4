#!/usr/bin/env bash
# The settings dialog's style diagram, read from the screen, against a drawing made
# independently (diagram-drawing.exe): each style at Amount 0, 1, -1, 100, -100 and
# Ridges 1, 6, 7, 11, 20, the values typed into the dialog's fields with real keys.
#   style_diagram_test.sh BIN HOST_BIN
set -u
. "$(dirname "$0")/gui.sh" "$1"
HOST="$2/wavelle-host.exe"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
TITLE="Wavelle Settings"
AMOUNTS=(0 1 -1 100 -100)
RIDGES=(1 6 7 11 20)
STYLES=(around out pond)

convert "$SOURCE/samples/coffee.png" -resize 96x64! "$WORK/in.png"
triples=()
for type in 0 1 2; do
  for a in "${AMOUNTS[@]}"; do for r in "${RIDGES[@]}"; do triples+=("$type" "$a" "$r"); done; done
done
wine "$GUI_BIN/diagram-drawing.exe" "$WORK" "${triples[@]}" >"$WORK/drawing.log" 2>&1
drawn=$?
check "the independent drawings are made ($(cat "$WORK/drawing.log"))" [ $drawn = 0 ]

# The dialog may be busy a while after a change (the preview renders): each look
# waits for what it expects, within a bound.
text_now() { [ "$(gui_field "$(gui_control "$TITLE" "$1")" text)" = "$2" ]; }
# set_field ID VALUE: the field's text replaced by typing VALUE, key by key.
set_field() {
  local line; line=$(gui_control "$TITLE" "$1")
  gui_click $(gui_centre "$line")
  xdotool key End shift+Home; gui_settle
  xdotool type --delay 40 -- "$2"; gui_settle
  gui_until 8 text_now "$1" "$2"
}
diagram_now() {  # AREA-LINE EXPECTED
  gui_shot "$WORK/shown.png" "$1"
  gui_same "$WORK/shown.png" "$2"
}

for type in 0 1 2; do
  gui_start "$WORK/host.log" "$HOST" run --dialog --style "${STYLES[$type]}" "$WORK/in.png" "$WORK/out.png"
  dialog=$(gui_find --title "$TITLE") || { check "the dialog opens (${STYLES[$type]}): $dialog" false; continue; }
  area=$(gui_control "$TITLE" $IDC_DIAGRAM)
  check "the diagram's area is 129 x 129 ($area)" [ "$(gui_field "$area" w)x$(gui_field "$area" h)" = 129x129 ]
  for a in "${AMOUNTS[@]}"; do
    set_field $IDC_AMOUNT "$a"
    for r in "${RIDGES[@]}"; do
      set_field $IDC_RIDGES "$r"
      expected="$WORK/diagram_${type}_${a}_${r}.bmp"
      gui_until 8 diagram_now "$area" "$expected"
      check "style ${STYLES[$type]}, Amount $a, Ridges $r: $(compare -metric AE "$WORK/shown.png" "$expected" null: 2>&1) pixels differ" \
        gui_same "$WORK/shown.png" "$expected"
    done
  done
  gui_click $(gui_centre "$(gui_control "$TITLE" 2)")
  check "Cancel ends the dialog" gui_probe gone --title "$TITLE"
  wait "$GUI_PID"; GUI_PID=""
done
checks_done

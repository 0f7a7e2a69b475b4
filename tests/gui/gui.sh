# The GUI test harness, sourced by the tests of tests/gui (see README.md there).
# A test starts a Windows program under wine, finds its windows and controls with
# gui-probe.exe, acts on them with real input through the X server (xdotool),
# and compares screenshots (xwd, ImageMagick) pixel for pixel. Every wait has a
# bound, so a window that never appears fails the test instead of hanging it.
#
#   . "$(dirname "$0")/gui.sh" "$BIN"      BIN: the directory of gui-probe.exe
#   gui_start LOG PROGRAM.exe ARGS...       start it (stdout and stderr to LOG)
#   gui_find SELECT...                      the window's probe line (see probe_win.cpp)
#   gui_control TITLE ID                    a control's probe line
#   gui_field LINE KEY                      one field of a probe line (text: the rest)
#   gui_centre LINE                         "X Y", the centre of a probed rectangle
#   gui_post TITLE [--id ID] MSG WP LP      posts a message to the window or control
#   gui_send TITLE [--id ID] MSG WP LP      sends one that carries no pointer; prints
#                                           its result
#   gui_move X Y; gui_click X Y [BUTTON]; gui_drag X1 Y1 X2 Y2; gui_wheel up|down N
#   gui_key KEY...                          xdotool key names: Left, Prior, Home, space
#   gui_settle                              waits until the started program has taken
#                                           in every action so far (the actions above
#                                           do it themselves)
#   gui_nowait ACTION...                    the action without that wait
#   gui_shot FILE LINE [MARGIN]             the probed rectangle (and MARGIN pixels
#                                           around it) from the screen into FILE (PNG),
#                                           once the screen there is still
#   gui_still FILE LINE [MARGIN]            the same once the program has done all it
#                                           was asked and its picture has stopped
#                                           changing (a render to its end)
#   gui_same A B                            the two images are equal, pixel for pixel
#   gui_until SECONDS COMMAND...            retries COMMAND until it succeeds, bounded
#   not COMMAND...                          succeeds when COMMAND fails (for check)
#   gui_stop                                ends the started program (by its PID)
#   gui_redraw TITLE ID                     the control paints itself again
#   gui_traced KIND                         lines of the host's service trace so far
# Positions are screen pixels. The pointer rests where the last action left it;
# with no window manager the keyboard goes to the window under the pointer, so
# gui_key first moves the pointer onto the window the keys are for (GUI_KEYS_AT).
set -u
[ -n "${WORK:-}" ] || . "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
GUI_BIN=$1
# The dialog's control and string ids and the slider's notification codes, as
# the build wrote them from their headers (IDC_AMOUNT=1003, kSliderSettled=...).
. "$GUI_BIN/dialog_ids.sh"
GUI_PROBE="$GUI_BIN/gui-probe.exe"
GUI_PID=""
GUI_KEYS_AT=""   # "X Y" where keys are typed from; set by the test
GUI_TRACE=""     # the started program's service trace, where its marks go

if [ -z "${DISPLAY:-}" ]; then
  echo "gui.sh: no DISPLAY: the GUI tests run on a desktop of their own (tests/own_desktop.sh, as ctest runs them)" >&2
  exit 1
fi
for tool in xdotool xwd convert compare; do
  command -v $tool >/dev/null || { echo "gui.sh: $tool is missing (./run-tests installs it)" >&2; exit 1; }
done

gui_stop() {
  [ -n "$GUI_PID" ] && kill "$GUI_PID" 2>/dev/null && wait "$GUI_PID" 2>/dev/null
  GUI_PID=""
}

# The started program traces into the test's own WAVELLE_SERVICE_TRACE, or into a
# file of the harness: either way its marks land there (see gui_settle).
gui_start() {  # LOG PROGRAM ARGS...
  local log=$1; shift
  GUI_TRACE=${WAVELLE_SERVICE_TRACE:-$WORK/marks.trace}
  WAVELLE_SERVICE_TRACE=$GUI_TRACE wine "$@" >"$log" 2>&1 </dev/null &
  GUI_PID=$!
}

# --- The probe -------------------------------------------------------------------
# One gui-probe.exe serves the whole test (starting one under wine for every look
# takes a tenth of a second or more): requests go to it through a FIFO, each
# answer comes back framed by a line of 0x1E and the status (see probe_win.cpp).
# Wine's programs never write into a pipe that the test waits to see closed: a
# wine service started along the way might inherit it and keep it open. The
# probe's answers are read up to their frame, never to the end of the pipe.
GUI_PROBE_PID=""
gui_probe_start() {
  rm -f "$WORK/probe.in" "$WORK/probe.out"
  mkfifo "$WORK/probe.in" "$WORK/probe.out" || return 1
  wine "$GUI_PROBE" serve <"$WORK/probe.in" >"$WORK/probe.out" 2>"$WORK/probe.err" &
  GUI_PROBE_PID=$!
  # Read-write opens, which do not wait for the other end.
  exec {GUI_PROBE_TO}<>"$WORK/probe.in" {GUI_PROBE_FROM}<>"$WORK/probe.out"
}
gui_probe_stop() {
  [ -n "$GUI_PROBE_PID" ] || return 0
  exec {GUI_PROBE_TO}>&- {GUI_PROBE_FROM}<&-
  wait "$GUI_PROBE_PID" 2>/dev/null
  GUI_PROBE_PID=""
}
gui_probe() {
  local IFS=$'\x1f' line status=1
  printf '%s\n' "$*" >&"$GUI_PROBE_TO" || return 1
  while IFS= read -r -t 120 line <&"$GUI_PROBE_FROM"; do
    line=${line%$'\r'}
    if [ "${line:0:1}" = $'\x1e' ]; then
      status=${line:1}
      break
    fi
    printf '%s\n' "$line"
  done
  return "$status"
}
gui_probe_start || { echo "gui.sh: the probe did not start" >&2; exit 1; }
trap 'gui_stop; gui_probe_stop; rm -rf "$WORK"' EXIT

gui_find() { gui_probe find "$@"; }
gui_control() { gui_probe control --title "$1" "$2"; }
gui_post() { local title=$1; shift; gui_probe post --title "$title" "$@"; }
gui_send() { local title=$1; shift; gui_probe send --title "$title" "$@"; }

gui_redraw() { gui_probe redraw --title "$1" --id "$2"; }

# The host's trace of the preview's calls on its services: a test that exports
# WAVELLE_SERVICE_TRACE=FILE before gui_start gets a line per call in FILE (see
# host/session/service_trace.h). KIND: advance (every advanceStateProc call), render (one
# whose output rectangle is not empty: pixels to filter), display (displayProc).
gui_traced() {  # KIND
  local file=${WAVELLE_SERVICE_TRACE:?gui_traced: no trace file}
  [ -f "$file" ] || { echo 0; return; }
  tr -d '\r' <"$file" | awk -v kind="$1" '
    $1 == "advance" { split($5, o, ","); a++; if (o[3] > o[1] && o[4] > o[2]) r++ }
    $1 == "display" { d++ }
    END { print (kind == "advance" ? a : kind == "render" ? r : d) + 0 }'
}

gui_field() {  # LINE KEY
  local line=$1 key=$2
  if [ "$key" = text ]; then
    printf '%s\n' "${line#* text=}"
  else
    printf '%s\n' "$line" | tr ' ' '\n' | sed -n "s/^$key=//p" | head -1
  fi
}

gui_centre() {  # LINE
  local x y w h
  x=$(gui_field "$1" x) y=$(gui_field "$1" y) w=$(gui_field "$1" w) h=$(gui_field "$1" h)
  echo "$((x + w / 2)) $((y + h / 2))"
}

# --- Acting --------------------------------------------------------------------
# After each action the harness waits until the started program has taken it in:
# a mark posted to the program (host/cli/trace_marks_win.h) is answered in its trace
# once everything before it (the input, what it brought about, the paints and a
# render they asked for) has been handled. When no program takes marks (it has
# not started yet, or has ended), there is nothing to wait for.
gui_settle() {
  [ -n "${GUI_NO_SETTLE:-}" ] && return 0
  [ -n "$GUI_TRACE" ] || return 0
  gui_probe mark --log "$GUI_TRACE" >"$WORK/mark.out"
  # No answer in time: the program is stuck, or the harness lost its way.
  [ $? = 1 ] && check "the program takes in the test's actions ($(cat "$WORK/mark.out"))" false
  return 0
}
gui_nowait() { local GUI_NO_SETTLE=1; "$@"; }
# (xdotool's click would wait 100 ms after itself, its keys 12 ms after each: the
# marks make such pauses needless.)
gui_move() { xdotool mousemove "$1" "$2"; gui_settle; }
gui_click() { xdotool mousemove "$1" "$2" click --delay 0 "${3:-1}"; gui_settle; }
gui_walk() {  # X Y: the pointer from GUI_X,GUI_Y to there in steps of at most 8 pixels, each taken in
  local tx=$1 ty=$2 dx dy
  while [ "$GUI_X" != "$tx" ] || [ "$GUI_Y" != "$ty" ]; do
    dx=$((tx - GUI_X)) dy=$((ty - GUI_Y))
    [ $dx -gt 8 ] && dx=8; [ $dx -lt -8 ] && dx=-8
    [ $dy -gt 8 ] && dy=8; [ $dy -lt -8 ] && dy=-8
    GUI_X=$((GUI_X + dx)) GUI_Y=$((GUI_Y + dy))
    xdotool mousemove "$GUI_X" "$GUI_Y"; gui_settle
  done
}
gui_drag() {  # X1 Y1 X2 Y2: press, move there in steps of at most 8 pixels, release
  GUI_X=$1 GUI_Y=$2
  xdotool mousemove "$GUI_X" "$GUI_Y" mousedown 1; gui_settle
  gui_walk "$3" "$4"
  xdotool mouseup 1; gui_settle
}
gui_wheel() {  # up|down N
  local button=4; [ "$1" = down ] && button=5
  xdotool click --repeat "$2" --delay 60 $button; gui_settle
}
gui_key() {
  # shellcheck disable=SC2086  # "X Y"
  [ -n "$GUI_KEYS_AT" ] && xdotool mousemove $GUI_KEYS_AT
  xdotool key --delay 0 "$@"; gui_settle
}

# --- The screen ------------------------------------------------------------------
# The screen is read until two reads agree (at most 5 s), so a shot never catches
# a control halfway through its painting.
gui_shot() {  # FILE LINE [MARGIN]
  local file=$1 line=$2 m=${3:-0} x y w h geometry end=$((SECONDS + 5))
  x=$(gui_field "$line" x) y=$(gui_field "$line" y) w=$(gui_field "$line" w) h=$(gui_field "$line" h)
  geometry="$((w + 2 * m))x$((h + 2 * m))+$((x - m))+$((y - m))"
  xwd -root -silent | convert xwd:- -crop "$geometry" +repage "$file"
  while :; do
    xwd -root -silent | convert xwd:- -crop "$geometry" +repage "$file.again.png"
    gui_same "$file" "$file.again.png" && break
    mv "$file.again.png" "$file"
    [ $SECONDS -ge $end ] && break
    sleep 0.1
  done
  rm -f "$file.again.png"
}

# The rectangle once the program has taken in everything and painted it: two
# shots, each after the program's queue has run dry, agree (at most 30 s).
gui_still() {  # FILE LINE [MARGIN]
  local end=$((SECONDS + 30))
  gui_settle
  gui_shot "$1" "$2" "${3:-0}"
  while :; do
    gui_settle
    gui_shot "$1.again.png" "$2" "${3:-0}"
    gui_same "$1" "$1.again.png" && { rm -f "$1.again.png"; return 0; }
    mv "$1.again.png" "$1"
    [ $SECONDS -ge $end ] && return 1
  done
}

gui_same() {  # A B
  [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]
}

not() { ! "$@"; }  # for check: check NAME not COMMAND...

gui_until() {  # SECONDS COMMAND...
  local end=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
}

# --- Helpers added for the edge tests (dialog_edges_test.sh, preview_edges_test.sh)
#   gui_text TITLE ID                 a control's text
#   gui_property TITLE ID KEY         one field of a control's probe line
#   gui_press TITLE ID                a click at the control's centre
#   gui_ended TITLE STATUS            the window went and the started program ended
#                                     with STATUS (a window that stays: the program
#                                     is stopped, and it fails)
#   gui_settled FILE LINE             the screen at LINE into FILE once two looks
#                                     0.3 s apart agree (at most 18 s)
gui_text() { gui_field "$(gui_control "$1" "$2")" text; }
gui_property() { gui_field "$(gui_control "$1" "$2")" "$3"; }
# shellcheck disable=SC2046  # "X Y"
gui_press() { gui_click $(gui_centre "$(gui_control "$1" "$2")"); }
gui_ended() {
  local status
  gui_probe gone --title "$1" >/dev/null || { gui_stop; return 1; }
  wait "$GUI_PID"; status=$?; GUI_PID=""
  [ "$status" = "$2" ]
}
gui_settled() {
  local k
  gui_shot "$1" "$2"
  for k in $(seq 60); do
    sleep 0.3
    gui_shot "$1.again.png" "$2"
    gui_same "$1" "$1.again.png" && { rm -f "$1.again.png"; return 0; }
    mv "$1.again.png" "$1"
  done
  return 1
}

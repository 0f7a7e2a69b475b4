#!/usr/bin/env bash
# ./wavelle's wine session on a prefix of its own: the server the wrapper starts
# stays between commands, and neither it nor the programs it starts hold a
# caller's pipes or directory; every command is captured as a script captures it.
#   wrapper_session_test.sh HOST_EXE FAKE_FILTER SOURCE_DIR
set -u
HOST=$1 FAKE=$2 SOURCE=$3
. "$(dirname "$0")/../checks.sh"
CAPTURED="$(cd "$(dirname "$0")" && pwd)/captured.py"
HOST_BUILD=$(cd "$(dirname "$HOST")/.." && pwd)

# A prefix no server serves yet: a copy of the run's, or a new one.
PREFIX=$WORK/prefix
if [ -f "${WINEPREFIX:-}/system.reg" ]; then
  cp -a "$WINEPREFIX" "$PREFIX"
else
  WINEPREFIX=$PREFIX wineboot -i >/dev/null 2>&1 </dev/null
  WINEPREFIX=$PREFIX wineserver -w
fi
ROOT=$WORK
. "$SOURCE/scripts/common.sh"
export WINEPREFIX=$PREFIX WAVELLE_WINEPREFIX=$PREFIX WAVELLE_BUILD_WIN=$HOST_BUILD
unset WAVELLE_WINE_LINGER
# Windows go to a display of this test's own, so that none takes the focus from
# a window test running beside it; until then there is none.
SAVED_DISPLAY=${DISPLAY-}
unset DISPLAY
trap 'wine_session_end; wineserver -k >/dev/null 2>&1; stop_display; rm -rf "$WORK"' EXIT
mkdir -p "$WORK/caller"

# wrapper ARGS...: ./wavelle ARGS... captured from $WORK/caller; sets status,
# closed (yes: stdout and stderr ended with the command), holders and err.
wrapper() {
  python3 "$CAPTURED" "$WORK/last" "$WORK/caller" 300 30 "$SOURCE/wavelle" "$@" >"$WORK/facts"
  status=$(sed -n 's/^status //p' "$WORK/facts")
  closed=$(sed -n 's/^closed //p' "$WORK/facts")
  holders=$(sed -n 's/^holders //p' "$WORK/facts")
  err=$(cat "$WORK/last.err")
}
# captured_ok NAME: the last command succeeded and left nothing holding the
# caller's pipes or directory.
captured_ok() {
  check "$1: status $status, want 0 ($err)" [ "$status" = 0 ]
  check "$1: the pipes end with the command" [ "$closed" = yes ]
  check "$1: nothing holds the pipes or the directory ($holders)" [ -z "$holders" ]
}

# The process ids of the prefix's programs named NAME (as /proc says: services.exe).
programs() {  # NAME
  local environ pid
  for environ in $(grep -lzxF "WINEPREFIX=$PREFIX" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$1" ] && echo "$pid"
  done
}
count() { programs "$1" | grep -c .; }
server_linger() { tr '\0' ' ' <"/proc/$(wine_server_pid)/cmdline" 2>/dev/null | grep -o -- '-p[0-9]*' | tail -n 1; }
# until_true SECONDS COMMAND...: COMMAND succeeds within SECONDS.
until_true() {
  local end=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -ge $end ] && return 1; sleep 0.1; done
}
no_server() { ! wine_server_pid >/dev/null; }
server_runs() { wine_server_pid >/dev/null; }
not() { ! "$@"; }
not_running() {  # PID...: none of them runs (a zombie has ended)
  local pid
  for pid; do
    grep -q '^State:[[:space:]]*[^Z[:space:]]' "/proc/$pid/status" 2>/dev/null && return 1
  done
  return 0
}

# --- The first command starts the session; the next one uses it -------------------
wrapper info
captured_ok "first command"
check "first command: prints the module's name" grep -q 'Wavelle' "$WORK/last.out"
check "first command: a server of the wrapper's runs" wine_session_running
check "first command: it stays ten minutes ($(server_linger))" [ "$(server_linger)" = -p600 ]
check "first command: wine's services started once ($(count services.exe))" [ "$(count services.exe)" = 1 ]
first_server=$(wine_server_pid)
wrapper run "$SOURCE/samples/chelsea.png" "$WORK/out1.png"
captured_ok "second command"
check "second command: the output" [ -s "$WORK/out1.png" ]
check "second command: the same server" [ "$(wine_server_pid)" = "$first_server" ]

# --- ./wavelle stop ------------------------------------------------------------
wrapper stop
captured_ok "stop"
check "stop: no server" no_server
check "stop: no program of the prefix left ($(programs services.exe))" [ "$(count services.exe)" = 0 ]
wrapper stop
captured_ok "stop with no server"
check "stop with no server: says so ($err)" grep -q 'no wine server runs' "$WORK/last.err"

# --- ./wavelle stop while commands run: they stop as by SIGTERM, then wine ends ---
# The fake filter's runs last until they are stopped (WAVELLE_FAKE_WAIT=stop).
printf 'the old output' >"$WORK/old.png"
cp "$WORK/old.png" "$WORK/stopped.png"
# at_work_run ARGS...: ./wavelle ARGS... with such a filter, in the background;
# returns once its program runs.
at_work_run() {
  : >"$WORK/stopped.err"
  (cd "$WORK/caller" && WAVELLE_FAKE_WAIT=stop exec "$SOURCE/wavelle" "$@" >/dev/null 2>"$WORK/stopped.err" </dev/null) &
  child=$!
  until_true 120 program_runs
}
program_runs() { [ -n "$(wine_session_commands)" ] || ! kill -0 "$child" 2>/dev/null; }
ended_run() { wait "$child"; status=$? err=$(cat "$WORK/stopped.err"); }
wrapper info
at_work_run run --module "$FAKE" "$SOURCE/samples/chelsea.png" "$WORK/stopped.png"
wrapper stop
ended_run
check "stop during a run: status $status, want 143 ($err)" [ "$status" = 143 ]
check "stop during a run: its line ($err)" [ "$err" = "wavelle: stopped by SIGTERM: $WORK/stopped.png was not written" ]
check "stop during a run: the old output stays" cmp -s "$WORK/stopped.png" "$WORK/old.png"
check "stop during a run: no server" no_server
mkdir -p "$WORK/stopped"
wrapper info
at_work_run run --module "$FAKE" "$SOURCE/samples/chelsea.png" "$SOURCE/samples/coffee.png" --out-dir "$WORK/stopped"
wrapper stop
ended_run
check "stop during a batch: status $status, want 143 ($err)" [ "$status" = 143 ]
check "stop during a batch: the file in progress is named ($err)" \
  grep -qx "wavelle: \[1/2\] $SOURCE/samples/chelsea.png: stopped by SIGTERM" "$WORK/stopped.err"
check "stop during a batch: the summary ($err)" \
  grep -qx 'wavelle: stopped by SIGTERM after 0 of 2 files; 2 not filtered:' "$WORK/stopped.err"
check "stop during a batch: nothing written ($(ls "$WORK/stopped" | tr '\n' ' '))" [ -z "$(ls "$WORK/stopped")" ]
check "stop during a batch: no server" no_server
# A server ended under a command (not by ./wavelle stop): the program ends with
# status 0 or is killed, and neither passes for success.
wrapper info
at_work_run run --module "$FAKE" "$SOURCE/samples/chelsea.png" "$WORK/stopped.png"
wineserver -k >/dev/null 2>&1
ended_run
check "server ended under a run: status $status, want 1 or 137 ($err)" [ "$status" = 1 ] || [ "$status" = 137 ]
check "server ended under a run: one line ($err)" [ "$(wc -l <"$WORK/stopped.err")" = 1 ]
check "server ended under a run: says so ($err)" \
  grep -qx 'wavelle: the program was ended \(before it finished (its wine server ended?): .*\|by signal 9\)' "$WORK/stopped.err"
check "server ended under a run: the old output stays" cmp -s "$WORK/stopped.png" "$WORK/old.png"
until_true 30 no_server

# --- Two commands at once, no server: one server, the services started once ------
mkdir -p "$WORK/caller-a" "$WORK/caller-b"
python3 "$CAPTURED" "$WORK/a" "$WORK/caller-a" 300 30 "$SOURCE/wavelle" run "$SOURCE/samples/chelsea.png" \
  "$WORK/a.png" >"$WORK/a.facts" &
python3 "$CAPTURED" "$WORK/b" "$WORK/caller-b" 300 30 "$SOURCE/wavelle" run --style pond \
  "$SOURCE/samples/coffee.png" "$WORK/b.png" >"$WORK/b.facts"
wait
for run in a b; do
  check "at once, $run: status 0, pipes closed, nothing held ($(tr '\n' ' ' <"$WORK/$run.facts"))" \
    [ "$(tr '\n' ' ' <"$WORK/$run.facts")" = "status 0 closed yes holders  " ]
  check "at once, $run: the output" [ -s "$WORK/$run.png" ]
done
servers=$( (programs wineserver32; programs wineserver64) | grep -c .)
check "at once: one server ($servers)" [ "$servers" = 1 ]
check "at once: wine's services started once ($(count services.exe))" [ "$(count services.exe)" = 1 ]

# --- A killed server: the next command starts another; the old programs end ------
old_server=$(wine_server_pid) old_services=$(programs services.exe)
kill -KILL "$old_server"
until_true 30 no_server
wrapper run "$SOURCE/samples/chelsea.png" "$WORK/out2.png"
captured_ok "after a killed server"
check "after a killed server: the output" cmp -s "$WORK/out1.png" "$WORK/out2.png"
check "after a killed server: a new server" [ "$(wine_server_pid)" != "$old_server" ]
check "after a killed server: its services end ($old_services)" until_true 30 not_running $old_services

# --- Ctrl+C while the server starts: the command stops, the session comes up ---
# A command that ends before its wine boots is seen (a loaded machine) was not
# stopped at all: try again, a few times, rather than take it for a lost stop.
for attempt in 1 2 3; do
wine_session_end
python3 - "$SOURCE/wavelle" "$PREFIX" >"$WORK/interrupted" 2>/dev/null <<'PY'
import os, signal, subprocess, sys, time
def booting():
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            cmd = open("/proc/%s/cmdline" % pid, "rb").read()
            env = open("/proc/%s/environ" % pid, "rb").read().split(b"\0")
        except OSError:
            continue
        if b"wineboot.exe" in cmd and ("WINEPREFIX=" + sys.argv[2]).encode() in env:
            return True
    return False
child = subprocess.Popen([sys.argv[1], "info"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         start_new_session=True)
deadline = time.time() + 120
while not booting() and child.poll() is None and time.time() < deadline:
    time.sleep(0.005)
if child.poll() is not None:
    print("ended before wine booted")
    sys.exit()
os.killpg(child.pid, signal.SIGINT)  # as a terminal's Ctrl+C does, to the whole group
try:
    status = child.wait(timeout=60)
    print(128 - status if status < 0 else status)  # as a shell reports it
except subprocess.TimeoutExpired:
    print("still running")
    child.kill()
PY
grep -q 'ended before' "$WORK/interrupted" || break
done
check "Ctrl+C while the server starts: the command stops ($(cat "$WORK/interrupted"))" \
  [ "$(cat "$WORK/interrupted")" = 130 ]
wrapper info
captured_ok "after Ctrl+C"
check "after Ctrl+C: wine's services started once ($(count services.exe))" [ "$(count services.exe)" = 1 ]

# --- WAVELLE_WINE_LINGER ---------------------------------------------------------
for seconds in 0 1; do
  wine_session_end
  WAVELLE_WINE_LINGER=$seconds wrapper info
  captured_ok "linger $seconds"
  check "linger $seconds: the server ends by itself" until_true 60 no_server
done
wine_session_end
WAVELLE_WINE_LINGER=soon wrapper info
captured_ok "linger 'soon'"
check "linger 'soon': named in a warning ($err)" grep -q "WAVELLE_WINE_LINGER='soon' is not a number" "$WORK/last.err"
check "linger 'soon': ten minutes ($(server_linger))" [ "$(server_linger)" = -p600 ]

# --- A server another program started: used, and left running by stop ---------
wine_session_end
start_wine
other=$(wine_server_pid)
wrapper info
captured_ok "another program's server"
wrapper stop
check "stop, another program's server: status $status, says so ($err)" \
  [ "$status" = 1 ] && grep -q 'not started by ./wavelle' "$WORK/last.err"
check "stop, another program's server: still running" [ "$(wine_server_pid)" = "$other" ]
stop_wine
until_true 30 no_server
# As ./run-tests does: a session ends before the tests' own server starts.
wrapper info
wine_session_end
start_wine
check "run-tests' start after a session: a server runs" server_runs
check "run-tests' start after a session: its own, not the session's" not wine_session_running
stop_wine
until_true 30 no_server

# --- Windows: the desktop process is started detached, on a display ------------
if start_display; then
  # A session started without a display, and a desktop process without one.
  wrapper info
  (cd / && env -u DISPLAY setsid wine rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1)
  blind=$(programs explorer.exe)
  check "a desktop without a display runs ($blind)" [ -n "$blind" ]
  wrapper validate --quick
  captured_ok "validate on a display"
  check "validate on a display: none failed ($(tail -n 1 "$WORK/last.out"))" grep -q ' 0 failed$' "$WORK/last.out"
  check "validate on a display: the desktop without a display ended" until_true 30 not_running $blind
  desktop=$(programs explorer.exe)
  check "validate on a display: one desktop, on the display ($desktop)" \
    [ "$(process_environment "$desktop" DISPLAY)" = "$DISPLAY" ]
  # As a command's own display ends: its desktop first, the session stays.
  wine_session_end_desktop "$DISPLAY"
  check "the desktop ends before its display" until_true 30 not_running $desktop
  check "the session stays without it" wine_session_running
fi
[ -n "$SAVED_DISPLAY" ] && export DISPLAY=$SAVED_DISPLAY

checks_done

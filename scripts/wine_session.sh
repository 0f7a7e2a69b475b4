# Wine's session for ./wavelle: one wineserver for the prefix that stays a while
# after the last command, so that a command after the first starts in a tenth of
# a second instead of a second. Sourced by scripts/common.sh; expects WINEPREFIX.
#
# The wrapper starts the server, wine's services and, for windows, wine's desktop
# process itself, detached: from the root directory, in a session of their own,
# with no standard stream. Started by a command, they would hold its pipe
# (x=$(./wavelle info) would wait for them), its terminal or its directory for as
# long as the server stays. The processes of the wrapper's sessions carry
# WAVELLE_WINE_SESSION in their environment, which tells them from other wine
# programs on the prefix.
#
#   WAVELLE_WINE_LINGER=SECONDS   how long the server stays after the last command
#                                 (default 600; 0: it ends with each command)

WINE_SESSION_LINGER=600

# Programs of wine's start-up that the host never uses: the menu builder (it
# writes desktop menu entries, and starts the desktop process that only windows
# need), the drivers' host (disk volumes, network), Plug and Play, the event log
# and COM's services.
WINE_SESSION_UNUSED="winemenubuilder.exe=d;winedevice.exe=d;plugplay.exe=d;svchost.exe=d;rpcss.exe=d"

# The seconds the server stays after the last command.
wine_session_linger() {
  local seconds=${WAVELLE_WINE_LINGER-$WINE_SESSION_LINGER}
  case $seconds in
    '' | *[!0-9]* | ?????????*)
      echo "wavelle: WAVELLE_WINE_LINGER='$seconds' is not a number of seconds: taking $WINE_SESSION_LINGER" >&2
      seconds=$WINE_SESSION_LINGER ;;
  esac
  echo $((10#$seconds))
}

# The name of the directory in which a wineserver for WINEPREFIX works.
wine_server_dir_name() {
  local device inode
  device=$(stat -c %D "$WINEPREFIX" 2>/dev/null) && inode=$(stat -c %i "$WINEPREFIX" 2>/dev/null) || return 1
  printf 'server-%s-%x' "$device" "$inode"
}

# The process id of the wineserver that serves WINEPREFIX; fails when none does.
wine_server_pid() {
  local name link pid
  name=$(wine_server_dir_name) || return 1
  for link in $(find /proc -mindepth 2 -maxdepth 2 -name cwd -lname "*/$name" 2>/dev/null); do
    pid=${link#/proc/}
    pid=${pid%/cwd}
    case $(cat "/proc/$pid/comm" 2>/dev/null) in wineserver*) echo "$pid"; return 0 ;; esac
  done
  return 1
}

# The value of VARIABLE in the environment process PID started with (empty when
# unset); fails when PID is gone.
process_environment() {  # PID VARIABLE
  local entries
  entries=$(tr '\0' '\n' <"/proc/$1/environ" 2>/dev/null) || return 1
  printf '%s\n' "$entries" | sed -n "s/^$2=//p" | head -n 1
}

# True when the server serving WINEPREFIX is one the wrapper started.
wine_session_running() {
  local pid
  pid=$(wine_server_pid) || return 1
  [ -n "$(process_environment "$pid" WAVELLE_WINE_SESSION)" ]
}

# Processes of the wrapper's sessions on this prefix's path, but for those of the
# session MARK: a server of a prefix since removed or made again, or programs
# whose server was killed. They would stay forever; a new session ends them.
wine_session_end_stale() {  # [MARK]
  local environ pid
  for environ in $(grep -lzxF "WINEPREFIX=$WINEPREFIX" \
    $(grep -lz '^WAVELLE_WINE_SESSION=' /proc/[0-9]*/environ 2>/dev/null) /dev/null 2>/dev/null); do
    [ -n "${1:-}" ] && grep -qzxF "WAVELLE_WINE_SESSION=$1" "$environ" 2>/dev/null && continue
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$pid" = $$ ] || kill -KILL "$pid" 2>/dev/null
  done
}

# Starts COMMAND ARGS... in the background, detached from the caller, with MARK
# as its WAVELLE_WINE_SESSION: from the root directory, in a session of its own,
# with no standard stream and without the start's lock. Its process id is left
# in WINE_SESSION_PID.
WINE_SESSION_PID=""
wine_session_detached() {  # MARK COMMAND ARGS...
  (
    export WAVELLE_WINE_SESSION=$1
    shift
    cd / || exit 1
    [ -n "$WINE_SESSION_LOCK" ] && exec {WINE_SESSION_LOCK}<&-
    trap - TERM HUP
    exec setsid "$@"
  ) </dev/null >/dev/null 2>&1 &
  WINE_SESSION_PID=$!
}

# Ctrl+C, SIGTERM or SIGHUP while the session starts stop the command at once,
# as they do later (status 128 + the signal, said on stderr); what was started
# goes on by itself and is left whole. Between wine_session_catch and
# wine_session_caught only external programs run, and waits: a trap that comes
# while bash reads a command substitution can break the command.
WINE_SESSION_STOPPED="" WINE_SESSION_TRAPS=""
wine_session_catch() {
  WINE_SESSION_STOPPED=""
  WINE_SESSION_TRAPS=$(trap -p INT TERM HUP)
  trap 'WINE_SESSION_STOPPED=INT' INT
  trap 'WINE_SESSION_STOPPED=TERM' TERM
  trap 'WINE_SESSION_STOPPED=HUP' HUP
}
# The caller's traps come back as they were, in one step each: a signal between
# the two is never left to end the caller unseen.
wine_session_caught() {
  local sig
  for sig in INT TERM HUP; do
    case $WINE_SESSION_TRAPS in *" SIG$sig"*) ;; *) trap - "$sig" ;; esac
  done
  eval "$WINE_SESSION_TRAPS"
  [ -z "$WINE_SESSION_STOPPED" ] && return 0
  if [ "$WINE_SESSION_STOPPED" = INT ]; then
    echo "wavelle: stopped by the user: no output was written" >&2
  else
    echo "wavelle: stopped by SIG$WINE_SESSION_STOPPED: no output was written" >&2
  fi
  return $((128 + $(kill -l "$WINE_SESSION_STOPPED")))
}
# Runs FUNCTION ARGS... in the background without standard streams, and waits for
# it, or for a stop: the step then goes on by itself.
wine_session_step() {  # FUNCTION ARGS...
  (
    trap '' INT TERM HUP
    "$@"
  ) </dev/null >/dev/null 2>&1 &
  [ -n "$WINE_SESSION_STOPPED" ] || wait "$!"
}

# Starts a server for WINEPREFIX when none serves it, and wine's services in it.
# One command at a time does this (the others wait on a lock on the prefix's
# directory, a second at most), so that no command starts the services itself.
# With a server running, as for most commands, it takes a few milliseconds.
WINE_SESSION_LOCK=""
wine_session_start() {
  local linger mark="$$.$RANDOM$RANDOM" status
  linger=$(wine_session_linger)
  wine_session_catch
  if command -v flock >/dev/null 2>&1 && [ -r "$WINEPREFIX" ] && exec {WINE_SESSION_LOCK}<"$WINEPREFIX"; then
    flock -x "$WINE_SESSION_LOCK"
  fi
  if [ -z "$WINE_SESSION_STOPPED" ]; then
    wine_session_detached "$mark" wineserver -p"$linger"
    wait "$WINE_SESSION_PID"
    status=$?
    # A stop meanwhile: the server's answer comes in milliseconds, and a server
    # this call started gets its services all the same.
    if [ -n "$WINE_SESSION_STOPPED" ]; then
      wait "$WINE_SESSION_PID"
      status=$?
    fi
    # 0: this call started the server; 2: one was running.
    [ $status = 0 ] && wine_session_step wine_session_boot "$mark"
  fi
  if [ -n "$WINE_SESSION_LOCK" ]; then
    exec {WINE_SESSION_LOCK}<&-
    WINE_SESSION_LOCK=""
  fi
  wine_session_caught
}

# Starts wine's services in the new server with a program of its own, once the
# programs of earlier sessions are gone. Returns once wine's boot has begun: from
# then on a command waits for the boot to end instead of starting it, and its
# own start-up runs meanwhile.
wine_session_boot() {  # MARK
  local i
  wine_session_end_stale "$1"
  WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}$WINE_SESSION_UNUSED" \
    wine_session_detached "$1" wine cmd /c exit
  for i in $(seq 3000); do
    kill -0 "$WINE_SESSION_PID" 2>/dev/null && ! wine_boot_running || break
    sleep 0.01
  done
}

# True while wine's boot program runs for WINEPREFIX.
wine_boot_running() {
  local pid
  for pid in $(pgrep -f 'wineboot\.exe --init'); do
    [ "$(process_environment "$pid" WINEPREFIX)" = "$WINEPREFIX" ] && return 0
  done
  return 1
}

# True when the host command ARGS... shows windows.
wine_command_shows_windows() {  # ARGS...
  local arg
  case ${1:-} in
    about | validate) return 0 ;;
    run | bench)
      for arg in "$@"; do
        case $arg in --dialog | --preview) return 0 ;; esac
      done ;;
  esac
  return 1
}

# For a command that shows windows: wine's desktop process, which windows need,
# started now and detached, unless one with a display runs. One started without
# a display cannot show windows: it is ended.
wine_session_desktop() {
  [ -n "${DISPLAY:-}" ] || return 0
  # A desktop started on a remote display that does not answer would wait for it
  # for ever, and keep the session's windows from any other display: the program
  # itself then refuses the display in a line.
  x_display_answers "$DISPLAY" || return 0
  wine_session_catch
  wine_session_step wine_session_desktop_step
  wine_session_caught
}

wine_session_desktop_step() {
  local pid
  for pid in $(pgrep -f 'explorer\.exe /desktop'); do
    [ "$(process_environment "$pid" WINEPREFIX)" = "$WINEPREFIX" ] || continue
    [ -n "$(process_environment "$pid" DISPLAY)" ] && return 0
    kill -KILL "$pid" 2>/dev/null
  done
  # rundll32 makes a hidden window of its own for the function it calls, which
  # brings the desktop up; the call itself does nothing.
  wine_session_detached desktop wine rundll32.exe user32.dll,GetDesktopWindow
  wait "$WINE_SESSION_PID"
}

# Whether the X server of a remote display (HOST:N, over TCP) answers the set-up
# of a connection within 4 seconds; a local one is taken as it is (the program
# looks for its socket).
x_display_answers() {  # DISPLAY
  local host=${1%:*} number=${1##*:}
  case $host in "" | unix) return 0 ;; esac
  number=${number%%.*}
  case $number in "" | *[!0-9]*) return 0 ;; esac  # not a display's name: the program says so
  host=${host#tcp/} host=${host#inet/} host=${host#inet6/} host=${host#\[} host=${host%\]}
  # Byte order, protocol 11.0, no authorisation: a server replies at once with its
  # status (0 failed, 1 success, 2 authenticate) and, unless it asks to
  # authenticate, the protocol's major version at bytes 2 and 3.
  timeout 4 bash -c 'exec 3<>"/dev/tcp/$1/$2" && printf "l\0\13\0\0\0\0\0\0\0\0\0" >&3 || exit 1
    read -r -a reply < <(head -c 8 <&3 | od -An -tu1 -w8)
    [ "${#reply[@]}" = 8 ] && { [ "${reply[0]}" = 2 ] || [ "${reply[0]}/${reply[2]}/${reply[3]}" = 0/11/0 ] ||
      [ "${reply[0]}/${reply[2]}/${reply[3]}" = 1/11/0 ]; }' x-probe "$host" $((6000 + 10#$number)) 2>/dev/null
}

# Whether the display is still there: a local one's server socket, a remote one's
# server answering.
x_display_there() {  # DISPLAY
  local host=${1%:*} number=${1##*:}
  number=${number%%.*}
  case $host in
    "" | unix) [ -S "/tmp/.X11-unix/X$number" ] ;;
    *) x_display_answers "$1" ;;
  esac
}

# Ends wine's desktop processes for WINEPREFIX on DISPLAY, before a display of a
# command's own ends: one cut off from its display would say so on the
# terminal it was started from. The next command that shows windows starts
# another.
wine_session_end_desktop() {  # DISPLAY
  local pid
  for pid in $(pgrep -f 'explorer\.exe /desktop'); do
    [ "$(process_environment "$pid" WINEPREFIX)" = "$WINEPREFIX" ] &&
      [ "$(process_environment "$pid" DISPLAY)" = "$1" ] && kill -KILL "$pid" 2>/dev/null
  done
}

# Ends the wrapper's session for WINEPREFIX and every program in it; a server
# another program started is left alone (status 1). ./run-tests and the scripts
# that start a server of their own end a session first: its desktop may lack
# their display.
wine_session_end() {
  if wine_server_pid >/dev/null; then
    wine_session_running || return 1
    wineserver -k </dev/null >/dev/null 2>&1
    wineserver -w </dev/null >/dev/null 2>&1
  fi
  wine_session_end_stale
}

# The wrappers whose programs run on WINEPREFIX, one a line: a program the
# wrapper runs carries the wrapper's stop note in its environment, and the
# wrapper's file of arguments, beside the note, on its command line.
wine_session_commands() {
  local environ pid note parent
  for environ in $(grep -lzxF "WINEPREFIX=$WINEPREFIX" \
    $(grep -lz '^WAVELLE_STOP_NOTE=' /proc/[0-9]*/environ 2>/dev/null) /dev/null 2>/dev/null); do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    note=$(process_environment "$pid" WAVELLE_STOP_NOTE) || continue
    tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -qxF "${note%/*}/arguments" || continue
    parent=$(sed -n 's/^PPid:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null)
    [ -n "$parent" ] && [ "$parent" != 1 ] && [ "$parent" != $$ ] && echo "$parent"
  done | sort -u
}

# Asks every wrapper's command running on WINEPREFIX to stop, as a SIGTERM
# does (the program prints its usual lines, a batch its summary, and ends with
# status 143), and waits until they have ended: at most the wrapper's grace for
# a program that does not stop, and a moment.
wine_session_stop_commands() {
  local pids pid i
  pids=$(wine_session_commands)
  [ -z "$pids" ] && return 0
  echo "wavelle: asking the $(echo "$pids" | wc -l | tr -d ' ') running command(s) to stop" >&2
  for pid in $pids; do kill -TERM "$pid" 2>/dev/null; done
  for i in $(seq 240); do
    for pid in $pids; do kill -0 "$pid" 2>/dev/null && break; pid=""; done
    [ -z "$pid" ] && return 0
    sleep 0.05
  done
}

# ./wavelle stop: the commands that run on the wrapper's session stop first, then
# wine_session_end, saying what it did.
wine_session_stop() {
  local running=""
  wine_server_pid >/dev/null && running=1
  [ -n "$running" ] && wine_session_running && wine_session_stop_commands
  if ! wine_session_end; then
    echo "wavelle: the wine server for $WINEPREFIX was not started by ./wavelle: left running" >&2
    return 1
  fi
  if [ -n "$running" ]; then
    echo "wavelle: wine's server for $WINEPREFIX ended" >&2
  else
    echo "wavelle: no wine server runs for $WINEPREFIX" >&2
  fi
}

# Shared set-up of ./run-tests and ./wavelle: packages, both builds, wine.
# Sourced, not run; expects ROOT to be the repository's top directory.

BUILD_NATIVE="$ROOT/build/native"
BUILD_WIN="$ROOT/build/win"
export WINEPREFIX="$ROOT/build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Debian packages the builds and tests need (native names, then i386 ones).
PACKAGES="cmake make g++ googletest libbenchmark-dev libstb-dev
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386
  xvfb xdotool x11-apps imagemagick zlib1g-dev libz-mingw-w64-dev zip unzip"
# Only scripts/fuzz needs these: clang and its libFuzzer runtime.
FUZZ_PACKAGES="clang libclang-rt-14-dev"

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else echo "wavelle: need root or sudo to install: $*" >&2; return 1
  fi
}

missing_packages() {  # [PACKAGE...], default $PACKAGES
  local p missing=""
  for p in ${*:-$PACKAGES}; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  echo "$missing"
}

ensure_packages() {  # [PACKAGE...], default $PACKAGES
  local missing
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386 || return 1
  fi
  missing=$(missing_packages "$@")
  [ -z "$missing" ] && return 0
  echo "wavelle: installing$missing" >&2
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null || return 1
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing >/dev/null || return 1
}

jobs_count() { nproc 2>/dev/null || echo 2; }

build_native() {
  cmake -S "$ROOT" -B "$BUILD_NATIVE" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build "$BUILD_NATIVE" -j "$(jobs_count)"
}

build_win() {
  cmake -S "$ROOT" -B "$BUILD_WIN" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build "$BUILD_WIN" -j "$(jobs_count)" &&
    touch "$BUILD_WIN/$BUILT_STAMP"
}

# Touched by every finished Windows build: sources newer than it are not built yet.
BUILT_STAMP=built.stamp

# The first source of the module or the host changed since the last finished
# Windows build in BUILD (any, when it has none); nothing when the build is up to
# date. Only the module's and the host's files count: a change to the tests, the
# scripts or the docs leaves the program as it is.
changed_since_build() {  # BUILD
  local stamp="$1/$BUILT_STAMP" dirs=() d
  for d in cmake support boundary params engine preview dialog resources host; do
    [ -d "$ROOT/$d" ] && dirs+=("$ROOT/$d")
  done
  if [ ! -f "$stamp" ]; then echo "$ROOT/CMakeLists.txt"; return; fi
  find "$ROOT/CMakeLists.txt" "${dirs[@]}" -type f -newer "$stamp" -print -quit 2>/dev/null
}

# A persistent wineserver for this prefix, so each program starts in milliseconds.
WINESERVER_STARTED=""
start_wine() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
  wineserver -p >/dev/null 2>&1 </dev/null &
  WINESERVER_STARTED=1
  # Start wine's background services now, with their output away from the test
  # runner's pipes: a service started by a test would hold them open.
  wine cmd /c exit >/dev/null 2>&1 </dev/null
}

stop_wine() {
  [ -n "$WINESERVER_STARTED" ] && wineserver -k >/dev/null 2>&1
  WINESERVER_STARTED=""
}

# True while a wineserver serves WINEPREFIX: the server works in a directory
# named after the prefix's device and inode.
prefix_server_running() {
  local dir pid
  dir=$(printf 'server-%s-%x' "$(stat -c %D "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")") || return 1
  for pid in /proc/[0-9]*; do
    [ "$(basename "$(readlink "$pid/cwd" 2>/dev/null)")" = "$dir" ] && return 0
  done
  return 1
}

# A virtual display for the module's windows and dialogs, on the first free number
# from 91 on; DISPLAY names it. It counts as up once Xvfb itself says it is ready
# on that number (-displayfd), so that two callers starting at once never take the
# same one. Xvfb's log goes to DIR (default build/). Fails, with Xvfb's reason on
# stderr, when none comes up: windows tests must not run against a display that is
# not there.
XVFB_PID=""
start_display() {  # [DIR]
  local dir=${1:-$ROOT/build} n i log ready reason="no display number from 91 to 499 was free"
  log="$dir/xvfb.log" ready="$dir/xvfb.ready"
  mkdir -p "$dir"
  for n in $(seq 91 499); do
    { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
    : >"$ready"
    Xvfb ":$n" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$ready" >"$log" 2>&1 </dev/null &
    XVFB_PID=$!
    for i in $(seq 200); do
      if [ -s "$ready" ]; then
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.05
    done
    if kill -0 "$XVFB_PID" 2>/dev/null; then
      kill "$XVFB_PID" 2>/dev/null
      reason="Xvfb :$n did not come up within 10 seconds"
    else
      # Another program may have taken the number just now: the next one is tried.
      reason="Xvfb :$n exited: $(grep -v '^$' "$log" | tail -n 3 | tr '\n' ' ')"
    fi
    XVFB_PID=""
  done
  echo "wavelle: no virtual display: $reason" >&2
  return 1
}

stop_display() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
}

# ./wavelle validate with no DISPLAY: the scenarios that show the About box or
# the dialog need windows, so the validator gets a virtual display of its own, as
# the tests have, and says so. When this run starts the prefix's wine server, wine's
# desktop process lives on that display: the display ends at exit only after the
# server has.
VALIDATOR_SERVER=""
give_validator_a_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  prefix_server_running || VALIDATOR_SERVER=1
  if start_display; then
    wine_session_desktop
    echo "wavelle: no DISPLAY: the validator shows its windows on a virtual display of its own ($DISPLAY)" >&2
    trap end_validator_display EXIT
  else
    echo "wavelle: no DISPLAY, and no virtual display could be started: the scenarios that show windows are skipped" >&2
  fi
}

end_validator_display() {
  [ -n "$VALIDATOR_SERVER" ] && wineserver -w
  wine_session_end_desktop "$DISPLAY"
  stop_display
}

# Wine's session of ./wavelle: a server that stays between commands.
case ${BASH_SOURCE[0]} in
  */*) . "${BASH_SOURCE[0]%/*}/wine_session.sh" ;;
  *) . ./wine_session.sh ;;
esac

# --- The tests' wine prefixes ----------------------------------------------------
# The tests never run in the prefix ./wavelle uses, nor leave a server behind: a
# template prefix is made once (and brought up to date when wine changes), and
# every test run, and every test that shows windows, works in a copy of it with a
# wineserver of its own, on a display of its own (own_desktop_start).
TEST_PREFIX_TEMPLATE="$BUILD_WIN/wine/template"

# The template prefix: made when missing; brought up to date when wine's
# configuration is newer than the one it was made with (wine notes that one's time
# in .update-timestamp). One caller at a time prepares it, the others wait.
# The tests' displays have no window manager, so wine is told not to wait for one:
# otherwise each window that closes waits two seconds for its answer.
TEST_PREFIX_SETTINGS=1  # raised whenever test_prefix_settings changes
test_prefix_settings() {
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
}
prepare_test_prefix() {  # [PREFIX]
  local prefix=${1:-$TEST_PREFIX_TEMPLATE} inf=/usr/share/wine/wine.inf
  mkdir -p "$(dirname "$prefix")" || return 1
  (
    flock 9 || exit 1
    export WINEPREFIX=$prefix
    unset DISPLAY
    if [ ! -f "$prefix/system.reg" ]; then
      rm -rf "$prefix"
      wineboot -i >/dev/null 2>&1 </dev/null
    elif [ -f "$inf" ] && [ "$(tr -d '\r\n' <"$prefix/.update-timestamp" 2>/dev/null)" != "$(stat -c %Y "$inf")" ]; then
      wineboot -u >/dev/null 2>&1 </dev/null
    elif [ "$(cat "$prefix/.test-settings" 2>/dev/null)" = "$TEST_PREFIX_SETTINGS" ]; then
      exit 0
    fi
    test_prefix_settings >/dev/null 2>&1 </dev/null && echo "$TEST_PREFIX_SETTINGS" >"$prefix/.test-settings"
    wineserver -w
    [ -f "$prefix/system.reg" ]
  ) 9>"$prefix.lock"
}

# A copy of a prefix that no other program uses. The large, never written part
# (system32's libraries, which wine only reads in a prefix that is up to date) is
# shared with the original by hard links: a copy takes a tenth of a second, not
# seconds and half a gigabyte.
copy_prefix() {  # FROM TO
  local from=$1 to=$2
  rm -rf "$to" && mkdir -p "$to" &&
    tar -C "$from" --exclude=./drive_c/windows/system32 --exclude=./wineserver -cf - . | tar -C "$to" -xf - &&
    cp -al "$from/drive_c/windows/system32" "$to/drive_c/windows/system32"
}

# The directory the wineserver with that process id works in, where its socket is.
server_dir_of() {  # PID
  readlink "/proc/$1/cwd" 2>/dev/null
}

# A desktop of its own in DIR: a copy of the template prefix (WINEPREFIX), its own
# wineserver, and its own virtual display (DISPLAY), with wine's services started
# there and then, their output away from the caller's pipes. The server outlives
# its last program by at most 30 seconds, also when the caller is killed.
OWN_SERVER_PID=""
own_desktop_start() {  # DIR [TEMPLATE]
  local dir=$1 template=${2:-$TEST_PREFIX_TEMPLATE} i server
  prepare_test_prefix "$template" || { echo "wavelle: no wine prefix in $template" >&2; return 1; }
  copy_prefix "$template" "$dir/prefix" || { echo "wavelle: cannot copy $template" >&2; return 1; }
  export WINEPREFIX="$dir/prefix"
  start_display "$dir" || return 1
  wineserver -f -p30 >/dev/null 2>&1 </dev/null &
  OWN_SERVER_PID=$!
  # Up once it listens: a program started before would start a server of its own.
  for i in $(seq 200); do
    server=$(server_dir_of "$OWN_SERVER_PID")
    [ -n "$server" ] && [ -S "$server/socket" ] && break
    kill -0 "$OWN_SERVER_PID" 2>/dev/null || { echo "wavelle: the wineserver of $WINEPREFIX ended" >&2; return 1; }
    sleep 0.05
  done
  wine cmd /c exit >/dev/null 2>&1 </dev/null
}

# Ends what own_desktop_start began: every program of the prefix with its server,
# then the display (the desktop process is gone by then, so nothing is cut off
# from it), then the copy with the server's directory.
own_desktop_stop() {
  local server="" tmp=""
  if [ -n "$OWN_SERVER_PID" ]; then
    server=$(server_dir_of "$OWN_SERVER_PID")
    wineserver -k >/dev/null 2>&1 </dev/null
    wait "$OWN_SERVER_PID" 2>/dev/null
    OWN_SERVER_PID=""
  fi
  stop_display
  if [ -n "$server" ]; then
    rm -rf "$server"
    # Debian's wine keeps the server's directory in one of its own, which the
    # prefix's file "wineserver" names.
    [ -f "$WINEPREFIX/wineserver" ] && tmp=$(tr -d '\r\n' <"$WINEPREFIX/wineserver")
    [ -n "$tmp" ] && [ "$(basename "$(dirname "$server")")" = "$tmp" ] && rmdir "$(dirname "$server")" 2>/dev/null
  fi
  case $WINEPREFIX in */prefix) rm -rf "$WINEPREFIX" ;; esac
}

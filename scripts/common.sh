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
# from 91 on; DISPLAY names it. Fails, with Xvfb's reason on stderr, when none
# comes up: windows tests must not run against a display that is not there.
XVFB_PID=""
start_display() {
  local n i log reason="no display number from 91 to 120 was free"
  log="$ROOT/build/xvfb.log"
  mkdir -p "$ROOT/build"
  for n in $(seq 91 120); do
    { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$log" 2>&1 </dev/null &
    XVFB_PID=$!
    for i in $(seq 50); do
      if [ -e "/tmp/.X11-unix/X$n" ]; then
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$XVFB_PID" 2>/dev/null; then
      kill "$XVFB_PID" 2>/dev/null
      reason="Xvfb :$n did not come up within 5 seconds"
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
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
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

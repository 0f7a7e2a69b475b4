# The set-up and the runs of `./wavelle bench` and `./wavelle bench --preview`.
# Sourced by ./wavelle after scripts/common.sh; expects HOST_EXE to be the host
# program of the Windows build.

# The peer's convert program, installed when missing; prints its path.
# /usr/local/bin/convert may be a wrapper script: ImageMagick's own when it exists.
peer_convert() {
  if [ ! -x /usr/bin/convert ] && ! command -v convert >/dev/null 2>&1; then
    echo "wavelle: installing ImageMagick for the comparison" >&2
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends imagemagick \
      >/dev/null || { echo "wavelle: could not install ImageMagick" >&2; return 1; }
  fi
  if [ -x /usr/bin/convert ]; then echo /usr/bin/convert; else command -v convert; fi
}

# The Python with OpenCV for the remap peer, Debian's python3-opencv installed when
# missing; prints its path. Debian's own python3: another one on PATH may lack it.
peer_python() {
  local python=/usr/bin/python3
  if ! "$python" -c 'import cv2' >/dev/null 2>&1; then
    echo "wavelle: installing OpenCV's Python module for the comparison" >&2
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends python3-opencv \
      >/dev/null || { echo "wavelle: could not install python3-opencv" >&2; return 1; }
    "$python" -c 'import cv2' >/dev/null 2>&1 || { echo "wavelle: $python cannot import cv2" >&2; return 1; }
  fi
  echo "$python"
}

# ./wavelle bench: the host's benchmark writes its picture; ImageMagick's convert
# (installed when missing) times its distortions of it with its own -bench, less
# its plain read of the file; the host then times the filter's runs and prints one
# table with both; last, the peak memory of a plain run on the same picture.
BENCH_DIR=""
bench() {
  local dir convert python picture status=0 i=0 op
  local -a peers=()
  dir=$(mktemp -d "${TMPDIR:-/tmp}/wavelle-bench.XXXXXX") || return 1
  BENCH_DIR=$dir
  trap 'rm -rf "$BENCH_DIR"' EXIT
  convert=$(peer_convert) || return 1
  python=$(peer_python) || return 1
  picture="$dir/bench-4000x3000.ppm"
  # The options are checked here first: a refused one must not wait for ImageMagick.
  wine "$HOST_EXE" bench "$@" --write-image "$picture" || return $?
  echo "Load average before the benchmark: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "wavelle: ImageMagick first (its -bench tries every thread count: a few minutes)" >&2
  "$convert" "$picture" -bench 2 null: 2>"$dir/read.txt" || { echo "wavelle: convert failed" >&2; return 1; }
  for op in "-swirl 90" "-wave 10x40" "-implode 0.5"; do
    i=$((i + 1))
    # shellcheck disable=SC2086  # the operation and its argument are two words
    "$convert" "$picture" $op -bench 2 null: 2>"$dir/peer$i.txt" ||
      { echo "wavelle: convert $op failed" >&2; return 1; }
    peers+=(--peer "$op=$dir/peer$i.txt")
  done
  echo "wavelle: now the filter" >&2
  wine "$HOST_EXE" bench --peer-read "$dir/read.txt" "${peers[@]}" "$@" || status=$?
  echo
  echo "Peak memory of \`wavelle run --interp bilinear\` from the 4000 x 3000 picture to a PNG file"
  echo "(an image is 34.3 MiB; three images and 64 MiB make 166.9 MiB):"
  wine "$HOST_EXE" run --timing --interp bilinear "$picture" "$dir/out.png" 2>&1 | grep 'peak memory' ||
    status=1
  # What a user waits for: first runs, end to end and a batch, in interleaved pairs.
  local pairs=5 arg
  for arg in "$@"; do [ "$arg" = --quick ] && pairs=3; done
  . "$ROOT/scripts/bench_end_to_end.sh"
  bench_end_to_end "$convert" "$python" "$dir" "$picture" "$pairs" || status=1
  echo "Load average after the benchmark: $(cut -d' ' -f1-3 /proc/loadavg)"
  return $status
}

# ./wavelle bench --preview: the dialog opens on a virtual display of its own
# unless one is given. Wine's desktop process, started by the run for that
# display, outlives the program by a few seconds: the display ends only after the
# prefix's wineserver (and with it the desktop) has, so nothing is cut off from it.
preview_bench() {
  local status=0 own_server=""
  if [ -z "${DISPLAY:-}" ]; then
    prefix_server_running || own_server=1
    start_display || return 1
    # Wine's desktop on this display, started apart from the benchmark's output,
    # ends before the display does.
    wine_session_desktop
    trap 'wine_session_end_desktop "$DISPLAY"; stop_display' EXIT
  fi
  echo "Load average before the benchmark: $(cut -d' ' -f1-3 /proc/loadavg)"
  wine "$HOST_EXE" bench "$@" || status=$?
  echo "Load average after the benchmark: $(cut -d' ' -f1-3 /proc/loadavg)"
  [ -n "$own_server" ] && wineserver -w
  return $status
}

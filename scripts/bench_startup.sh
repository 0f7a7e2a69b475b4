# ./wavelle bench --startup [--runs N]: what a user waits for before a command's
# own work, in N interleaved rounds (7 by default), with the median and spread of
# each figure. Sourced by ./wavelle after scripts/common.sh and scripts/bench.sh;
# expects ROOT and HOST_EXE. It ends and starts the prefix's wine session as it
# goes.
#
#   first command:  ./wavelle run on the small sample with no wine server, and
#                   plain wine's run of the host the same way
#   after ten idle seconds: the same command against ImageMagick's
#                   `convert SAMPLE -swirl 90 OUT`, one after the other
#   captured:       ./wavelle info into a file and through $(...), with no server
#                   and with one
#   wine's own:     wine wavelle-host.exe --help with no server and with one

# Seconds COMMAND ARGS... takes, its output in the bench directory's files.
startup_time() {  # COMMAND ARGS...
  local t
  t=$(now)
  "$@" >"$STARTUP_DIR/out.txt" 2>"$STARTUP_DIR/err.txt" </dev/null || {
    echo "wavelle: the benchmark stopped: \`$*\` failed and said:" >&2
    sed 's/^/  /' "$STARTUP_DIR/err.txt" >&2
    return 1
  }
  echo "$(elapsed "$t")"
}
# Seconds of ./wavelle info captured as a script captures it.
startup_captured() {
  local t output
  t=$(now)
  output=$("$ROOT/wavelle" info 2>&1 </dev/null) || { echo "wavelle: \`wavelle info\` failed: $output" >&2; return 1; }
  echo "$(elapsed "$t")"
}
# No wine server for the prefix: the wrapper's session ended, or another
# program's server gone by itself (plain wine's goes with its last program).
startup_cold() {
  wine_session_end || timeout 30 wineserver -w </dev/null >/dev/null 2>&1
  ! wine_server_pid >/dev/null || { echo "wavelle: another program's wine server runs for $WINEPREFIX" >&2; return 1; }
}

startup_target() {  # MET(1/0) TEXT
  if [ "$1" = 1 ]; then echo "  [met] $2"; else echo "  [MISSED] $2"; fi
}

STARTUP_DIR=""
startup_bench() {
  local runs=7 dir convert sample i value
  while [ $# -gt 0 ]; do
    case $1 in
      --runs) runs=${2:-}; shift ;;
      --startup) ;;
      *) echo "wavelle: bench --startup takes --runs N, not '$1'" >&2; return 1 ;;
    esac
    shift
  done
  case $runs in '' | *[!0-9]* | 0) echo "wavelle: --runs takes a number of rounds from 1" >&2; return 1 ;; esac
  . "$ROOT/scripts/bench_end_to_end.sh"
  convert=$(peer_convert) || return 1
  dir=$(mktemp -d "${TMPDIR:-/tmp}/wavelle-startup.XXXXXX") || return 1
  STARTUP_DIR=$dir
  trap 'rm -rf "$STARTUP_DIR"' EXIT
  sample="$ROOT/samples/chelsea.png"
  echo "Load average before the benchmark: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "wavelle: $runs rounds of about 20 seconds" >&2
  for i in $(seq "$runs"); do
    startup_cold || return 1
    startup_time "$ROOT/wavelle" run "$sample" "$dir/first.png" >>"$dir/first" || return 1
    startup_cold || return 1
    startup_time wine "$HOST_EXE" run "$sample" "$dir/plain.png" >>"$dir/plain" || return 1
    startup_cold || return 1
    startup_time wine "$HOST_EXE" --help >>"$dir/help-cold" || return 1
    # Ten idle seconds in a session, then ours and the peer one after the other.
    startup_cold && startup_time "$ROOT/wavelle" info >/dev/null || return 1
    sleep 10
    startup_time "$ROOT/wavelle" run "$sample" "$dir/idle.png" >>"$dir/idle" || return 1
    startup_time "$convert" "$sample" -swirl 90 "$dir/peer.png" >>"$dir/peer" || return 1
    startup_time wine "$HOST_EXE" --help >>"$dir/help-warm" || return 1
    # ./wavelle info to a file and captured, the two in turn first.
    startup_time "$ROOT/wavelle" info >>"$dir/file-warm" || return 1
    startup_captured >>"$dir/captured-warm" || return 1
    if [ $((i % 2)) = 0 ]; then
      startup_cold && startup_time "$ROOT/wavelle" info >>"$dir/file-cold" || return 1
      startup_cold && startup_captured >>"$dir/captured-cold" || return 1
    else
      startup_cold && startup_captured >>"$dir/captured-cold" || return 1
      startup_cold && startup_time "$ROOT/wavelle" info >>"$dir/file-cold" || return 1
    fi
  done
  paste "$dir/idle" "$dir/peer" | awk '{ print $1 / $2 }' >"$dir/ratio"
  paste "$dir/captured-cold" "$dir/file-cold" | awk '{ print $1 - $2 }' >"$dir/late-cold"
  paste "$dir/captured-warm" "$dir/file-warm" | awk '{ print $1 - $2 }' >"$dir/late-warm"

  echo
  echo "Wine's start-up on samples/chelsea.png ($runs rounds: median [lowest, highest] seconds)"
  echo "  the first command, no wine server: ./wavelle run          $(spread <"$dir/first")"
  echo "    plain wine, no server: wine wavelle-host.exe run        $(spread <"$dir/plain")"
  echo "  after ten idle seconds: ./wavelle run                     $(spread <"$dir/idle")"
  echo "    convert -swirl 90 beside it                             $(spread <"$dir/peer")"
  echo "    ours / convert                                          $(spread <"$dir/ratio")"
  echo "  ./wavelle info, no server: into a file                    $(spread <"$dir/file-cold")"
  echo "    captured by \$(...)                                      $(spread <"$dir/captured-cold")"
  echo "  ./wavelle info, server running: into a file               $(spread <"$dir/file-warm")"
  echo "    captured by \$(...)                                      $(spread <"$dir/captured-warm")"
  echo "  wine's own: wine wavelle-host.exe --help, no server       $(spread <"$dir/help-cold")"
  echo "    server running                                          $(spread <"$dir/help-warm")"
  echo "  (the server stays $(wine_session_linger) seconds after a command: WAVELLE_WINE_LINGER)"
  echo
  echo "Targets of wine's start-up"
  value=$(median <"$dir/ratio")
  startup_target "$(awk -v v="$value" 'BEGIN { print (v <= 2) }')" \
    "after ten idle seconds, at most 2 times convert's time: median $value times"
  value="$(median <"$dir/late-cold") s with no server, $(median <"$dir/late-warm") s with one"
  startup_target "$(awk -v a="$(median <"$dir/late-cold")" -v b="$(median <"$dir/late-warm")" 'BEGIN { print (a <= 0.5 && b <= 0.5) }')" \
    "captured within 0.5 s of the same command into a file: $value later"
  echo "Load average after the benchmark: $(cut -d' ' -f1-3 /proc/loadavg)"
}

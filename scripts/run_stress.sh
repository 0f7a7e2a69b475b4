#!/usr/bin/env bash
# Runs `wavelle run` on a tiny 16-bit picture many times, several loops at once,
# and counts how the runs ended: a status other than 0, a missing or short output,
# or a stray temporary file is a fault that shows up only now and then (a crash at
# process exit while the support library's helper threads are alive was one).
#   scripts/run_stress.sh [RUNS [LOOPS]]     (default 1300 runs on 6 loops)
# Prints a line per fault and a closing "N runs, F faults"; exits 0 only without
# faults. It takes a few minutes: it is a stress loop, not a unit test.
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/common.sh"
[ -n "${WAVELLE_BUILD_WIN:-}" ] && BUILD_WIN=$WAVELLE_BUILD_WIN
[ -n "${WAVELLE_WINEPREFIX:-}" ] && export WINEPREFIX=$WAVELLE_WINEPREFIX
HOST_EXE="$BUILD_WIN/bin/wavelle-host.exe"
RUNS=${1:-1300} LOOPS=${2:-6}
[ -f "$HOST_EXE" ] || { echo "run_stress: build the Windows build first" >&2; exit 1; }

DIR=$(mktemp -d "${TMPDIR:-/tmp}/wavelle-stress.XXXXXX") || exit 1
trap 'stop_wine; rm -rf "$DIR"' EXIT
start_wine
# A 3 x 2 RGB PPM with 16-bit samples.
printf 'P6\n3 2\n65535\n' >"$DIR/in.ppm"
head -c 36 /dev/urandom >>"$DIR/in.ppm"

loop() {  # LOOP-NUMBER COUNT: one loop's runs, one line per fault
  local n=$1 count=$2 i status out
  for ((i = 0; i < count; i++)); do
    out="$DIR/out-$n-$i.png"
    wine "$HOST_EXE" run --amount 50 "$DIR/in.ppm" "$out" >/dev/null 2>"$DIR/err-$n" </dev/null
    status=$?
    if [ "$status" != 0 ]; then
      echo "fault: loop $n run $i: exit status $status: $(head -c 300 "$DIR/err-$n" | tr '\n' ' ')"
    elif [ ! -s "$out" ]; then
      echo "fault: loop $n run $i: no output"
    fi
    rm -f "$out"
  done
}

start=$(date +%s)
for ((n = 0; n < LOOPS; n++)); do
  loop "$n" $(( (RUNS + LOOPS - 1 - n) / LOOPS )) >"$DIR/faults-$n" &
done
wait
cat "$DIR"/faults-*
faults=$(cat "$DIR"/faults-* | wc -l)
strays=$(find "$DIR" -name '*.tmp*' -o -name '*wavelle-tmp*' | wc -l)
[ "$strays" != 0 ] && { echo "fault: $strays temporary files left"; faults=$((faults + strays)); }
echo "$RUNS runs on $LOOPS loops in $(( $(date +%s) - start )) s, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$RUNS runs, $faults faults"
[ "$faults" = 0 ]

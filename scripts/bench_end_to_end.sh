# What a user waits for, against OpenCV's remap and ImageMagick's `convert`, in
# interleaved pairs: each pair runs ours and the peer one after the other, and the
# median and the spread of the pairs' ratios are shown, which cancels most of the
# drift of a shared machine. Sourced by ./wavelle bench after the host's own table;
# expects HOST_EXE and ROOT, and takes the convert program, the Python with OpenCV,
# the bench directory, the 4000 x 3000 picture and the number of pairs.
#
#   first run:  the filter time `run --timing` prints (the first run of its
#               process, into a fresh output image), every style, bilinear and
#               bicubic, on all workers and on one, against cv2.remap resampling
#               the same picture through a precomputed map of the same style
#               (scripts/remap_peer.py: INTER_LINEAR or INTER_CUBIC, on OpenCV's
#               default threads or one), the targets; and on all workers against
#               convert's -swirl 90 less its plain read, for information
#   end to end: `run in.jpg out.png` against `convert in.jpg -swirl 90 out.png`,
#               and our PNG's size against convert's PNG of the same pixels
#   batch:      20 such photos in one `run ... --out-dir` against a shell loop of
#               the same convert command, and the batch's peak memory against
#               that of one file

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }

# "median [lowest, highest]" of the numbers on stdin, one a line.
spread() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "none"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.2f [%.2f, %.2f]", m, v[1], v[NR] }'
}
median() { spread | cut -d' ' -f1; }

# The seconds after "filter " in a --timing line.
filter_seconds() { sed -n 's/.*filter \([0-9.]*\) s.*/\1/p' "$1" | head -n 1; }

# Runs the host program with its messages in LOG; when it fails, shows them, since
# the benchmark stops there. WORKERS, when set, is its worker count.
run_ours() {  # LOG ARGS...
  local log=$1; shift
  if [ -n "${WORKERS:-}" ]; then
    PLUGIN_THREADS=$WORKERS wine "$HOST_EXE" "$@" 2>"$log" && return 0
  else
    wine "$HOST_EXE" "$@" 2>"$log" && return 0
  fi
  echo "wavelle: the benchmark stopped: \`wavelle $1\` failed and said:" >&2
  sed 's/^/  /' "$log" >&2
  return 1
}

# The column of a table of the first runs: "all" or "1", as the workers' count.
workers_label() { [ "$1" = all ] && echo "all ($(nproc))" || echo "$1"; }

# The first runs: measured in pairs, then their tables. Leaves the slowest median
# ratio to remap's time on all workers in FIRST_WORST_BILINEAR and FIRST_WORST_BICUBIC.
bench_first_runs() {
  local convert=$1 python=$2 dir=$3 picture=$4 pairs=$5
  local i m t ours peer read swirl style interp workers remap key count value
  mkdir -p "$dir/ratios" "$dir/maps"
  echo "wavelle: first runs against remap and -swirl 90, $pairs interleaved pairs" >&2
  for i in $(seq "$pairs"); do
    # The peer's filter: -swirl 90 less its plain read, both timed now.
    t=$(now); "$convert" "$picture" null: || return 1; read=$(elapsed "$t")
    t=$(now); "$convert" "$picture" -swirl 90 null: || return 1; swirl=$(elapsed "$t")
    peer=$(awk -v a="$swirl" -v b="$read" 'BEGIN { print a - b }')
    for style in around out pond; do
      for interp in bilinear bicubic; do
        for workers in all 1; do
          key=$style-$interp-$workers
          # remap's milliseconds and its thread count, then ours.
          remap=$("$python" "$ROOT/scripts/remap_peer.py" "$picture" $style $interp $workers 5 "$dir/maps") ||
            { echo "wavelle: the remap peer failed" >&2; return 1; }
          echo "${remap#* }" >"$dir/ratios/remap-threads-$workers"
          remap=${remap%% *}
          count=""
          [ $workers = all ] || count=$workers
          WORKERS=$count run_ours "$dir/timing.txt" run --timing --amount 50 --ridges 5 --style $style \
            --interp $interp "$picture" "$dir/first.ppm" || return 1
          ours=$(filter_seconds "$dir/timing.txt")
          echo "$ours" | awk '{ print $1 * 1000 }' >>"$dir/ratios/ours-$key"
          echo "$remap" >>"$dir/ratios/remap-$key"
          awk -v r="$remap" -v o="$ours" 'BEGIN { if (r > 0) print o * 1000 / r }' >>"$dir/ratios/over-remap-$key"
          if [ $workers = all ]; then
            awk -v p="$peer" -v o="$ours" 'BEGIN { if (o > 0) print p / o }' >>"$dir/ratios/first-$style-$interp"
          fi
        done
      done
    done
  done

  echo
  echo "First run of a process: the filter time \`run --timing\` prints, 12 MP RGB, against"
  echo "cv2.remap resampling the same picture through a precomputed map of the same style"
  echo "(CV_16SC2, INTER_LINEAR or INTER_CUBIC, the median of 5 calls), timed beside it on"
  echo "as many threads ($pairs pairs: medians, and the pairs' ratios' median [spread])"
  printf "  %-7s %-9s %-9s %9s %9s  %s\n" style method workers "ours ms" "remap ms" "times remap's time"
  FIRST_WORST_BILINEAR=0 FIRST_WORST_BICUBIC=0
  for style in around out pond; do
    for interp in bilinear bicubic; do
      for workers in all 1; do
        key=$style-$interp-$workers
        value=$(spread <"$dir/ratios/over-remap-$key")
        printf "  %-7s %-9s %-9s %9s %9s  %s\n" $style $interp "$(workers_label $workers)" \
          "$(median <"$dir/ratios/ours-$key")" "$(median <"$dir/ratios/remap-$key")" "$value"
        [ $workers = all ] || continue
        m=${value%% *}
        if [ $interp = bilinear ]; then
          FIRST_WORST_BILINEAR=$(awk -v a="$m" -v b="$FIRST_WORST_BILINEAR" 'BEGIN { print ((a > b) ? a : b) }')
        else
          FIRST_WORST_BICUBIC=$(awk -v a="$m" -v b="$FIRST_WORST_BICUBIC" 'BEGIN { print ((a > b) ? a : b) }')
        fi
      done
    done
  done
  echo "  remap's threads: $(cat "$dir/ratios/remap-threads-all") (all), $(cat "$dir/ratios/remap-threads-1") (one);"
  echo "  the filter also computes its map, remap only resamples"
  echo
  echo "The same first runs on all workers against convert -swirl 90 less its plain read,"
  echo "timed beside them, for information ($pairs pairs: median [spread])"
  printf "  %-7s %-9s %s\n" style method "times faster than -swirl 90"
  for style in around out pond; do
    for interp in bilinear bicubic; do
      printf "  %-7s %-9s %s\n" $style $interp "$(spread <"$dir/ratios/first-$style-$interp")"
    done
  done
}

bench_end_to_end() {
  local convert=$1 python=$2 dir=$3 picture=$4 pairs=$5
  local i t ours peer photo
  photo="$dir/photo.jpg"
  "$convert" "$picture" -quality 92 "$photo" || return 1
  bench_first_runs "$convert" "$python" "$dir" "$picture" "$pairs" || return 1
  echo "wavelle: end to end and batch, $pairs interleaved pairs" >&2
  for i in $(seq "$pairs"); do
    # End to end: ours, then the peer.
    t=$(now)
    run_ours "$dir/e2e.txt" run --timing --amount 50 --ridges 5 --interp bilinear "$photo" "$dir/ours.png" ||
      return 1
    ours=$(elapsed "$t")
    sed -n 's/.*host start-up \([0-9.]*\) s.*/\1/p' "$dir/e2e.txt" >>"$dir/ratios/startup"
    t=$(now); "$convert" "$photo" -swirl 90 "$dir/peer.png" || return 1; peer=$(elapsed "$t")
    echo "$ours" >>"$dir/ratios/e2e-ours"
    echo "$peer" >>"$dir/ratios/e2e-peer"
    awk -v p="$peer" -v o="$ours" 'BEGIN { print p / o }' >>"$dir/ratios/e2e"
  done
  # The same pixels as convert writes them by default.
  "$convert" "$dir/ours.png" "$dir/ours-by-convert.png" || return 1
  local size_ours size_peer
  size_ours=$(stat -c %s "$dir/ours.png")
  size_peer=$(stat -c %s "$dir/ours-by-convert.png")

  # The batch: 20 copies of the photo under their own names.
  local batch=() n
  mkdir -p "$dir/photos" "$dir/out-ours" "$dir/out-peer"
  for n in $(seq -w 1 20); do
    cp "$photo" "$dir/photos/photo$n.jpg"
    batch+=("$dir/photos/photo$n.jpg")
  done
  local batch_ours batch_peer f one_peak batch_peak
  t=$(now)
  run_ours "$dir/batch.txt" run --timing --amount 50 --ridges 5 --interp bilinear "${batch[@]}" \
    --out-dir "$dir/out-ours" || return 1
  batch_ours=$(elapsed "$t")
  t=$(now)
  for f in "${batch[@]}"; do
    "$convert" "$f" -swirl 90 "$dir/out-peer/$(basename "$f" .jpg).png" || return 1
  done
  batch_peer=$(elapsed "$t")
  batch_peak=$(sed -n 's/.*peak memory \([0-9.]*\) MiB.*/\1/p' "$dir/batch.txt")
  one_peak=$(sed -n 's/.*peak memory \([0-9.]*\) MiB.*/\1/p' "$dir/e2e.txt")

  echo
  echo "End to end, JPEG in, PNG out, 12 MP ($pairs pairs)"
  echo "  ours:  $(spread <"$dir/ratios/e2e-ours") s, of which the host's start-up $(spread <"$dir/ratios/startup") s"
  echo "  convert -swirl 90:  $(spread <"$dir/ratios/e2e-peer") s"
  echo "  times faster: $(spread <"$dir/ratios/e2e")"
  echo "  our PNG: $size_ours bytes; convert's PNG of the same pixels: $size_peer bytes"
  echo
  echo "Batch of 20 photos: one \`run ... --out-dir\`: $batch_ours s; a shell loop of convert: $batch_peer s"
  echo "  peak memory: the batch $batch_peak MiB, one file $one_peak MiB"
  echo
  echo "Targets of what a user waits for"
  local e2e size_ratio batch_ratio
  e2e=$(median <"$dir/ratios/e2e")
  size_ratio=$(awk -v a="$size_ours" -v b="$size_peer" 'BEGIN { printf "%.3f", a / b }')
  batch_ratio=$(awk -v p="$batch_peer" -v o="$batch_ours" 'BEGIN { printf "%.2f", p / o }')
  target() { awk -v ok="$1" 'BEGIN { exit !(ok + 0) }' && echo "  [met] $2" || echo "  [MISSED] $2"; }
  target "$(awk -v v="$FIRST_WORST_BILINEAR" 'BEGIN { print (v <= 2) }')" \
    "every style, bilinear, all workers, first run at most 2 times remap's time: slowest median $FIRST_WORST_BILINEAR"
  target "$(awk -v v="$FIRST_WORST_BICUBIC" 'BEGIN { print (v <= 2) }')" \
    "every style, bicubic, all workers, first run at most 2 times remap's INTER_CUBIC: slowest median $FIRST_WORST_BICUBIC"
  target "$(awk -v v="$e2e" 'BEGIN { print (v >= 3) }')" "end to end at least 3 times faster: median $e2e"
  target "$(awk -v v="$size_ratio" 'BEGIN { print (v <= 1.25) }')" \
    "our PNG at most 1.25 times convert's of the same pixels: $size_ratio times"
  target "$(awk -v v="$batch_ratio" 'BEGIN { print (v >= 4) }')" \
    "batch of 20 at least 4 times faster than the shell loop: $batch_ratio times"
  target "$(awk -v b="$batch_peak" -v o="$one_peak" 'BEGIN { print (b <= o * 1.1 + 8) }')" \
    "the batch's peak memory that of one file: $batch_peak MiB against $one_peak MiB"
}

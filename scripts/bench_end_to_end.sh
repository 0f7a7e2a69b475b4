# What a user waits for, against ImageMagick's `convert`, in interleaved pairs:
# each pair runs ours and the peer one after the other, and the median and the
# spread of the pairs' ratios are shown, which cancels most of the drift of a
# shared machine. Sourced by ./wavelle bench after the host's own table; expects
# HOST_EXE, and takes the convert program, the bench directory, the 4000 x 3000
# picture and the number of pairs.
#
#   first run:  the filter time `run --timing` prints (the first run of its
#               process, into a fresh output image), every style, bilinear and
#               bicubic, against convert's -swirl 90 less its plain read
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
# the benchmark stops there.
run_ours() {  # LOG ARGS...
  local log=$1; shift
  wine "$HOST_EXE" "$@" 2>"$log" && return 0
  echo "wavelle: the benchmark stopped: \`wavelle $1\` failed and said:" >&2
  sed 's/^/  /' "$log" >&2
  return 1
}

bench_end_to_end() {
  local convert=$1 dir=$2 picture=$3 pairs=$4
  local i s m t ours peer read swirl photo ratios style interp
  photo="$dir/photo.jpg"
  "$convert" "$picture" -quality 92 "$photo" || return 1
  mkdir -p "$dir/ratios"
  echo "wavelle: end to end and batch, $pairs interleaved pairs" >&2
  for i in $(seq "$pairs"); do
    # The peer's filter: -swirl 90 less its plain read, both timed now.
    t=$(now); "$convert" "$picture" null: || return 1; read=$(elapsed "$t")
    t=$(now); "$convert" "$picture" -swirl 90 null: || return 1; swirl=$(elapsed "$t")
    peer=$(awk -v a="$swirl" -v b="$read" 'BEGIN { print a - b }')
    for style in around out pond; do
      for interp in bilinear bicubic; do
        run_ours "$dir/timing.txt" run --timing --amount 50 --ridges 5 --style $style --interp $interp \
          "$picture" "$dir/first.ppm" || return 1
        ours=$(filter_seconds "$dir/timing.txt")
        awk -v p="$peer" -v o="$ours" 'BEGIN { if (o > 0) print p / o }' >>"$dir/ratios/first-$style-$interp"
      done
    done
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
  echo "First run of a process: the filter time \`run --timing\` prints, 12 MP, against"
  echo "convert -swirl 90 less its plain read, timed beside it ($pairs pairs: median [spread])"
  printf "  %-16s %-9s %s\n" style method "times faster than -swirl 90"
  local worst_bilinear=1e9 worst_bicubic=1e9 value
  for style in around out pond; do
    for interp in bilinear bicubic; do
      value=$(spread <"$dir/ratios/first-$style-$interp")
      printf "  %-16s %-9s %s\n" $style $interp "$value"
      m=${value%% *}
      if [ $interp = bilinear ]; then
        worst_bilinear=$(awk -v a="$m" -v b="$worst_bilinear" 'BEGIN { print ((a < b) ? a : b) }')
      else
        worst_bicubic=$(awk -v a="$m" -v b="$worst_bicubic" 'BEGIN { print ((a < b) ? a : b) }')
      fi
    done
  done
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
  target "$(awk -v v="$worst_bilinear" 'BEGIN { print (v >= 20) }')" \
    "every style, bilinear, first run at least 20 times faster than -swirl 90: slowest median $worst_bilinear"
  target "$(awk -v v="$worst_bicubic" 'BEGIN { print (v >= 10) }')" \
    "every style, bicubic, first run at least 10 times faster than -swirl 90: slowest median $worst_bicubic"
  target "$(awk -v v="$e2e" 'BEGIN { print (v >= 3) }')" "end to end at least 3 times faster: median $e2e"
  target "$(awk -v v="$size_ratio" 'BEGIN { print (v <= 1.25) }')" \
    "our PNG at most 1.25 times convert's of the same pixels: $size_ratio times"
  target "$(awk -v v="$batch_ratio" 'BEGIN { print (v >= 4) }')" \
    "batch of 20 at least 4 times faster than the shell loop: $batch_ratio times"
  target "$(awk -v b="$batch_peak" -v o="$one_peak" 'BEGIN { print (b <= o * 1.1 + 8) }')" \
    "the batch's peak memory that of one file: $batch_peak MiB against $one_peak MiB"
}

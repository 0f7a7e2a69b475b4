# Shared by the tests written in shell: a scratch directory (WORK, removed at exit),
# check NAME CONDITION..., noise COUNT SEED, and checks_done, the summary and the
# exit status.
export WINEDEBUG=-all
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
passed=0 failed=0

check() {  # NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $name" >&2; fi
}

# COUNT bytes of noise on stdout, the same for the same SEED in every run, so that
# a failure can be repeated.
noise() {  # COUNT SEED
  local i state=$2
  for ((i = 0; i < $1; i++)); do
    state=$(((state * 1103515245 + 12345) & 0x7FFFFFFF))
    printf "\\$(printf '%03o' $(((state >> 16) & 255)))"
  done
}

checks_done() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}

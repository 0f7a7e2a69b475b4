# Shared by the tests written in shell: a scratch directory (WORK, removed at exit),
# check NAME CONDITION..., and checks_done, the summary and the exit status.
export WINEDEBUG=-all
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
passed=0 failed=0

check() {  # NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $name" >&2; fi
}

checks_done() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}

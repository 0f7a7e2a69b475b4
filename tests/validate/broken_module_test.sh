#!/usr/bin/env bash
# `wavelle-host validate` on modules that crash or hang in one scenario: that
# scenario, and only the scenarios such a module fails, are reported, the others
# still run, and the program ends with status 2 within the time bound.
#   broken_module_test.sh HOST_EXE BROKEN_DLL
set -u
HOST=$1 BROKEN=$2
. "$(dirname "$0")/../checks.sh"

# validate HOW: runs the quick set on the broken module; sets status, writes out.
validate() {
  WAVELLE_BROKEN=$1 wine "$HOST" validate --quick --timeout 3 --module "$BROKEN" \
    >"$WORK/crlf" 2>"$WORK/err" </dev/null
  status=$?
  tr -d '\r' <"$WORK/crlf" >"$WORK/out"
}

# About is called by one quick scenario only.
for how in crash hang; do
  validate "$how:0"
  word=$([ "$how" = crash ] && echo crashed || echo hung)
  check "$how: status $status, want 2" [ "$status" = 2 ]
  check "$how: the About scenario is reported as $word" grep -q "^FAIL order/about-first: $word" "$WORK/out"
  check "$how: one line per failed scenario" [ "$(grep -c "^FAIL order/about-first" "$WORK/out")" = 1 ]
  check "$how: no other scenario $word" [ "$(grep -c ": $word" "$WORK/out")" = 1 ]
  check "$how: the summary" grep -Eq "^[0-9]+ scenarios, [0-9]+ failed$" "$WORK/out"
done

# A module that cannot be loaded is a usage error.
WAVELLE_BROKEN= wine "$HOST" validate --module "$WORK/none.dll" >"$WORK/out" 2>"$WORK/err" </dev/null
check "missing module: status 1" [ $? = 1 ]
check "missing module: message" grep -q "no such file" "$WORK/err"

checks_done

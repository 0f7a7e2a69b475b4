#!/usr/bin/env bash
# The module's layers as the build enforces them: a probe source that includes one
# header is compiled on the include path of a layer's own sources, and must find
# it or find no such file, as the table says; and no source of the tree climbs
# out of its folder to an include ("../"), which the include roots would not see.
#   layers_test.sh SOURCE_DIR COMPILER LAYER=DIR:DIR... ...
# A LAYER given with no directory is not in this build: its rows are passed over.
set -u
SOURCE=$1 CXX=$2
shift 2
. "$(dirname "$0")/../checks.sh"
declare -A paths
for arg in "$@"; do paths[${arg%%=*}]=${arg#*=}; done

# found LAYER HEADER: whether a source of LAYER that includes HEADER compiles.
# Any failure other than a missing header is reported, and counts as found.
found() {
  local flags=() dir out=$WORK/probe.out
  IFS=: read -ra dirs <<<"${paths[$1]}"
  for dir in "${dirs[@]}"; do flags+=("-I$dir"); done
  printf '#include "%s"\n' "$2" >"$WORK/probe.cpp"
  "$CXX" -std=c++20 -fsyntax-only "${flags[@]}" "$WORK/probe.cpp" >"$out" 2>&1 && return 0
  grep -q "$2: No such file" "$out" && return 1
  echo "$1 including $2 failed otherwise:" >&2
  head -n 5 "$out" >&2
  return 0
}

while read -r layer header expected; do
  [ -z "$layer" ] && continue
  [ -v "paths[$layer]" ] || { check "$layer is given its include path" false; continue; }
  [ -n "${paths[$layer]}" ] || continue
  if found "$layer" "$header"; then result=found; else result=refused; fi
  check "$layer including $header is $expected (was $result)" [ "$result" = "$expected" ]
done <<'EOF'
support    boundary/support.h            found
support    params/vocabulary.h           found
support    params/params.h               refused
support    engine/engine.h               refused
boundary   boundary/filter_globals.h     found
boundary   params/params.h               refused
boundary   engine/engine.h               refused
params     params/params.h               found
params     engine/engine.h               refused
engine     engine/engine.h               found
engine     params/params.h               refused
engine     preview/preview_state.h       refused
engine     dialog/dialog_state.h         refused
preview    preview/preview_state.h       found
preview    engine/engine.h               found
preview    params/params.h               refused
preview    dialog/dialog_state.h         refused
dialog     dialog/dialog_state.h         found
dialog     preview/preview_state.h       found
dialog     params/params.h               refused
run        params/params.h               found
run        dialog/dialog_state.h         found
run        host/cli/exit_codes.h         refused
windows    dialog/dialog_state.h         found
windows    preview/preview_win.h         found
windows    params/params.h               found
windows    host/cli/exit_codes.h         refused
host       host/cli/exit_codes.h         found
host       boundary/host_block.h         found
host       params/vocabulary.h           found
host       resources/resource_ids.h      found
host       params/params.h               refused
host       engine/engine.h               refused
resources  resources/pipl_data.h         found
resources  params/params.h               refused
resources  engine/engine.h               refused
EOF

climbing=$(cd "$SOURCE" && grep -rlE '^\s*#\s*include\s*"\.\./' \
  support boundary params engine preview dialog resources host 2>/dev/null)
check "no include climbs out of its folder${climbing:+: $climbing}" [ -z "$climbing" ]
checks_done

#!/usr/bin/env bash
# Runs a command on a desktop of its own: a copy of the tests' template wine
# prefix with its own wineserver, and its own virtual display, so that its windows
# meet no other program's (a window that appears takes the focus, and with it the
# keys, and the probe of one prefix sees every window of it). Everything it began
# ends with the command, however the command ends; its exit status is the
# command's.
#   own_desktop.sh COMMAND ARGS...
# WAVELLE_TEST_PREFIX names the template (made when missing).
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
template=${WAVELLE_TEST_PREFIX:-}
. "$ROOT/scripts/common.sh"
[ -n "$template" ] || template=$TEST_PREFIX_TEMPLATE
export WINEDEBUG=-all
DESKTOP=$(mktemp -d "${TMPDIR:-/tmp}/wavelle-desktop.XXXXXX") || exit 1
CHILD=""
trap '[ -n "$CHILD" ] && kill "$CHILD" 2>/dev/null; own_desktop_stop; rm -rf "$DESKTOP"' EXIT
# A signal ends the command and everything else, through the trap.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
own_desktop_start "$DESKTOP" "$template" || exit 1
"$@" &
CHILD=$!
wait "$CHILD"
status=$?
CHILD=""
exit $status

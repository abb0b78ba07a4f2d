#!/bin/sh
# Runs an example against a served simulated card, as a user would on the bench's card, and checks
# what it left on CN1's port A: zoblet-dio --serve, the example through zoblet-dio --run, then
# zoblet-dio --get. Usage: run-example.sh ZOBLET_DIO EXPECTED PROGRAM [ARGS...]
set -eu
program=$1 expected=$2
shift 2
runtime=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
"$program" --serve 2>"$runtime/serve.err" &
server=$!
for _ in $(seq 100); do
    grep -q "until ended" "$runtime/serve.err" && break
    sleep 0.1
done
"$program" --run "$@"
got=$("$program" --get CN1.PA)
if [ "$got" != "$expected" ]; then
    echo "CN1.PA is $got after $*, not $expected" >&2
    exit 1
fi
echo "ok: CN1.PA is $got after $*"

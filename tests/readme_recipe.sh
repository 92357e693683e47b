#!/usr/bin/env bash
# The README's CI recipe, taken from README.md and run as it is written, with the program as
# built first on PATH and `./my-client` standing for a client under test: it passes for a client
# that sends its records together, in pieces or over a connection each, and fails, saying why,
# for a client that sends something else or when the listener cannot start.
# Usage: readme_recipe.sh README.md DIRECTORY-OF-TARNWICK-LISTEN
set -u
readme=$1
programs=$(cd "$2" && pwd)
client=$(cd "$(dirname "$0")" && pwd)/support/record_client.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The first sh block after the line that introduces the recipe.
awk '/^A CI step that starts it/ { found = 1 } found && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit } inside { print }' "$readme" > "$work/recipe.sh"
if [ ! -s "$work/recipe.sh" ]; then
    echo "no recipe found in $readme"
    exit 1
fi

failures=0
# Runs the recipe in a fresh directory with `./my-client` sending as $1 and PATH as $2; checks
# its status against $3 ("0" or "fail") and its standard error against the pattern $4.
run() {
    local how=$1 path=$2 expected=$3 pattern=$4
    local dir="$work/$how"
    mkdir -p "$dir"
    printf '#!/bin/sh\nexec python3 "%s" %s "$@"\n' "$client" "$how" > "$dir/my-client"
    chmod +x "$dir/my-client"
    local status=0
    (cd "$dir" && PATH=$path timeout 120 sh "$work/recipe.sh" > "$dir/out" 2> "$dir/err") || status=$?
    local ok=1
    if [ "$expected" = 0 ]; then [ "$status" -eq 0 ] || ok=0; else [ "$status" -ne 0 ] || ok=0; fi
    # A recipe that hangs is ended by timeout with 124: never what any case expects.
    [ "$status" -ne 124 ] || ok=0
    grep -q -E "$pattern" "$dir/err" || ok=0
    if [ "$ok" = 1 ]; then
        echo "ok: $how: status $status"
    else
        echo "FAILED: $how: status $status, expected $expected and standard error matching $pattern"
        sed 's/^/  stderr: /' "$dir/err"
        sed 's/^/  stdout: /' "$dir/out"
        failures=$((failures + 1))
    fi
}

built="$programs:$PATH"
run together "$built" 0 '^summary: 2 records, 104 bytes, 2 without notes'
run pieces "$built" 0 '^summary: 2 records, 104 bytes, 2 without notes'
run reconnecting "$built" 0 '^summary: 2 records, 104 bytes, 2 without notes'
run one-record "$built" fail \
    '^tarnwick-listen: once the client was done, 1 record had come of the 2 that --count expects$'
run utf8 "$built" fail '^summary: 1 records, .* looks_like_utf8 1'

# A listener that cannot listen: the program as built, asked for an address this machine does
# not have (a documentation address; nothing is sent to it).
mkdir -p "$work/unable"
printf '#!/bin/sh\nexec "%s/tarnwick-listen" "$@" --address 192.0.2.1\n' "$programs" \
    > "$work/unable/tarnwick-listen"
chmod +x "$work/unable/tarnwick-listen"
run together "$work/unable:$PATH" fail '^tarnwick-listen: cannot listen on 192\.0\.2\.1:0: '

echo "$((6 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]

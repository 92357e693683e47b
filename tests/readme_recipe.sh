#!/usr/bin/env bash
# The CI recipe of the README and of tarnwick-listen(1), taken from README.md and the manual page
# and run as they are written, with the program as built first on PATH and `./my-client` (the
# manual's `./client`) standing for a client under test: each passes for a client that sends its
# records together, in pieces or over a connection each, and fails, saying why, for a client
# that sends something else or when the listener cannot start.
# Usage: readme_recipe.sh README.md tarnwick-listen.1 DIRECTORY-OF-TARNWICK-LISTEN
set -u
readme=$1
manual=$2
programs=$(cd "$3" && pwd)
client=$(cd "$(dirname "$0")" && pwd)/support/record_client.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The README's: the first sh block after the line that introduces it.
awk '/^A CI step that starts it/ { found = 1 } found && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit } inside { print }' "$readme" > "$work/readme.sh"
# The manual's: the first example, its roff escapes undone.
awk '/^A CI step:/ { found = 1 } found && /^\.nf$/ { inside = 1; next }
     inside && /^\.fi$/ { exit } inside { print }' "$manual" |
    sed -e 's/\\-/-/g' -e 's/\\&//g' -e 's/\\e/\\/g' > "$work/manual.sh"
for recipe in readme manual; do
    if [ ! -s "$work/$recipe.sh" ]; then
        echo "no recipe found for $recipe"
        exit 1
    fi
done

failures=0
# Runs the recipe in a fresh directory with `./my-client` sending as $1 and PATH as $2; checks
# its status against $3 ("0" or "fail") and its standard error against the pattern $4.
run() {
    local how=$1 path=$2 expected=$3 pattern=$4
    local dir="$work/$recipe-$how"
    mkdir -p "$dir"
    printf '#!/bin/sh\nexec python3 "%s" %s "$@"\n' "$client" "$how" > "$dir/my-client"
    chmod +x "$dir/my-client"
    ln -s my-client "$dir/client"
    local status=0
    (cd "$dir" && PATH=$path timeout 120 sh "$work/$recipe.sh" > "$dir/out" 2> "$dir/err") ||
        status=$?
    local ok=1
    if [ "$expected" = 0 ]; then [ "$status" -eq 0 ] || ok=0; else [ "$status" -ne 0 ] || ok=0; fi
    # A recipe that hangs is ended by timeout with 124: never what any case expects.
    [ "$status" -ne 124 ] || ok=0
    grep -q -E "$pattern" "$dir/err" || ok=0
    if [ "$ok" = 1 ]; then
        echo "ok: $recipe: $how: status $status"
    else
        echo "FAILED: $recipe: $how: status $status, expected $expected and standard error" \
            "matching $pattern"
        sed 's/^/  stderr: /' "$dir/err"
        sed 's/^/  stdout: /' "$dir/out"
        failures=$((failures + 1))
    fi
}

built="$programs:$PATH"
# A listener that cannot listen: the program as built, asked for an address this machine does
# not have (a documentation address; nothing is sent to it).
mkdir -p "$work/unable"
printf '#!/bin/sh\nexec "%s/tarnwick-listen" "$@" --address 192.0.2.1\n' "$programs" \
    > "$work/unable/tarnwick-listen"
chmod +x "$work/unable/tarnwick-listen"

passed=0
for recipe in readme manual; do
    run together "$built" 0 '^summary: 2 records, 104 bytes, 2 without notes'
    run pieces "$built" 0 '^summary: 2 records, 104 bytes, 2 without notes'
    run reconnecting "$built" 0 '^summary: 2 records, 104 bytes, 2 without notes'
    run one-record "$built" fail \
        '^tarnwick-listen: once the client was done, 1 record had come of the 2 that --count expects$'
    run utf8 "$built" fail '^summary: 1 record, .* looks_like_utf8 1'
    run unable "$work/unable:$PATH" fail '^tarnwick-listen: cannot listen on 192\.0\.2\.1:0: '
    passed=$((passed + 6))
done

echo "$((passed - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]

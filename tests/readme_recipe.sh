#!/usr/bin/env bash
# The CI recipes of the README and of tarnwick-listen(1), taken from README.md and the manual page
# and run as they are written, with the program as built first on PATH and `./my-client` (the
# manual's `./client`) standing for a client under test: the one command that runs the client
# and gives the verdict, and the shell script. Each passes for a client that sends its records
# together, in pieces or over a connection each, and fails, saying why, for a client that sends
# something else or when the listener cannot start.
# Usage: readme_recipe.sh README.md tarnwick-listen.1 DIRECTORY-OF-TARNWICK-LISTEN
set -u
readme=$1
manual=$2
programs=$(cd "$3" && pwd)
client=$(cd "$(dirname "$0")" && pwd)/support/record_client.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The README's: the first sh block after the line that starts with $1.
readme_block() {
    awk -v start="$1" 'index($0, start) == 1 { found = 1 } found && /^```sh$/ { inside = 1; next }
         inside && /^```$/ { exit } inside { print }' "$readme"
}
readme_block '### In CI: one command' > "$work/readme-command.sh"
readme_block 'Without the one command, a CI step' > "$work/readme.sh"
# The manual's: the first example after the line that starts with $1, its roff escapes undone.
manual_example() {
    awk -v start="$1" 'index($0, start) == 1 { found = 1 } found && /^\.nf$/ { inside = 1; next }
         inside && /^\.fi$/ { exit } inside { print }' "$manual" |
        sed -e 's/\\-/-/g' -e 's/\\&//g' -e 's/\\e/\\/g'
}
manual_example 'A CI step that runs the client' > "$work/manual-command.sh"
manual_example 'A CI step in a shell script' > "$work/manual.sh"
for recipe in readme-command readme manual-command manual; do
    if [ ! -s "$work/$recipe.sh" ]; then
        echo "no recipe found for $recipe"
        exit 1
    fi
done

failures=0
# Runs the recipe in a fresh directory with `./my-client` sending as $1 and PATH as $2; checks
# its status against $3 ("0" or "fail") and its standard error against the pattern $4 (after
# a "!": that no line matches it).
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
    if [ "${pattern#!}" != "$pattern" ]; then
        ! grep -q -E "${pattern#!}" "$dir/err" || ok=0
    else
        grep -q -E "$pattern" "$dir/err" || ok=0
    fi
    if [ "$ok" = 1 ]; then
        echo "ok: $recipe: $how: status $status"
    else
        echo "FAILED: $recipe: $how: status $status, expected $expected and standard error" \
            "matching '$pattern'"
        sed 's/^/  stderr: /' "$dir/err"
        sed 's/^/  stdout: /' "$dir/out"
        failures=$((failures + 1))
    fi
}

built="$programs:$PATH"
# A listener that cannot listen: the program as built, asked for an address this machine does
# not have (a documentation address; nothing is sent to it) in place of the recipe's own.
mkdir -p "$work/unable"
cat > "$work/unable/tarnwick-listen" <<EOF
#!/usr/bin/env bash
options=()
while [ \$# -gt 0 ] && [ "\$1" != -- ]; do
    if [ "\$1" = --address ]; then shift 2; continue; fi
    options+=("\$1")
    shift
done
exec "$programs/tarnwick-listen" --address 192.0.2.1 "\${options[@]}" "\$@"
EOF
chmod +x "$work/unable/tarnwick-listen"

passed=0
for recipe in readme-command manual-command; do
    run together "$built" 0 '!^tarnwick-listen:'
    run pieces "$built" 0 '!^tarnwick-listen:'
    run reconnecting "$built" 0 '!^tarnwick-listen:'
    run one-record "$built" fail \
        '^tarnwick-listen: record 2 is missing: expected\.txt has "bob:world"$'
    run utf8 "$built" fail \
        '^tarnwick-listen: record 1 .*\(notes: .*looks_like_utf8'
    run wrong-text "$built" fail \
        '^tarnwick-listen: record 2 is "bob:wrld" where expected\.txt has "bob:world"$'
    run exits-3 "$built" fail '^tarnwick-listen: the client exited with status 3$'
    run unable "$work/unable:$PATH" fail '^tarnwick-listen: cannot listen on 192\.0\.2\.1:0: '
    passed=$((passed + 8))
done
for recipe in readme manual; do
    run together "$built" 0 '^summary: 2 records, 104 bytes, 2 without notes'
    run pieces "$built" 0 '^summary: 2 records, 104 bytes, 2 without notes'
    run reconnecting "$built" 0 '^summary: 2 records, 104 bytes, 2 without notes'
    run one-record "$built" fail \
        '^tarnwick-listen: once the client was done, 1 record had come of the 2 that expected\.txt lists$'
    run utf8 "$built" fail '^summary: 1 record, .* looks_like_utf8 1'
    run wrong-text "$built" fail \
        '^tarnwick-listen: record 2 is "bob:wrld" where expected\.txt has "bob:world"$'
    # The client's failure ends the step at once, with the client's status.
    run exits-3 "$built" fail '^listening on 127\.0\.0\.1:'
    run unable "$work/unable:$PATH" fail '^tarnwick-listen: cannot listen on 192\.0\.2\.1:0: '
    passed=$((passed + 8))
done

echo "$((passed - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]

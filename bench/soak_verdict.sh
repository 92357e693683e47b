#!/usr/bin/env bash
# Soak of the verdict a CI job takes from tarnwick-listen: the README's two CI recipes, the one
# command and the shell script, each run as written RUNS times (default 500) with `./my-client`
# the tests' C client (tests/clients/record_client.c) writing its two records in one write, the
# client whose SIGUSR1 once came just as --count was met. Every run must pass; the script prints
# how many did and the statuses of those that did not, and keeps their output in a folder it
# names.
# Usage: bench/soak_verdict.sh [RUNS] [BUILD-DIRECTORY]   (default build/default)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-500}
build=$(cd "${2:-$root/build/default}" && pwd)
programs=$build/src/listen
work=$(mktemp -d)
kept=$(mktemp -d)

for built in "$programs/tarnwick-listen" "$build/tests/record_client"; do
    [ -x "$built" ] || { echo "soak_verdict: $built is not built" >&2; exit 1; }
done
printf '#!/bin/sh\nexec "%s" together "$@"\n' "$build/tests/record_client" > "$work/my-client"
chmod +x "$work/my-client"

# The README's recipe: the first sh block after the line that starts with $1, as
# tests/readme_recipe.sh takes it.
readme_block() {
    awk -v start="$1" 'index($0, start) == 1 { found = 1 } found && /^```sh$/ { inside = 1; next }
         inside && /^```$/ { exit } inside { print }' "$root/README.md"
}
readme_block '### In CI: one command' > "$work/command.sh"
readme_block 'Without the one command, a CI step' > "$work/script.sh"

failed_total=0
for recipe in command script; do
    if [ ! -s "$work/$recipe.sh" ]; then
        echo "soak_verdict: no $recipe recipe found in README.md" >&2
        exit 1
    fi
    passed=0
    declare -A statuses=()
    started=$(date +%s)
    for run in $(seq "$runs"); do
        dir="$work/$recipe-run"
        rm -rf "$dir"
        mkdir -p "$dir"
        ln -s "$work/my-client" "$dir/my-client"
        status=0
        (cd "$dir" && PATH="$programs:$PATH" timeout 60 sh "$work/$recipe.sh" >"$dir/out" 2>"$dir/err") ||
            status=$?
        if [ "$status" -eq 0 ]; then
            passed=$((passed + 1))
        else
            statuses[$status]=$((${statuses[$status]:-0} + 1))
            cp -r "$dir" "$kept/$recipe-$run"
        fi
    done
    seconds=$(($(date +%s) - started))
    line="soak_verdict: $recipe: $passed of $runs passed in $seconds s"
    for status in "${!statuses[@]}"; do line+="; status $status: ${statuses[$status]}"; done
    echo "$line"
    failed_total=$((failed_total + runs - passed))
    unset statuses
done
rm -rf "$work"
if [ "$failed_total" -eq 0 ]; then
    rmdir "$kept"
else
    echo "soak_verdict: the failed runs' output is in $kept"
fi
[ "$failed_total" -eq 0 ]

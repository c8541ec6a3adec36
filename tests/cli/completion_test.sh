#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion of loupex-cli, sourced as bash-completion would: what it offers for a
# few words typed so far. Usage: completion_test.sh <completion file>
set -u
source "$1"

failures=0
# expect "<words typed, the last one being completed>" "<offers, sorted, space-separated>"
expect() {
    local line=$1 wanted=$2
    read -r -a COMP_WORDS <<<"$line"
    # A line ending in a space completes an empty word.
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _loupex_cli
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
    if [[ $got != "$wanted" ]]; then
        echo "FAIL: '$line' offered '$got', wanted '$wanted'"
        failures=$((failures + 1))
    fi
}

expect "loupex-cli d" "delete download"
expect "loupex-cli " "delete download frames key list ports snapshot upload"
expect "loupex-cli --j" "--json"
expect "loupex-cli key zoom-" "zoom-in zoom-out"
expect "loupex-cli --port 3 key l" "left lock"
expect "loupex-cli download --" "--all --dir --force --format --json --new --port"
expect "loupex-cli delete --" "--all --json --port --yes"
expect "loupex-cli download --format t" "tiff"
expect "loupex-cli list --f" ""

if ! complete -p loupex-cli >/dev/null; then
    echo "FAIL: no completion registered for loupex-cli"
    failures=$((failures + 1))
fi
exit $((failures > 0))

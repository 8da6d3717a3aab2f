#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# What people read of the tool besides its results: `version`, help wrapped to the width at
# word boundaries without the parser's type tags, and the shell completions (bash run for real;
# zsh and fish parsed, where they are installed).
#
#   help_output.sh MATCHPROOF_CLI
set -eu
cli=$1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

[ "$("$cli" version)" = "$("$cli" --version)" ] || fail "version differs from --version"
"$cli" version | grep -Eq '^matchproof [0-9]+\.[0-9]+\.[0-9]+' || fail "version: $("$cli" version)"

for width in 60 80 100; do
  for command in list check scan help version; do
    text=$(COLUMNS=$width "$cli" help "$command")
    # Hand-wrapped descriptions may reach 90 columns; what the formatter wraps stays inside.
    long=$(printf '%s\n' "$text" | awk -v w="$width" 'length($0) > (w > 90 ? w : 90)')
    [ -z "$long" ] || fail "help $command at $width columns has longer lines: $long"
    tags='TEXT:|UINT|:\{|-[a-z-]+ TEXT|[A-Z] TEXT'
    if printf '%s\n' "$text" | grep -Eq "$tags"; then
      fail "help $command shows type tags: $(printf '%s\n' "$text" | grep -E "$tags")"
    fi
  done
done
# A word is never cut: every word of a description is whole in the wrapped help.
COLUMNS=60 "$cli" help scan | grep -q 'MATCHPROOF_FINGERPRINT_KEY_FILE' ||
  fail "a long word was cut at 60 columns"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$cli" help --completion bash >"$scratch/matchproof.bash"
"$cli" help --completion zsh >"$scratch/_matchproof"
"$cli" help --completion fish >"$scratch/matchproof.fish"
if "$cli" help --completion tcsh >/dev/null 2>&1; then fail "an unknown shell was accepted"; fi

complete_bash() {
  # complete_bash WORD...: the completions bash offers for the last word.
  bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _matchproof
           printf "%s\n" "${COMPREPLY[@]}"' sh "$scratch/matchproof.bash" "$@"
}
complete_bash matchproof s | grep -qx scan || fail "bash: 'matchproof s' does not offer scan"
complete_bash matchproof scan --fo | grep -qx -- --format || fail "bash: scan --fo"
[ "$(complete_bash matchproof scan --format '' | tr '\n' ' ')" = "human jsonl sarif " ] ||
  fail "bash: the values of --format: $(complete_bash matchproof scan --format '')"
complete_bash matchproof check --al | grep -qx -- --all || fail "bash: check --al"
# Every long option of scan's help is offered.
for option in $("$cli" help scan | grep -Eo -- '--[a-z][a-z-]+' | sort -u); do
  complete_bash matchproof scan -- | grep -qx -- "$option" ||
    complete_bash matchproof scan "$option" | grep -qx -- "$option" ||
    fail "bash: scan does not offer $option"
done

if command -v zsh >/dev/null 2>&1; then
  zsh -n "$scratch/_matchproof" || fail "zsh cannot parse its completion"
else
  echo "zsh not installed: its completion not parsed"
fi
if command -v fish >/dev/null 2>&1; then
  fish --no-execute "$scratch/matchproof.fish" || fail "fish cannot parse its completion"
  fish -c "source $scratch/matchproof.fish; complete -C 'matchproof scan --fo'" |
    grep -q -- '^--format' || fail "fish: scan --fo"
else
  echo "fish not installed: its completion not checked"
fi

[ "$failures" -eq 0 ] || exit 1
echo "help and completions: as expected"

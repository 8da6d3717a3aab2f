#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The pre-commit framework runs the repository's hook as docs/scan.md configures it: from a
# `repo:` at a tag, on the staged files. A staged card number blocks the commit; a clean commit
# goes through. Skipped (77) when the framework or git is not installed.
#
#   pre_commit_hook.sh MATCHPROOF_CLI SOURCE_DIR
set -eu
cli=$1
source=$2
command -v pre-commit >/dev/null 2>&1 || { echo "pre-commit is not installed"; exit 77; }
command -v git >/dev/null 2>&1 || { echo "git is not installed"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export PRE_COMMIT_HOME="$scratch/cache" HOME="$scratch" GIT_CONFIG_NOSYSTEM=1
git config --global user.email test@example.org
git config --global user.name test
git config --global init.defaultBranch main
mkdir "$scratch/bin"
ln -s "$cli" "$scratch/bin/matchproof"
PATH="$scratch/bin:$PATH"

# The hook repository: this project's hook definition at a tag.
git init -q "$scratch/hooks"
cp "$source/.pre-commit-hooks.yaml" "$scratch/hooks/"
git -C "$scratch/hooks" add .pre-commit-hooks.yaml
git -C "$scratch/hooks" commit -q -m hooks
git -C "$scratch/hooks" tag v1.0.0

# A project that uses it, configured as the documentation shows.
git init -q "$scratch/project"
cd "$scratch/project"
cat >.pre-commit-config.yaml <<CONFIG
repos:
  - repo: $scratch/hooks
    rev: v1.0.0
    hooks:
      - id: matchproof
CONFIG
git add .pre-commit-config.yaml
git commit -q -m config
pre-commit install >/dev/null

printf 'nothing to see here\n' >notes.txt
git add notes.txt
git commit -q -m clean || { echo "FAIL: a clean commit was refused"; exit 1; }

printf 'refund to card 4111 1111 1111 1111 as agreed\n' >refund.txt
git add refund.txt
if git commit -q -m card >"$scratch/out" 2>&1; then
  echo "FAIL: a staged card number was committed"
  cat "$scratch/out"
  exit 1
fi
grep -q 'refund.txt:1:16: luhn10' "$scratch/out" || {
  echo "FAIL: the hook did not name the finding"
  cat "$scratch/out"
  exit 1
}
[ -z "$(git log --format=%s -1 | grep card)" ] || { echo "FAIL: the commit was made"; exit 1; }
echo "pre-commit hook: clean commit passed, staged card blocked"

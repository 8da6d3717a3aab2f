#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks through the command that the filter options never move a finding's level or score.

    check_confidence.py MATCHPROOF LINES_TSV

The rows of the real-text table are written one a file, and the whole table once more as one
file. The default report must be exactly the medium and high findings of a run with
--min-confidence low, and a run with --validators V (and --all-matches) exactly the V findings
of a run of all validators, for a few V, with the same offsets, levels, scores and context words.
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_lines import read_rows  # noqa: E402

VALIDATORS = ['ip', 'sedol', 'luhn10', 'ssn']


def scan(matchproof, directory, *options):
    command = [matchproof, 'scan', '--format', 'jsonl', '--show-values', '-j', '2', *options,
               directory]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode not in (0, 1):
        sys.exit(f'{" ".join(command)} failed ({result.returncode}): {result.stderr}')
    keys = ('path', 'offset', 'length', 'validator', 'confidence', 'score', 'context')
    return sorted(tuple(json.loads(line)[k] for k in keys) for line in result.stdout.splitlines())


def compare(what, got, wanted):
    if got == wanted:
        return True
    print(f'{what}: {len(got)} findings against {len(wanted)}')
    for f in sorted(set(got) - set(wanted))[:10]:
        print(f'  only in the filtered run: {f}')
    for f in sorted(set(wanted) - set(got))[:10]:
        print(f'  missing from the filtered run: {f}')
    return False


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: check_confidence.py MATCHPROOF LINES_TSV')
    matchproof, table = sys.argv[1], sys.argv[2]
    rows = read_rows(table)
    ok = True
    with tempfile.TemporaryDirectory(prefix='realtext-confidence-') as directory:
        for index, row in enumerate(rows):
            with open(os.path.join(directory, f'{index:04d}.txt'), 'w', encoding='utf-8') as f:
                f.write(row['scanned'] + '\n')
        with open(os.path.join(directory, 'all.txt'), 'w', encoding='utf-8') as f:
            f.write(''.join(row['scanned'] + '\n' for row in rows))
        for matches in ([], ['--all-matches']):
            low = scan(matchproof, directory, '--min-confidence', 'low', *matches)
            ok &= compare(f'default{" ".join([""] + matches)}', scan(matchproof, directory, *matches),
                          [f for f in low if f[4] != 'low'])
        every = scan(matchproof, directory, '--min-confidence', 'low', '--all-matches')
        for v in VALIDATORS:
            ok &= compare(f'--validators {v}',
                          scan(matchproof, directory, '--min-confidence', 'low', '--all-matches',
                               '--validators', v),
                          [f for f in every if f[3] == v])
    print(f'{len(rows)} rows: ' + ('levels and scores do not depend on the filter' if ok else
                                   'the filter changed findings'))
    sys.exit(0 if ok else 1)


if __name__ == '__main__':
    main()

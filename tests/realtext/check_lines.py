#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Runs `matchproof scan` over each row of the real-text table and compares with its label.

    check_lines.py MATCHPROOF LINES_TSV [--update]

Each row's text is scanned on its own (one file per row, so that no row lends context words
or a column to another), once per level the table asks about:
  none            the default report (medium and up) holds nothing;
  KIND>=LEVEL     a run with --min-confidence LEVEL reports KIND; with a value (the 'value'
                  column, '|' between several), a finding of KIND for each, compared by their
                  digits (so a prefix or separators kept or dropped do not matter).
Rows marked 'ok' must hold: any that does not fails the test. Rows marked 'fails-today' are
what the rules do not meet yet: they are counted, and those that hold now are listed, so that a
rule fix flips their marks (--update writes 'ok' into the rows that hold now, and marks rows
left unmarked; it never marks a row as failing that was 'ok').
"""
import collections
import json
import os
import re
import subprocess
import sys
import tempfile

LEVELS = {'low': 0, 'medium': 1, 'high': 2}
COLUMNS = ['expect', 'value', 'known', 'source', 'licence', 'text']


def read_rows(path):
    rows = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            cells = line.split('\t')
            if cells == COLUMNS:
                continue
            if len(cells) != len(COLUMNS):
                sys.exit(f'{path}:{number}: {len(cells)} columns, expected {len(COLUMNS)} '
                         f'({", ".join(COLUMNS)})')
            row = dict(zip(COLUMNS, cells))
            row['line'] = number
            if row['expect'] != 'none' and not re.fullmatch(r'[a-z0-9]+>=(low|medium|high)',
                                                            row['expect']):
                sys.exit(f'{path}:{number}: expectation {row["expect"]!r} is neither "none" nor '
                         'KIND>=LEVEL')
            if row['known'] not in ('ok', 'fails-today', ''):
                sys.exit(f'{path}:{number}: known {row["known"]!r} is neither "ok" nor '
                         '"fails-today"')
            if not row['source'] or not row['licence']:
                sys.exit(f'{path}:{number}: every row names its source and licence')
            # A row may hold a few lines of its source; the table writes a line break as ⏎ and
            # a tab as ⇥.
            row['scanned'] = row['text'].replace('⏎', '\n').replace('⇥', '\t')
            rows.append(row)
    return rows


def scan(matchproof, directory, level):
    command = [matchproof, 'scan', '--format', 'jsonl', '--show-values', '-j', '2']
    if level != 'medium':
        command += ['--min-confidence', level]
    result = subprocess.run(command + [directory], capture_output=True, text=True)
    if result.returncode not in (0, 1):
        sys.exit(f'{" ".join(command)} failed ({result.returncode}): {result.stderr}')
    findings = collections.defaultdict(list)
    for line in result.stdout.splitlines():
        finding = json.loads(line)
        findings[os.path.basename(finding['path'])].append(finding)
    return findings


def digits(text):
    return re.sub(r'[^0-9]', '', text)


def holds(row, findings):
    """(whether the row's label holds, what was reported)."""
    if row['expect'] == 'none':
        found = findings['medium'][row['file']]
        return not found, found
    kind, level = row['expect'].split('>=')
    found = findings[level][row['file']]
    of_kind = [f for f in found if f['validator'] == kind]
    if not row['value']:
        return bool(of_kind), found
    wanted = [digits(v) for v in row['value'].split('|')]
    return all(any(digits(f['value']) == w for f in of_kind) for w in wanted), found


def describe(found):
    return ', '.join(f"{f['validator']} {f['confidence']} '{f['value']}'" for f in found) \
        or 'nothing'


def main():
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] != '--update'):
        sys.exit('usage: check_lines.py MATCHPROOF LINES_TSV [--update]')
    matchproof, table = sys.argv[1], sys.argv[2]
    rows = read_rows(table)
    with tempfile.TemporaryDirectory(prefix='realtext-lines-') as directory:
        for index, row in enumerate(rows):
            row['file'] = f'{index:04d}.txt'
            with open(os.path.join(directory, row['file']), 'w', encoding='utf-8') as f:
                f.write(row['scanned'] + '\n')
        levels = {'medium'} | {r['expect'].split('>=')[1] for r in rows if r['expect'] != 'none'}
        findings = {level: scan(matchproof, directory, level) for level in levels}

    broken, now_hold, unmarked = [], [], []
    still_failing = collections.Counter()
    for row in rows:
        ok, found = holds(row, findings)
        row['holds'] = ok
        label = f"{table}:{row['line']}: {row['expect']}{' ' + row['value'] if row['value'] else ''}"
        if row['known'] == '':
            unmarked.append(f'{label}: unmarked; today {"holds" if ok else "fails"} '
                            f'({describe(found)})')
        elif row['known'] == 'ok' and not ok:
            broken.append(f"{label}: reported {describe(found)}\n    {row['text']}")
        elif row['known'] == 'fails-today':
            if ok:
                now_hold.append(f"{label}: holds now\n    {row['text']}")
            else:
                kind = 'false alarm' if row['expect'] == 'none' else 'miss'
                reported = {f['validator'] for f in found}
                what = row['expect'].split('>=')[0] if row['expect'] != 'none' else \
                    ','.join(sorted(reported)) or '?'
                still_failing[f'{kind}: {what}'] += 1

    print(f'{len(rows)} rows: {sum(r["known"] == "ok" for r in rows)} marked ok, '
          f'{sum(r["known"] == "fails-today" for r in rows)} marked fails-today')
    if still_failing:
        print('fails-today rows still failing: ' +
              ', '.join(f'{k} {n}' for k, n in sorted(still_failing.items())))
    if now_hold:
        print(f'{len(now_hold)} fails-today rows hold now (mark them ok, or run with --update):')
        print('\n'.join(now_hold))
    if len(sys.argv) == 4:
        update(table, rows)
        unmarked = []
    if unmarked:
        print('rows without a mark (run with --update):\n' + '\n'.join(unmarked))
    if broken:
        print(f'{len(broken)} rows marked ok do not hold:\n' + '\n'.join(broken))
    return 1 if broken or unmarked else 0


def update(table, rows):
    """Marks 'ok' the rows that hold now, 'fails-today' the unmarked rows that do not."""
    by_line = {r['line']: r for r in rows}
    with open(table, encoding='utf-8') as f:
        lines = f.read().split('\n')
    for number, row in by_line.items():
        cells = lines[number - 1].split('\t')
        if row['holds']:
            cells[2] = 'ok'
        elif cells[2] == '':
            cells[2] = 'fails-today'
        lines[number - 1] = '\t'.join(cells)
    with open(table, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines))
    print(f'{table}: marks updated')


if __name__ == '__main__':
    sys.exit(main())

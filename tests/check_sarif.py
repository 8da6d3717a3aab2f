#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks `matchproof scan --format sarif` against the SARIF 2.1.0 schema, and what the schema
cannot see: rules and results agree, regions point at the numbers, fingerprints are keyed
(stable under one key, different under another, never the value), no raw value leaks while
values are masked, and the per-user key is created private on first use.

usage: check_sarif.py MATCHPROOF SCHEMA SAMPLE
"""
import json
import os
import re
import stat
import subprocess
import sys
import tempfile

import jsonschema


def main():
    binary, schema_path, sample_path = sys.argv[1:4]
    with open(schema_path, encoding='utf-8') as f:
        schema = json.load(f)
    validator = jsonschema.Draft4Validator(schema)
    sample = open(sample_path, 'rb').read()
    failures = []

    def check(condition, message):
        if not condition:
            failures.append(message)

    with tempfile.TemporaryDirectory() as tmp:
        key_a = os.path.join(tmp, 'a.key')
        key_b = os.path.join(tmp, 'b.key')
        for path, key in ((key_a, '0' * 32 + 'a' * 32), (key_b, 'b' * 64)):
            with open(path, 'w') as f:
                f.write(key + '\n')
            os.chmod(path, 0o600)
        env = {k: v for k, v in os.environ.items() if k != 'MATCHPROOF_FINGERPRINT_KEY_FILE'}
        env['XDG_CONFIG_HOME'] = os.path.join(tmp, 'config')

        def sarif(*args, stdin=b''):
            run = subprocess.run([binary, 'scan', '--format', 'sarif', *args], input=stdin,
                                 capture_output=True, env=env)
            document = json.loads(run.stdout)
            errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
            for error in errors[:5]:
                failures.append(f'{args}: schema: {"/".join(map(str, error.path))}: '
                                f'{error.message[:200]}')
            return run.returncode, document, run.stderr.decode()

        status, shown, _ = sarif('--key-file', key_a, '--show-values', sample_path)
        check(status == 1, f'exit status {status} for a sample with findings')
        run = shown['runs'][0]
        rules = [r['id'] for r in run['tool']['driver']['rules']]
        check(len(rules) == len(set(rules)) and len(rules) >= 30, f'rules: {rules}')
        results = run['results']
        check(len(results) >= 4, f'{len(results)} results')
        lines = sample.split(b'\n')
        for r in results:
            check(rules[r['ruleIndex']] == r['ruleId'], f'rule index of {r["ruleId"]}')
            region = r['locations'][0]['physicalLocation']['region']
            start, length = region['byteOffset'], region['byteLength']
            value = sample[start:start + length].decode()
            check(r['properties']['value'] == value, f'region {region} holds {value!r}')
            line = lines[region['startLine'] - 1]
            column = region['startColumn'] - 1
            check(line[column:column + length].decode() == value, f'line/column of {value!r}')
            check(region['endColumn'] == region['startColumn'] + len(value), 'endColumn')
            fingerprint = r['fingerprints']['matchproofValue/v1']
            check(re.fullmatch('[0-9a-f]{64}', fingerprint) is not None, 'fingerprint form')
            digits = re.sub('[^0-9A-Za-z]', '', value)
            check(digits not in fingerprint, 'fingerprint holds the value')
        check(run['invocations'][0]['executionSuccessful'] is True, 'execution successful')

        # The same key gives the same fingerprints, another key others; masking changes none.
        _, masked, _ = sarif('--key-file', key_a, sample_path)
        _, other, _ = sarif('--key-file', key_b, sample_path)
        prints = lambda d: [r['fingerprints'] for r in d['runs'][0]['results']]
        check(prints(masked) == prints(shown), 'masking changed the fingerprints')
        check(all(a != b for a, b in zip(prints(masked), prints(other))),
              'another key gave the same fingerprints')
        text = json.dumps(masked)
        for r in shown['runs'][0]['results']:
            value = r['properties']['value']
            check(value not in text, f'raw value {value!r} in the masked document')

        # Standard input (no uri), and an unreadable input (a notification, status 2).
        status, piped, _ = sarif('--key-file', key_a, '-', stdin=sample)
        location = piped['runs'][0]['results'][0]['locations'][0]['physicalLocation']
        check('uri' not in location['artifactLocation'], 'standard input has no uri')
        status, failed, _ = sarif('--key-file', key_a, os.path.join(tmp, 'missing.log'),
                                  sample_path)
        invocation = failed['runs'][0]['invocations'][0]
        check(status == 2 and invocation['executionSuccessful'] is False and
              'missing.log' in invocation['toolExecutionNotifications'][0]['message']['text'],
              f'unreadable input: status {status}, {invocation}')

        # Without a key file, a per-user key is created, private, and used again.
        status, first, _ = sarif(sample_path)
        key_file = os.path.join(tmp, 'config', 'matchproof', 'fingerprint.key')
        check(os.path.exists(key_file), 'no per-user key created')
        if os.path.exists(key_file):
            check(stat.S_IMODE(os.stat(key_file).st_mode) == 0o600, 'key file mode')
        _, second, _ = sarif(sample_path)
        check(prints(first) == prints(second), 'the per-user key changed between runs')
        check(prints(first) != prints(masked), 'the per-user key equals the test key')

    for failure in failures:
        print('FAIL:', failure)
    print(f'{len(failures)} failures')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

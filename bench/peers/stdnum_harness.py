# SPDX-License-Identifier: Apache-2.0
"""Times python-stdnum's own validity functions over the corpora in a directory.

usage: stdnum_harness.py CORPUS_DIR SECONDS
Prints one JSON object: alias -> {"function", "calls_per_second", "valid_share"}.
"""
import importlib
import json
import os
import sys
import time


def stripped(function):
    """For functions that read digits only: spaces and dashes removed first, inside the call."""
    def call(text):
        return function(text.replace(' ', '').replace('-', ''))
    return call


# alias -> (module, whether the written form needs separators removed first)
COVERED = {
    'luhn10': ('stdnum.luhn', True),
    'cupc': ('stdnum.luhn', True),
    'rtn': ('stdnum.us.rtn', False),
    'ssn': ('stdnum.us.ssn', False),
    'ssnrandomization': ('stdnum.us.ssn', False),
    'cusip': ('stdnum.cusip', False),
    'tfn': ('stdnum.au.tfn', False),
    'sedol': ('stdnum.gb.sedol', False),
    'isin': ('stdnum.isin', False),
    'isrid': ('stdnum.il.idnr', False),
    'dni': ('stdnum.es.dni', False),
    'sdni': ('stdnum.es.nif', False),
    'iban': ('stdnum.iban', False),
    'chnid': ('stdnum.cn.ric', False),
    'csin': ('stdnum.ca.sin', False),
    'insee': ('stdnum.fr.nir', False),
    'krrn': ('stdnum.kr.rrn', False),
    'netherlandssofinummer': ('stdnum.nl.bsn', False),
    'pesel': ('stdnum.pl.pesel', False),
    'pnip': ('stdnum.pl.nip', False),
    'regon': ('stdnum.pl.regon', False),
    'tid': ('stdnum.tr.tckimlik', False),
    'uknhs': ('stdnum.gb.nhs', False),
    'cznhisn': ('stdnum.cz.rc', False),
}


def measure(function, corpus, seconds):
    calls = valid = 0
    start = time.perf_counter()
    while True:
        for text in corpus:
            valid += bool(function(text))
        calls += len(corpus)
        elapsed = time.perf_counter() - start
        if elapsed >= seconds:
            return calls / elapsed, valid / calls


def main():
    directory, seconds = sys.argv[1], float(sys.argv[2])
    results = {}
    for alias, (module, strip) in COVERED.items():
        path = os.path.join(directory, alias + '.txt')
        if not os.path.exists(path):
            continue
        with open(path, encoding='utf-8') as f:
            corpus = f.read().split('\n')[:-1]
        function = importlib.import_module(module).is_valid
        if strip:
            function = stripped(function)
        rate, share = measure(function, corpus, seconds)
        results[alias] = {'function': module + '.is_valid' + (' (separators removed)' if strip else ''),
                          'calls_per_second': rate, 'valid_share': share}
    json.dump(results, sys.stdout)


if __name__ == '__main__':
    main()

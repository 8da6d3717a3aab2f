// SPDX-License-Identifier: Apache-2.0
// Times validator.js's own validity functions over the corpora in a directory.
//
// usage: node validatorjs_harness.js MODULE_DIR CORPUS_DIR SECONDS
// Prints one JSON object: alias -> {function, calls_per_second, valid_share}.
'use strict';
const fs = require('fs');
const path = require('path');

const [moduleDir, corpusDir, secondsText] = process.argv.slice(2);
const validator = require(path.join(moduleDir, 'node_modules', 'validator'));
const seconds = Number(secondsText);

// For functions that read digits only: separators removed first, inside the call.
const strip = (f) => (s) => f(s.replace(/[ .-]/g, ''));

// alias -> [description, function]
const covered = {
  luhn10: ['isLuhnNumber', (s) => validator.isLuhnNumber(s)],
  cupc: ["isCreditCard(provider 'unionpay')", (s) => validator.isCreditCard(s, {provider: 'unionpay'})],
  iban: ['isIBAN', (s) => validator.isIBAN(s)],
  isin: ['isISIN', (s) => validator.isISIN(s)],
  ip: ['isIP(version 4)', (s) => validator.isIP(s, 4)],
  dni: ["isIdentityCard('ES')", (s) => validator.isIdentityCard(s, 'ES')],
  sdni: ["isIdentityCard('ES')", (s) => validator.isIdentityCard(s, 'ES')],
  isrid: ["isIdentityCard('he-IL')", (s) => validator.isIdentityCard(s, 'he-IL')],
  chnid: ["isIdentityCard('zh-CN')", (s) => validator.isIdentityCard(s, 'zh-CN')],
  hkid: ["isIdentityCard('zh-HK')", (s) => validator.isIdentityCard(s, 'zh-HK')],
  twcid: ["isIdentityCard('zh-TW')", (s) => validator.isIdentityCard(s, 'zh-TW')],
  pesel: ["isIdentityCard('PL')", (s) => validator.isIdentityCard(s, 'PL')],
  pnip: ["isTaxID('pl-PL') (separators removed)", strip((s) => validator.isTaxID(s, 'pl-PL'))],
  netherlandssofinummer: ["isTaxID('nl-NL') (separators removed)",
                          strip((s) => validator.isTaxID(s, 'nl-NL'))],
  csin: ["isTaxID('en-CA') (separators removed)", strip((s) => validator.isTaxID(s, 'en-CA'))],
  cznhisn: ["isTaxID('cs-CZ')", (s) => validator.isTaxID(s, 'cs-CZ')],
};

function measure(f, corpus) {
  let calls = 0;
  let valid = 0;
  // Warm up the JIT before the clock starts.
  const warm = process.hrtime.bigint();
  while (Number(process.hrtime.bigint() - warm) < 0.2e9) for (const s of corpus) f(s);
  const start = process.hrtime.bigint();
  for (;;) {
    for (const s of corpus) valid += f(s) ? 1 : 0;
    calls += corpus.length;
    const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    if (elapsed >= seconds) return [calls / elapsed, valid / calls];
  }
}

const results = {};
for (const [alias, [description, f]] of Object.entries(covered)) {
  const file = path.join(corpusDir, alias + '.txt');
  if (!fs.existsSync(file)) continue;
  const corpus = fs.readFileSync(file, 'utf8').split('\n').slice(0, -1);
  const [rate, share] = measure(f, corpus);
  results[alias] = {function: description, calls_per_second: rate, valid_share: share};
}
process.stdout.write(JSON.stringify(results));

// SPDX-License-Identifier: Apache-2.0
// Times the npm library redact-pii (SyncRedactor, its default patterns) over the first
// MAX_BYTES of a corpus, in batches of lines, and prints {"bytes": N, "seconds": S}. The time
// excludes starting node and loading the library.
//
// usage: node redact_pii_harness.js FILE MAX_BYTES
'use strict';
const fs = require('fs');
const { SyncRedactor } = require('redact-pii');

const [file, maxBytes] = [process.argv[2], Number(process.argv[3])];
const fd = fs.openSync(file, 'r');
const buffer = Buffer.alloc(maxBytes);
const got = fs.readSync(fd, buffer, 0, maxBytes, 0);
let text = buffer.subarray(0, got).toString('utf8');
const lastNewline = text.lastIndexOf('\n');
if (lastNewline > 0) text = text.slice(0, lastNewline + 1);
const lines = text.split('\n');
const redactor = new SyncRedactor();
const start = process.hrtime.bigint();
let out = 0;
for (let i = 0; i < lines.length; i += 1000) {
  out += redactor.redact(lines.slice(i, i + 1000).join('\n')).length;
}
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
process.stdout.write(JSON.stringify({ bytes: Buffer.byteLength(text), seconds, out }) + '\n');

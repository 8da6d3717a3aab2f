#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the fuzz seed corpus from the case tables.

    python3 fuzz/make_corpus.py            writes fuzz/corpus
    python3 fuzz/make_corpus.py --check    only says whether fuzz/corpus is current

Re-run it whenever tests/cases changes (a validator added or a table extended) and commit the
result; the seeds already there keep their meaning, since a validator is added at the end of
the registration table. It replaces fuzz/corpus/validate/ with one seed per `valid` row of
tests/cases/*.cases, in the input format of fuzz/fuzz_input.h: byte 0 is the validator's row in
the registration table (frame/registration.cpp, counted from 0; the table of a validator is
tests/cases/<alias>.cases), then the candidate as UTF-16LE. It also replaces
fuzz/corpus/catalogue/ with the capacities around the boundary that catalogue_fuzz.cpp reads,
and the seeds named bom-* in fuzz/corpus/scan/ (the others there are written by hand): texts
after a UTF-16 byte-order mark, real UTF-16 and not, for scan_fuzz.cpp's sniff of a file.
"""

import pathlib
import re
import shutil
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
CASES = ROOT / "tests" / "cases"
REGISTRATION = ROOT / "frame" / "registration.cpp"
CORPUS = ROOT / "fuzz" / "corpus"
ESCAPES = {"t": "\t", "r": "\r", "n": "\n", "\\": "\\"}


def decode(written, where):
    """The candidate as the tests read it: \\t \\r \\n \\\\ and \\uXXXX, the rest literal."""
    out = []
    i = 0
    while i < len(written):
        c = written[i]
        if c != "\\" or i + 1 == len(written):
            out.append(c)
            i += 1
            continue
        nxt = written[i + 1]
        if nxt in ESCAPES:
            out.append(ESCAPES[nxt])
            i += 2
        elif nxt == "u" and re.fullmatch(r"[0-9A-Fa-f]{4}", written[i + 2 : i + 6]):
            out.append(chr(int(written[i + 2 : i + 6], 16)))
            i += 6
        else:
            sys.exit(f"{where}: unknown escape \\{nxt}")
    return "".join(out)


def utf16le(text):
    # \uXXXX escapes may write lone surrogates; keep them as the code units they are.
    return text.encode("utf-16-le", "surrogatepass")


def read_table(path):
    guid = None
    valid = []
    for number, line in enumerate(path.read_text(encoding="utf-8").split("\n"), 1):
        line = line.rstrip("\r")
        if not line or line.startswith("#"):
            continue
        if line.startswith("guid "):
            guid = line[5:]
            continue
        verdict, _, rest = line.partition("\t")
        if verdict == "valid":
            valid.append(decode(rest.split("\t", 1)[0], f"{path}:{number}"))
    if guid is None:
        sys.exit(f"{path}: no guid line")
    return guid, valid


def registration_order():
    """The aliases of the registration table's rows, X(Class, "alias", "search words"), in order."""
    text = REGISTRATION.read_text(encoding="utf-8")
    aliases = re.findall(r'^\s*X\(\s*\w+\s*,\s*"([a-z0-9]+)"', text, re.MULTILINE)
    if not aliases:
        sys.exit(f"{REGISTRATION}: no X(Class, \"alias\", ...) rows")
    return aliases


SCAN_TEXT = "card 4111 1111 1111 1111, IBAN GB82 WEST 1234 5698 7654 32, SSN 078-05-1120\n"


def bom_seeds():
    """scan_fuzz inputs (byte 0 the options, byte 1 the cuts, then the text as a file) whose
    text starts with FF FE or FE FF."""
    text = SCAN_TEXT
    cjk = "\u4f1a\u8ba1\u62a5\u544a\u7b2c\u4e09\u5b63\u5ea6\u6536\u5165"
    files = {
        "le-utf16": b"\xff\xfe" + text.encode("utf-16-le"),
        "be-utf16": b"\xfe\xff" + text.encode("utf-16-be"),
        "le-ascii": b"\xff\xfe" + text.encode(),
        "be-ascii": b"\xfe\xff" + text.encode(),
        "le-both": b"\xff\xfe" + text.encode("utf-16-le") + text.encode(),
        "le-lone-surrogate": b"\xff\xfe" + ("card \ud800 " + text).encode("utf-16-le",
                                                                           "surrogatepass"),
        "le-cjk": b"\xff\xfe" + cjk.encode("utf-16-le"),
        "be-odd-length": b"\xfe\xff" + text.encode("utf-16-be") + b"4",
        "le-control-bytes": b"\xff\xfe" + b"\x01" * 64 + text.encode(),
    }
    return {f"bom-{name}": bytes([0x05, 0x00]) + data for name, data in files.items()}


def main():
    tables = {path.stem: read_table(path) for path in sorted(CASES.glob("*.cases"))}
    order = registration_order()
    if len(order) > 64:
        sys.exit("more than 64 validators: byte 0 of a fuzz input cannot reach them all")
    for alias in order:
        if alias not in tables:
            sys.exit(f"no table tests/cases/{alias}.cases for the registered validator {alias}")
    for alias in tables:
        if alias not in order:
            sys.exit(f"tests/cases/{alias}.cases: no validator of the registration table has "
                     f"the alias {alias}")

    seeds = {"validate": {}, "catalogue": {}, "scan": bom_seeds()}
    # Only these seeds of a folder are written here; the others in it are kept.
    owned = {"scan": "bom-"}
    for alias, (guid, valid) in tables.items():
        position = order.index(alias)
        for n, text in enumerate(valid, 1):
            seeds["validate"][f"{alias}-{n:03}"] = bytes([position]) + utf16le(text)

    # Byte 0 even: an offset from the required count; odd: the capacity itself.
    capacities = {
        "required-minus-1": (0, -1),
        "required": (0, 0),
        "required-plus-1": (0, 1),
        "zero": (1, 0),
        "one": (1, 1),
        "minus-one": (1, -1),
        "int32-min": (1, -(2**31)),
        "int32-max": (1, 2**31 - 1),
    }
    for name, (mode, value) in capacities.items():
        for sentinel in (0, 1):
            seeds["catalogue"][f"{name}-{sentinel}"] = (
                bytes([mode]) + struct.pack("<i", value) + bytes([sentinel]))

    if "--check" in sys.argv[1:]:
        stale = []
        for directory, files in seeds.items():
            folder = CORPUS / directory
            present = {p.name for p in folder.iterdir()} if folder.is_dir() else set()
            present = {n for n in present if n.startswith(owned.get(directory, ""))}
            stale += [f"{directory}/{n}: missing or different" for n, data in files.items()
                      if n not in present or (folder / n).read_bytes() != data]
            stale += [f"{directory}/{n}: not made from any table" for n in present - set(files)]
        if stale:
            print("fuzz/corpus is not what the case tables and the registration table give "
                  "(run python3 fuzz/make_corpus.py and commit the result):")
            print("\n".join("  " + s for s in sorted(stale)[:20]))
            sys.exit(1)
        print(f"fuzz/corpus is current: {len(seeds['validate'])} validate seeds, "
              f"{len(seeds['catalogue'])} catalogue seeds, {len(seeds['scan'])} scan seeds")
        return

    for directory, files in seeds.items():
        folder = CORPUS / directory
        if directory in owned:
            for old in folder.glob(owned[directory] + "*"):
                old.unlink()
        else:
            shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in files.items():
            (folder / name).write_bytes(data)
    print(f"{len(seeds['validate'])} seeds for {len(tables)} validators in "
          f"{(CORPUS / 'validate').relative_to(ROOT)}, {len(seeds['catalogue'])} in "
          f"{(CORPUS / 'catalogue').relative_to(ROOT)}, {len(seeds['scan'])} bom-* in "
          f"{(CORPUS / 'scan').relative_to(ROOT)}")


if __name__ == "__main__":
    main()

# SPDX-License-Identifier: Apache-2.0
"""The scanner from Python: findings, offsets in both units, masks, redaction, files, and the
agreement with `matchproof scan` on the same files."""

import json
import os
import re
import subprocess
import threading

import pytest

import matchproof
import matchproof.dask

CARD = "4556 7375 8689 9855"  # passes Luhn, not a published sample
IBAN = "DE89 3704 0044 0532 0130 00"


def test_finds_a_card_with_its_context():
    text = f"Paid with card {CARD} yesterday."
    [finding] = matchproof.scan(text)
    assert (finding.validator, finding.context) == ("luhn10", "card")
    assert finding.confidence in ("medium", "high") and finding.score > 0
    assert text[finding.offset:finding.offset + finding.length] == CARD
    assert (finding.line, finding.column) == (1, finding.offset + 1)
    assert finding.value == matchproof.mask("luhn10", CARD) != CARD
    assert finding.name == "Luhn10" and finding.guid == matchproof.lookup("luhn10").guid
    assert not finding.example
    [shown] = matchproof.scan(text, show_values=True)
    assert shown.value == CARD


@pytest.mark.parametrize("prefix", ["", "é€ ", "\U0001F600 line\n", "a\nbb\n€€€ "])
def test_offsets_count_characters_for_str_and_bytes_for_bytes(prefix):
    text = f"{prefix}IBAN {IBAN} end"
    [by_char] = matchproof.scan(text)
    [by_byte] = matchproof.scan(text.encode("utf-8"))
    assert text[by_char.offset:by_char.offset + by_char.length] == IBAN
    data = text.encode("utf-8")
    assert data[by_byte.offset:by_byte.offset + by_byte.length] == IBAN.encode()
    assert by_char.line == by_byte.line == prefix.count("\n") + 1
    # Columns count characters in both.
    assert by_char.column == by_byte.column == len(text[:by_char.offset].split("\n")[-1]) + 1
    assert by_char.value == by_byte.value


def test_options():
    text = f"card {CARD}, IBAN {IBAN}"
    assert [f.validator for f in matchproof.scan(text)] == ["luhn10", "iban"]
    assert [f.validator for f in matchproof.scan(text, validators="iban")] == ["iban"]
    assert [f.validator for f in matchproof.scan(text, validators=["Luhn10"])] == ["luhn10"]
    everything = matchproof.scan(text, all_matches=True)
    assert len(everything) >= 2
    levels = {"low": 1, "medium": 2, "high": 3}
    for level in levels:
        found = matchproof.scan(text, min_confidence=level)
        assert all(levels[f.confidence] >= levels[level] for f in found)


@pytest.mark.parametrize("call, error, message", [
    (lambda: matchproof.scan("x", validators="luhn"), matchproof.UnknownValidatorError,
     "closest: luhn10"),
    (lambda: matchproof.scan("x", validators=[]), ValueError, "validators is empty"),
    (lambda: matchproof.scan("x", min_confidence="certain"), ValueError, "min_confidence"),
    (lambda: matchproof.scan(12), TypeError, "str or bytes"),
])
def test_bad_arguments(call, error, message):
    with pytest.raises(error, match=message):
        call()


@pytest.mark.parametrize("text", [
    f"card {CARD}; card {CARD}",
    f"é IBAN {IBAN}\nnothing\ncard {CARD}",
    "no numbers at all",
])
def test_redact_changes_only_the_findings(text):
    findings = matchproof.scan(text)
    redacted = matchproof.redact(text)
    expected, at = "", 0
    for f in findings:
        expected += text[at:f.offset] + f.value
        at = f.offset + f.length
    # The library's redaction call against the findings' own masks.
    assert redacted == expected + text[at:]
    assert CARD not in redacted and IBAN not in redacted
    assert matchproof.redact(text.encode()) == redacted.encode()
    labels, at = "", 0
    for f in findings:
        labels += text[at:f.offset] + f"[{f.validator.upper()}]"
        at = f.offset + f.length
    assert matchproof.redact(text, style="label") == labels + text[at:]


def test_redact_refuses_an_unknown_style():
    with pytest.raises(ValueError, match="style"):
        matchproof.redact("x", style="hash")


def test_one_scanner_from_many_threads():
    text = "\n".join(f"line {i} card {CARD} IBAN {IBAN}" for i in range(200))
    expected = matchproof.scan(text)
    results = [None] * 8

    def work(i):
        results[i] = matchproof.scan(text)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(r == expected for r in results) and len(expected) == 400


def test_a_closed_scanner_refuses_to_scan():
    scanner = matchproof.Scanner(validators="iban")
    assert scanner.scan(f"IBAN {IBAN}")
    scanner.close()
    with pytest.raises(ValueError, match="closed"):
        scanner.scan("x")


def cli_records(cli, path, *args):
    run = subprocess.run([cli, "scan", "--format", "jsonl", *args, str(path)],
                         capture_output=True)
    assert run.returncode in (0, 1), run.stderr
    return [json.loads(line) for line in run.stdout.decode().splitlines()]


def as_record(path, f):
    return {"path": str(path), "line": f.line, "column": f.column, "offset": f.offset,
            "length": f.length, "validator": f.validator, "name": f.name, "guid": f.guid,
            "confidence": f.confidence, "score": matchproof.dask.cli_score(f.score),
            "context": f.context,
            "example": f.example, "value": f.value}


SAMPLE = (f"2026-12-24 payment card {CARD} accepted\n"
          f"€ wire to IBAN {IBAN} (ref 12)\n"
          "sample 4111 1111 1111 1111\n"
          "SSN 078-05-1120, client IP 192.168.10.20\n")


FILES = {
    "utf8.txt": SAMPLE.encode(),
    "bom.txt": b"\xef\xbb\xbf" + SAMPLE.encode(),
    "utf16le.txt": b"\xff\xfe" + SAMPLE.encode("utf-16-le"),
    "utf16be.txt": b"\xfe\xff" + ("\U0001F600" + SAMPLE).encode("utf-16-be"),
    "crlf.txt": SAMPLE.replace("\n", "\r\n").encode(),
    # A UTF-16 mark before UTF-8 text does not make it UTF-16.
    "mark-utf8.txt": b"\xff\xfe" + SAMPLE.encode(),
    "be-mark-utf8.txt": b"\xfe\xff" + SAMPLE.encode(),
}


@pytest.mark.parametrize("name", FILES)
def test_scan_file_agrees_with_the_command_line(scan_cli, tmp_path, name):
    path = tmp_path / name
    path.write_bytes(FILES[name])
    for level in ("low", "medium"):
        found = matchproof.scan_file(path, min_confidence=level)
        assert len(found) >= 3
        assert [as_record(path, f) for f in found] == cli_records(scan_cli, path, "--min-confidence", level)


def test_a_large_file_is_cut_where_the_command_line_cuts_it(scan_cli, column_file, tmp_path):
    path = column_file(tmp_path / "column.log")
    assert os.path.getsize(path) > matchproof._scan.PIECE_SIZE
    found = [as_record(path, f) for f in matchproof.scan_file(path, min_confidence="low")]
    assert found == cli_records(scan_cli, path, "--min-confidence", "low")
    # The column rule looks back 2 KiB at most, well inside the overlap: one block scan of the
    # whole text judges every number as the pieces do.
    whole = matchproof.scan(open(path, "rb").read(), min_confidence="low")
    assert [f.score for f in whole] == [r["score"] for r in found]


def test_a_large_table_keeps_its_column_names_in_every_piece(scan_cli, table_file, tmp_path):
    path = table_file(tmp_path / "export.csv")
    assert os.path.getsize(path) > matchproof._scan.PIECE_SIZE
    found = [as_record(path, f) for f in matchproof.scan_file(path)]
    assert found == cli_records(scan_cli, path)
    whole = matchproof.scan(open(path, "rb").read())
    assert [(f.offset, f.context) for f in whole] == [(r["offset"], r["context"]) for r in found]
    named = {r["context"] for r in found}
    assert {"bsn", "nhs number"} <= named
    assert sum(r["offset"] > matchproof._scan.PIECE_SIZE for r in found) > 100


REACH = matchproof._scan.CUT_REACH


@pytest.mark.parametrize("data, position, cut", [
    (b"abc", 0, 0),
    (b"abc", 3, 3),
    (b"abc", 9, 3),
    (b"ab\ncd", 3, 3),  # a line starts at the mark
    (b"a" * 150 + b"\n" + b"a" * 9, 100, 151),
    # A newline within reach wins over nearer bytes that are neither letters nor digits.
    (b"a" * 100 + b", " + b"a" * 10 + b"\n" + b"a" * 9, 100, 113),
    (b"a" * (99 + REACH) + b"\n" + b"a", 100, 100 + REACH),
    (b"a" * (100 + REACH) + b"\n" + b"a", 100, 100),  # out of reach, and no other place
    (b"a" * 110 + b", " + b"a" * REACH + b"\n", 100, 111),
    (b"a" * 99 + b"; " + b"a" * 9, 100, 100),  # the pair may straddle the mark
    (b"a" * (98 + REACH) + b"--" + b"a" * 9, 100, 99 + REACH),
    (b"a" * (99 + REACH) + b"--" + b"a" * 9, 100, 100),
    (b"a" * 100 + "é".encode() + b"a" * 9, 100, 101),  # inside a two-byte character
    (b"word " * 30000, 100, 100),  # single separators only: at the mark
    (b"a" * 102, 100, 100),
])
def test_cut_near(data, position, cut):
    assert matchproof._scan.cut_near(data, position) == cut
    assert matchproof._scan.cut_near(bytearray(data), position) == cut
    if 0 < position < len(data):
        # From the bytes near the mark alone, as the Dask workers read them.
        near = data[position - 1 : position + REACH]
        assert position - 1 + matchproof._scan.cut_near(near, 1) == cut


def test_line_and_column_of_byte_offsets():
    # Forward across lines and along one line, and back on the same line.
    data = "ab\né€x\n\nzzé 12 é".encode()
    lines = matchproof._scan._ByteLines(data)
    for offset in [0, 1, 3, 3, 5, 9, 11, 11, 15, 13, 16, 19, len(data)]:
        before = data[:offset]
        line_start = before.rfind(b"\n") + 1
        column = len(before[line_start:].decode("utf-8", "ignore")) + 1
        assert lines.at(offset) == (before.count(b"\n") + 1, column), offset


def cuts_of(path):
    """Where the pieces of a file end, but the last."""
    data = open(path, "rb").read()
    return [end for start, end in matchproof._scan.piece_bounds(data)[:-1] if start < end]


@pytest.mark.parametrize("name", ["one.json", "long-lines.log", "carriage-returns.csv"])
def test_long_lines_are_cut_where_the_command_line_cuts_them(scan_cli, long_line_files,
                                                             monkeypatch, name):
    path = long_line_files[name]
    expected = cli_records(scan_cli, path, "--min-confidence", "low")
    # Numbers just before and after every cut inside a line; in one.json, a card number
    # split by the cut at the mark.
    data = open(path, "rb").read()
    cuts = cuts_of(path)
    inside = [cut for cut in cuts if data[cut - 1] != ord("\n")]
    assert inside
    for cut in inside:
        assert any(cut - 64 <= r["offset"] < cut for r in expected)
        assert any(cut <= r["offset"] < cut + 96 for r in expected)
    split = [c for c in cuts for r in expected if r["offset"] < c < r["offset"] + r["length"]]
    assert len(split) == (name == "one.json")
    scanned = []
    scan_part = matchproof._scan.Scanner._scan_raw_utf8_at

    def recording(self, data, start, length):
        scanned.append(length)
        return scan_part(self, data, start, length)

    monkeypatch.setattr(matchproof._scan.Scanner, "_scan_raw_utf8_at", recording)
    found = [as_record(path, f) for f in matchproof.scan_file(path, min_confidence="low")]
    assert found == expected
    # Scanned in pieces of the cuts' size: none holds the whole line.
    assert len(scanned) == len(cuts) + 1
    limit = matchproof._scan.PIECE_SIZE + REACH + 2 * matchproof._scan.OVERLAP
    assert max(scanned) <= limit < os.path.getsize(path)


def test_binary_files_are_skipped_unless_asked(tmp_path):
    path = tmp_path / "data.bin"
    path.write_bytes(b"\0\0" + f" card {CARD}".encode())
    assert matchproof.scan_file(path) == []
    [finding] = matchproof.scan_file(path, binary=True)
    assert finding.offset == 8


def docs_block(name, document=os.path.join("docs", "scan.md")):
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))))
    text = open(os.path.join(source, document), encoding="utf-8").read()
    match = re.search(rf"<!-- {name} -->\n```\w*\n(.*?)```\n<!-- /{name} -->", text, re.S)
    assert match, f"{document} has no block between <!-- {name} --> markers"
    return match.group(1)


@pytest.mark.parametrize("document, name", [
    (os.path.join("docs", "scan.md"), "python-scan"),
    (os.path.join("bindings", "python", "README.md"), "package"),
])
def test_the_documented_examples(capsys, document, name):
    exec(compile(docs_block(f"{name}-example", document), document, "exec"), {})
    assert capsys.readouterr().out == docs_block(f"{name}-output", document)


@pytest.mark.parametrize("start, end", [(0, 0), (3, 70000), (0, 200001), (65535, 200001),
                                        (199990, 200001)])
def test_newline_count_of_long_spans(start, end):
    # Spans of 64 KiB and more are counted with numpy when it is installed.
    data = b"".join(b"x" * (i % 7) + b"\n" for i in range(60000))[:200001]
    assert len(data) == 200001
    assert matchproof._scan.count_newlines(data, start, end) == data.count(b"\n", start, end)

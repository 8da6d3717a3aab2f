# SPDX-License-Identifier: Apache-2.0
"""Distributed scanning on a local cluster of two worker processes (loopback only): the same
findings as `matchproof scan --format jsonl`, however the files are cut into tasks."""

import os
import subprocess
import sys
import threading
import warnings

import pytest

distributed = pytest.importorskip("distributed")
pytest.importorskip("pandas")

import matchproof  # noqa: E402
import matchproof.dask  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

CARD = "4556 7375 8689 9855"
IBAN = "DE89 3704 0044 0532 0130 00"
SSN = "536-22-8726"
NUMBERS = [f"card {CARD}", f"IBAN {IBAN}", f"SSN {SSN}", "client IP 10.1.2.3",
           "credit card 5425233430109903", "NHS number 943 476 5919"]


def lines(count, seed):
    """Log lines with a planted number every few lines, in many positions and columns."""
    out = []
    for i in range(count):
        k = (i * 7 + seed) % 11
        prefix = "é" * (i % 3)  # multi-byte characters before some numbers
        if k < len(NUMBERS):
            out.append(f"2026-12-24T08:{i % 60:02d}:00 {prefix}user {i} paid, {NUMBERS[k]} ok")
        else:
            out.append(f"2026-12-24T08:{i % 60:02d}:00 request {i} took {i % 97} ms")
    return "\n".join(out) + "\n"


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    root = tmp_path_factory.mktemp("lake")
    (root / "logs").mkdir()
    (root / "logs" / "big.log").write_text(lines(3000, 1), encoding="utf-8")  # ~200 KB
    (root / "logs" / "small-1.log").write_text(lines(20, 2), encoding="utf-8")
    (root / "logs" / "small-2.log").write_text(lines(5, 3), encoding="utf-8")
    (root / "logs" / "empty.log").write_bytes(b"")
    (root / "logs" / "no-newline.txt").write_text(f"card {CARD}", encoding="utf-8")
    (root / "logs" / "bom.txt").write_bytes(b"\xef\xbb\xbf" + f"card {CARD}\n".encode())
    (root / "wide").mkdir()
    (root / "wide" / "utf16le.txt").write_bytes(b"\xff\xfe" + lines(30, 4).encode("utf-16-le"))
    (root / "wide" / "utf16be.txt").write_bytes(b"\xfe\xff" + lines(30, 5).encode("utf-16-be"))
    (root / "binary.bin").write_bytes(b"\0\1\2" + f" card {CARD}".encode())
    return root


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None, host="127.0.0.1")
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


@pytest.fixture(scope="module")
def cli_jsonl(scan_cli):
    return lambda *args: _cli_jsonl(scan_cli, *args)


def _cli_jsonl(cli, *args):
    run = subprocess.run([cli, "scan", "--format", "jsonl", *args], capture_output=True)
    assert run.returncode in (0, 1), run.stderr
    return run.stdout.decode("utf-8")


def as_lines(result):
    return "".join(matchproof.dask.to_jsonl(r) + "\n"
                   for r in matchproof.dask.records(result.findings))


def assert_same_rows(found, expected):
    """Equal JSON Lines texts; else the first row that differs (pytest's diff of two texts
    of thousands of lines would take minutes)."""
    got, want = found.splitlines(), expected.splitlines()
    for number, (row, expected_row) in enumerate(zip(got, want), 1):
        assert row == expected_row, f"row {number}"
    assert len(got) == len(want)


@pytest.fixture(scope="module")
def big(corpus, column_file, table_file):
    table_file(corpus / "exports" / "table.csv")
    return column_file(corpus / "logs" / "column.log")


@pytest.mark.parametrize("partition_size", [64 << 20, 4 << 20, 4096, 1000])
def test_same_findings_as_the_command_line(client, corpus, big, cli_jsonl, partition_size):
    # One task for everything, then tasks of 4 MiB (two pieces of the 5 MiB file), 4 KiB and
    # 1000 bytes (one piece each), the small files sharing tasks, across both workers.
    expected = cli_jsonl("--min-confidence", "low", str(corpus))
    assert expected.count("\n") > 500
    result = matchproof.dask.scan_paths(client, [str(corpus)], partition_size=partition_size,
                                        min_confidence="low")
    assert_same_rows(as_lines(result), expected)
    assert list(result.findings.columns) == matchproof.dask.COLUMNS
    assert result.errors.empty
    assert list(result.skipped.path) == [str(corpus / "binary.bin")]


def test_same_findings_as_the_command_line_with_options(client, corpus, big, cli_jsonl):
    options = ["--validators", "luhn10,iban", "--show-values", "--all-matches", "--binary"]
    expected = cli_jsonl(*options, str(corpus / "logs"), str(corpus / "binary.bin"))
    result = matchproof.dask.scan_paths(
        client, [str(corpus / "logs"), str(corpus / "binary.bin")], partition_size=2048,
        validators="luhn10,iban", show_values=True, all_matches=True, binary=True)
    assert_same_rows(as_lines(result), expected)
    assert CARD in set(result.findings.value)


@pytest.mark.parametrize("workers, partition_size", [
    ("cluster", 64 << 20), ("cluster", 2 << 20), ("cluster", 1000), ("sync", 1000),
    ("threads", 3 << 20),
])
def test_long_lines_give_the_rows_of_the_command_line(client, long_line_files, cli_jsonl,
                                                      workers, partition_size):
    # Lines far longer than a piece, cut inside: the two worker processes of the cluster, one
    # thread, or four threads, each with tasks of one, two or all pieces.
    directory = os.path.dirname(long_line_files["one.json"])
    expected = cli_jsonl("--min-confidence", "low", directory)
    assert expected.count("\n") > 5000
    if workers == "cluster":
        found = as_lines(matchproof.dask.scan_paths(client, [directory], min_confidence="low",
                                                    partition_size=partition_size))
    else:
        import dask

        bags = matchproof.dask.scan_paths_bag([directory], min_confidence="low",
                                              partition_size=partition_size)
        with warnings.catch_warnings():  # that the cluster's client is not the scheduler
            warnings.filterwarnings("ignore", "Running on a single-machine scheduler")
            findings, errors, _ = dask.compute(*bags, scheduler=workers, num_workers=4)
        assert errors == []
        found = "".join(matchproof.dask.to_jsonl(r) + "\n" for r in findings)
    assert_same_rows(found, expected)


def test_a_long_line_is_read_in_pieces(long_line_files):
    # Each piece of a file that is one line has findings of its own, and the worker holds
    # no more than its piece, the cut's reach and the overlaps, never the whole line.
    path = long_line_files["one.json"]
    options = matchproof.dask._Options("", "low", False, False, False)
    [pieces], _ = matchproof.dask._plan([path], 64 << 20)
    assert len(pieces) == 3
    results, held = [], []

    def scan(piece):
        results.append(matchproof.dask._scan_piece(piece, options))
        held.append(len(matchproof.dask._buffers.data))

    for piece in pieces:  # each in a thread of its own, with a buffer of its own
        thread = threading.Thread(target=scan, args=(piece,))
        thread.start()
        thread.join()
    assert [r.error for r in results] == [None] * 3
    assert all(len(r.findings) > 100 for r in results)
    assert [r.newlines for r in results] == [0, 0, 0]
    limit = matchproof.dask.PIECE_SIZE + matchproof._scan.CUT_REACH + 2 * matchproof.dask.OVERLAP
    assert max(held) <= limit < os.path.getsize(path)


def test_globs_and_rows(client, corpus):
    result = matchproof.dask.scan_paths(client, [str(corpus / "**" / "small-*.log")])
    assert sorted(set(result.findings.path)) == [str(corpus / "logs" / "small-1.log"),
                                                 str(corpus / "logs" / "small-2.log")]
    row = result.findings.iloc[0]
    text = (corpus / "logs" / "small-1.log").read_bytes()
    assert text.count(b"\n", 0, row.offset) + 1 == row.line
    assert row.value != text[row.offset:row.offset + row.length].decode()  # masked


def test_unreadable_files_are_rows_not_losses(client, corpus, tmp_path):
    (tmp_path / "gone.log").write_text(lines(10, 6))
    (tmp_path / "kept.log").write_text(lines(10, 7))
    bags = matchproof.dask.scan_paths_bag(
        [str(tmp_path), str(tmp_path / "missing.log"), str(tmp_path / "nothing-*.log")])
    # Listed, then removed before the workers read it.
    os.remove(tmp_path / "gone.log")
    findings, errors, _ = client.gather(client.compute(list(bags)))
    assert {r["path"] for r in findings} == {str(tmp_path / "kept.log")}
    assert sorted((e["path"], e["error"]) for e in errors) == [
        (str(tmp_path / "gone.log"), "No such file or directory"),
        (str(tmp_path / "missing.log"), "No such file or directory"),
        (str(tmp_path / "nothing-*.log"), "no file matches the pattern"),
    ]


@pytest.mark.parametrize("arguments, message", [
    ({"validators": "nope"}, "unknown validator 'nope'"),
    ({"min_confidence": "certain"}, "min_confidence must be one of"),
    ({"partition_size": 0}, "partition_size must be positive"),
])
def test_bad_arguments_fail_before_any_task(corpus, arguments, message):
    with pytest.raises(ValueError, match=message):
        matchproof.dask.scan_paths_bag([str(corpus)], **arguments)


def run_module(*args):
    return subprocess.run([sys.executable, "-m", "matchproof.dask", *args], capture_output=True,
                          env=dict(os.environ, PYTHONPATH=os.path.dirname(HERE)))


def test_module_prints_what_the_command_line_prints(corpus, big, cli_jsonl):
    expected = cli_jsonl("--min-confidence", "low", str(corpus / "logs"))
    run = run_module("--local", "2", "--format", "jsonl", "--partition-size", "4K",
                     "--min-confidence", "low", str(corpus / "logs"))
    assert run.returncode == 1, run.stderr
    assert run.stdout.decode() == expected
    human = run_module("--local", "1", "--format", "human", "--color", "always",
                       "--all-matches", str(corpus / "logs"))
    cli = os.environ["MATCHPROOF_CLI"]
    expected = subprocess.run([cli, "scan", "--format", "human", "--color", "always",
                               "--all-matches", str(corpus / "logs")], capture_output=True)
    assert human.returncode == expected.returncode == 1
    assert human.stdout == expected.stdout and b"\x1b[" in human.stdout


def test_module_exit_status_for_errors(corpus, tmp_path):
    run = run_module("--local", "1", str(tmp_path / "missing"))
    assert run.returncode == 2
    assert b"missing: No such file or directory" in run.stderr
    (tmp_path / "clean.txt").write_text("nothing to see\n")
    assert run_module("--local", "1", str(tmp_path / "clean.txt")).returncode == 0
    assert run_module("--local", "1", "-").returncode == 2
    assert run_module("--local", "1", "--validators", "nope", str(tmp_path)).returncode == 2



def test_the_command_line_runs_the_scan_on_the_cluster(client, corpus, scan_cli, cli_jsonl,
                                                       tmp_path):
    # matchproof scan --dask starts this interpreter with the package on its path.
    env = dict(os.environ, PYTHONPATH=os.path.dirname(HERE), MATCHPROOF_PYTHON=sys.executable)
    address = client.scheduler.address
    run = subprocess.run([scan_cli, "scan", "--dask", address, "--format", "jsonl",
                          "--min-confidence", "low", str(corpus)], capture_output=True, env=env)
    assert run.returncode == 1, run.stderr
    assert run.stdout.decode() == cli_jsonl("--min-confidence", "low", str(corpus))
    # Paths that begin with a dash stay paths.
    (tmp_path / "-dashed.txt").write_text(f"card {CARD}\n")
    run = subprocess.run([scan_cli, "scan", "--dask", address, "--format", "human", "--",
                          "-dashed.txt"], capture_output=True, env=env, cwd=tmp_path)
    assert run.returncode == 1, run.stderr
    assert run.stdout.decode().startswith("-dashed.txt:1:6: luhn10 (")
    run = subprocess.run([scan_cli, "scan", "--dask", address, "--format", "sarif", str(corpus)],
                         capture_output=True, env=env)
    assert run.returncode == 2 and b"SARIF" in run.stderr
    missing = dict(env, MATCHPROOF_PYTHON=str(corpus / "no-such-python"))
    run = subprocess.run([scan_cli, "scan", "--dask", address, str(corpus)], capture_output=True,
                         env=missing)
    assert run.returncode == 2 and b"cannot start" in run.stderr


def test_a_worker_lost_in_the_middle_loses_nothing(corpus, cli_jsonl):
    # Its own cluster: one of its two worker processes is killed while the scan runs; the
    # scheduler runs that worker's tasks again on the other (and on the restarted one).
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None, host="127.0.0.1")
    try:
        with distributed.Client(cluster) as c:
            expected = cli_jsonl("--min-confidence", "low", str(corpus / "logs"))
            bags = matchproof.dask.scan_paths_bag([str(corpus / "logs")], partition_size=256,
                                                  min_confidence="low")
            futures = c.compute(list(bags), retries=2)
            pids = c.run(os.getpid)
            victim = sorted(pids.values())[0]
            assert not any(f.done() for f in futures)
            os.kill(victim, 9)
            findings, errors, _ = c.gather(futures)
            assert victim not in c.run(os.getpid).values()
    finally:
        cluster.close()
    assert errors == []
    assert "".join(matchproof.dask.to_jsonl(r) + "\n" for r in findings) == expected

# SPDX-License-Identifier: Apache-2.0
"""python3 -m matchproof.dask: `matchproof scan` across a Dask cluster.

    python3 -m matchproof.dask --scheduler tcp://scheduler:8786 [OPTIONS] PATH...
    python3 -m matchproof.dask --local 4 [OPTIONS] PATH...    # 4 worker processes here

Prints the findings as `matchproof scan` does (human or jsonl), in path then offset order;
files that cannot be read are reported on standard error. Exit status: 0 nothing found, 1
findings (at or above --fail-on), 2 errors (usage, a file that could not be read, no
scheduler, Dask missing, any other failure).
"""

import argparse
import sys
from typing import Any, Dict, List, Optional, Sequence, TextIO

from .. import UnknownValidatorError
from . import COLUMNS, DEFAULT_PARTITION_SIZE, records, scan_paths, to_jsonl

EXIT_NOTHING, EXIT_FINDINGS, EXIT_ERROR = 0, 1, 2
# --fail-on: the lowest confidence of a finding that makes the status 1.
_FAIL_ON = {"low": 1, "medium": 2, "high": 3, "never": None}
_LEVELS = {"low": 1, "medium": 2, "high": 3}

_COLORS = {"high": "\x1b[1;31m", "medium": "\x1b[33m", "low": "\x1b[36m"}
_RESET = "\x1b[0m"


def _size(text: str) -> int:
    """A byte count: digits with an optional K, M or G (powers of 1024)."""
    units = {"k": 1 << 10, "m": 1 << 20, "g": 1 << 30}
    scale = units.get(text[-1:].lower(), 1)
    digits = text[:-1] if scale != 1 else text
    if not digits.isdigit() or int(digits) == 0:
        raise argparse.ArgumentTypeError(f"not a positive size: {text!r}")
    return int(digits) * scale


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python3 -m matchproof.dask",
        description="Scan files for sensitive numbers across a Dask cluster, as "
        "'matchproof scan' does on one machine.",
    )
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="the Dask scheduler's address, e.g. tcp://10.0.0.5:8786")
    where.add_argument("--local", metavar="N", type=int,
                       help="start a local cluster of N worker processes")
    parser.add_argument("--format", choices=["human", "jsonl"], default=None,
                        help="output format (default: human on a terminal, else jsonl)")
    parser.add_argument("--validators", metavar="LIST",
                        help="comma-separated aliases, GUIDs or names (default: all)")
    parser.add_argument("--min-confidence", choices=["low", "medium", "high"],
                        default="medium")
    parser.add_argument("--all-matches", action="store_true",
                        help="one finding per validator that accepts a number")
    parser.add_argument("--show-values", action="store_true",
                        help="print the numbers as found instead of masked")
    parser.add_argument("--binary", action="store_true",
                        help="scan files with a NUL byte in their first 8 KiB too")
    parser.add_argument("--follow-symlinks", action="store_true",
                        help="follow symbolic links met inside directories")
    parser.add_argument("--partition-size", metavar="BYTES", type=_size,
                        default=DEFAULT_PARTITION_SIZE,
                        help="bytes per task (K, M, G suffixes; default 64M)")
    parser.add_argument("--retries", metavar="N", type=int, default=2,
                        help="times a failed task is run again (default 2)")
    parser.add_argument("--color", choices=["auto", "always", "never"], default="auto")
    parser.add_argument("--fail-on", choices=list(_FAIL_ON), default="low",
                        help="exit with status 1 only for findings at or above this level")
    parser.add_argument("--allow-examples", action="store_true",
                        help="do not report the well-known sample numbers")
    parser.add_argument("paths", metavar="PATH", nargs="+")
    return parser


def _human(record: Dict[str, Any], color: bool) -> str:
    example = " [example]" if record["example"] else ""
    if not color:
        return (f"{record['path']}:{record['line']}:{record['column']}: {record['validator']} "
                f"({record['confidence']}) {record['value']}{example}")
    level = _COLORS.get(record["confidence"], "")
    return (f"\x1b[35m{record['path']}{_RESET}:\x1b[32m{record['line']}:{record['column']}"
            f"{_RESET}: \x1b[1m{record['validator']}{_RESET} ({level}{record['confidence']}"
            f"{_RESET}) {record['value']}{example}")


def _client(arguments: argparse.Namespace) -> Any:
    import distributed

    if arguments.local is not None:
        cluster = distributed.LocalCluster(
            n_workers=arguments.local, threads_per_worker=1, processes=True,
            dashboard_address=None, host="127.0.0.1",
        )
        return distributed.Client(cluster)
    return distributed.Client(arguments.scheduler, timeout="30s")


def main(argv: Optional[Sequence[str]] = None, out: TextIO = sys.stdout,
         err: TextIO = sys.stderr) -> int:
    arguments = _parser().parse_args(argv)
    try:
        return _run(arguments, out, err)
    except Exception as error:  # noqa: BLE001 - a traceback's status 1 would read as findings
        err.write(f"matchproof: the Dask scan failed: {type(error).__name__}: {error}\n")
        return EXIT_ERROR


def _run(arguments: argparse.Namespace, out: TextIO, err: TextIO) -> int:
    if arguments.local is not None and arguments.local < 1:
        err.write("matchproof: --local needs at least one worker\n")
        return EXIT_ERROR
    if "-" in arguments.paths:
        err.write("matchproof: --dask scans files the workers can read; standard input "
                  "cannot be sent to a cluster\n")
        return EXIT_ERROR
    output = arguments.format or ("human" if out.isatty() else "jsonl")
    color = arguments.color == "always" or (arguments.color == "auto" and output == "human"
                                            and out.isatty())
    try:
        client = _client(arguments)
    except ImportError as error:
        err.write(f"matchproof: the Dask scan needs Dask's distributed package (Debian: "
                  f"python3-distributed): {error}\n")
        return EXIT_ERROR
    except (OSError, TimeoutError) as error:
        err.write(f"matchproof: cannot reach the Dask scheduler: {error}\n")
        return EXIT_ERROR
    try:
        result = scan_paths(
            client, arguments.paths, arguments.partition_size, arguments.validators,
            arguments.min_confidence, arguments.show_values, arguments.all_matches,
            arguments.binary, arguments.follow_symlinks, arguments.retries,
        )
    except UnknownValidatorError as error:
        err.write(f"matchproof: {error}\n")
        return EXIT_ERROR
    finally:
        cluster = client.cluster
        client.close()
        if cluster is not None and arguments.local is not None:
            cluster.close()
    found: List[Dict[str, Any]] = list(records(result.findings[COLUMNS]))
    if arguments.allow_examples:
        allowed = sum(1 for record in found if record["example"])
        found = [record for record in found if not record["example"]]
        if allowed:
            err.write(f"matchproof: not reported: {allowed} allowed\n")
    for record in found:
        out.write((to_jsonl(record) if output == "jsonl" else _human(record, color)) + "\n")
    out.flush()
    for row in result.errors.itertuples(index=False):
        err.write(f"matchproof: {row.path}: {row.error}\n")
    if len(result.errors):
        return EXIT_ERROR
    threshold = _FAIL_ON[arguments.fail_on]
    highest = max((_LEVELS.get(record["confidence"], 1) for record in found), default=0)
    return EXIT_FINDINGS if threshold is not None and highest >= threshold else EXIT_NOTHING


if __name__ == "__main__":
    sys.exit(main())

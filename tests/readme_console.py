# SPDX-License-Identifier: Apache-2.0
"""Runs a console block of the README: each line that begins with "$ " is a shell command,
run with the built tool first on PATH; the lines up to the next command are its expected
standard output. Exits 1 on the first difference.

    python3 readme_console.py BLOCK TOOL_DIR
"""
import os
import subprocess
import sys


def main() -> int:
    block_path, tool_dir = sys.argv[1], sys.argv[2]
    with open(block_path, encoding="utf-8") as block:
        lines = block.read().splitlines()
    commands = []
    for line in lines:
        if line.startswith("$ "):
            commands.append((line[2:], []))
        elif commands:
            commands[-1][1].append(line)
    if not commands:
        print(f"{block_path}: no commands")
        return 1
    env = dict(os.environ, PATH=tool_dir + os.pathsep + os.environ.get("PATH", ""), LC_ALL="C")
    failed = 0
    for command, expected in commands:
        run = subprocess.run(["sh", "-c", command], capture_output=True, env=env)
        got = run.stdout.decode("utf-8", errors="backslashreplace").splitlines()
        if got != expected:
            failed += 1
            print(f"$ {command}\nexpected:\n" + "\n".join(expected) + "\ngot:\n" + "\n".join(got))
            print(run.stderr.decode("utf-8", errors="backslashreplace"))
        else:
            print(f"$ {command}: {len(got)} lines as in the README")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

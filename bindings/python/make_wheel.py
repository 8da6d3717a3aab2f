# SPDX-License-Identifier: Apache-2.0
"""Builds the wheel of the Python package with the two shared libraries inside it, so that
`pip install matchproof-VERSION-py3-none-PLATFORM.whl` works in any environment, offline and
without environment variables: the package finds the libraries beside its own files.

    python3 make_wheel.py --version V --core LIBMATCHPROOF --scan LIBMATCHPROOF_SCAN
                          --work DIR --out DIR

The package is built by setuptools' bdist_wheel (Debian: python3-setuptools, python3-wheel)
from a copy of bindings/python with the libraries added; since it then holds native code for
one platform, its tag is py3-none-PLATFORM rather than py3-none-any.
"""

import argparse
import os
import shutil
import subprocess
import sys
import sysconfig

from wheel.wheelfile import WheelFile

HERE = os.path.dirname(os.path.abspath(__file__))


def retag(pure: str, out_dir: str, platform: str) -> str:
    """Writes `pure` (a py3-none-any wheel) again as a py3-none-PLATFORM wheel."""
    name = os.path.basename(pure)
    if not name.endswith("-py3-none-any.whl"):
        raise SystemExit(f"make_wheel: unexpected wheel name {name}")
    target = os.path.join(out_dir, name[: -len("any.whl")] + platform + ".whl")
    with WheelFile(pure) as source, WheelFile(target, "w") as dest:
        for info in source.infolist():
            if info.filename.endswith(".dist-info/RECORD"):
                continue  # written anew on close
            data = source.read(info.filename)
            if info.filename.endswith(".dist-info/WHEEL"):
                text = data.decode("utf-8")
                text = text.replace("Root-Is-Purelib: true", "Root-Is-Purelib: false")
                text = text.replace("Tag: py3-none-any", f"Tag: py3-none-{platform}")
                data = text.encode("utf-8")
            dest.writestr(info, data)
    return target


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--core", required=True, help="libmatchproof.so.MAJOR")
    parser.add_argument("--scan", required=True, help="libmatchproof_scan.so.MAJOR")
    parser.add_argument("--work", required=True, help="scratch directory (emptied first)")
    parser.add_argument("--out", required=True, help="where the wheel goes")
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    tree = os.path.join(args.work, "python")
    shutil.copytree(HERE, tree, ignore=shutil.ignore_patterns("tests", "__pycache__", "build",
                                                              "*.egg-info", "make_wheel.py"))
    major = args.version.split(".")[0]
    for library, stem in ((args.core, "matchproof"), (args.scan, "matchproof_scan")):
        shutil.copyfile(library, os.path.join(tree, "matchproof", f"lib{stem}.so.{major}"))
    pure_dir = os.path.join(args.work, "dist")
    environment = dict(os.environ, MATCHPROOF_VERSION=args.version)
    # setuptools' notes on its own deprecations are noise in a build log: shown only on failure.
    built = subprocess.run([sys.executable, "setup.py", "-q", "bdist_wheel", "-d", pure_dir],
                           cwd=tree, env=environment, capture_output=True, text=True)
    if built.returncode != 0:
        sys.stderr.write(built.stdout + built.stderr)
        raise SystemExit(f"make_wheel: bdist_wheel failed with status {built.returncode}")
    wheels = [n for n in os.listdir(pure_dir) if n.endswith(".whl")]
    if len(wheels) != 1:
        raise SystemExit(f"make_wheel: expected one wheel in {pure_dir}, found {wheels}")
    os.makedirs(args.out, exist_ok=True)
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    print(retag(os.path.join(pure_dir, wheels[0]), args.out, platform))
    return 0


if __name__ == "__main__":
    sys.exit(main())

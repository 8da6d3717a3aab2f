# SPDX-License-Identifier: Apache-2.0
"""The package as pip builds and installs it, offline, with the system's setuptools."""

import os
import re
import shutil
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
BINDING = os.path.dirname(HERE)
SOURCE_DIR = os.path.dirname(os.path.dirname(BINDING))


def test_pip_installs_the_package_without_the_network(tmp_path):
    if subprocess.run([sys.executable, "-m", "pip", "--version"],
                      capture_output=True).returncode != 0:
        pytest.skip("pip is not installed for this interpreter (Debian: python3-pip)")
    # A copy of the parts of the checkout the build reads, so that the build's own files
    # (build/, *.egg-info) stay out of the source tree.
    source = tmp_path / "src"
    shutil.copytree(BINDING, source / "bindings" / "python",
                    ignore=shutil.ignore_patterns("tests", "build", "*.egg-info", "__pycache__"))
    shutil.copy(os.path.join(SOURCE_DIR, "CMakeLists.txt"), source)
    site = tmp_path / "site"
    run = subprocess.run(
        [sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-index",
         "--no-deps", "--no-cache-dir", "--target", str(site), str(source / "bindings" / "python")],
        capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr

    lists = open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8").read()
    version = re.search(r"project\(matchproof VERSION ([0-9.]+)", lists).group(1)
    # The installed package holds its version; it no longer reads it from a checkout.
    assert f'__version__ = "{version}"' in (site / "matchproof" / "_version.py").read_text()
    assert (site / "matchproof" / "py.typed").exists()
    assert (site / "matchproof" / "dask" / "__main__.py").exists()
    assert (site / f"matchproof-{version}.dist-info").is_dir()

    probe = ("import matchproof, matchproof.dask; print(matchproof.__version__); "
             "print([f.validator for f in matchproof.scan('card 4556 7375 8689 9855')])")
    env = dict(os.environ, PYTHONPATH=str(site))
    run = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True,
                         env=env, cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == [version, "['luhn10']"]

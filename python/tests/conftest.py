"""Shared fixtures of the module's tests: where the project and its programs
are, and a runner of the programs in a directory of their own.

COHENCELL_BIN names the folder of the built programs (ctest sets it to
build/bin); without it, build/bin of this checkout.
"""

import os
import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
GOLDEN = ROOT / "tests" / "golden"
BIN = pathlib.Path(os.environ.get("COHENCELL_BIN", ROOT / "build" / "bin")).resolve()


class Run:
    def __init__(self, completed):
        self.status = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr

    def stderr_lines(self, prefix=""):
        """The lines of standard error that begin with prefix, prefix removed."""
        lines = self.stderr.decode("utf-8", "surrogateescape").splitlines()
        return [line[len(prefix):] for line in lines if line.startswith(prefix)]


def run_program(name, args, cwd):
    program = BIN / name
    if not program.exists():
        pytest.fail(f"{program} not found: build the programs first (or set COHENCELL_BIN)")
    return Run(subprocess.run([str(program), *args], cwd=cwd, capture_output=True, timeout=60))


@pytest.fixture
def workdir(tmp_path, monkeypatch):
    """A fresh directory that is also the current one, so that file names in
    messages are the short names the programs are given."""
    monkeypatch.chdir(tmp_path)
    return tmp_path


def copy_example(name, directory):
    shutil.copy(EXAMPLES / name, directory / name)
    return name

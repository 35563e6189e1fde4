"""The worked examples of docs/python.md give the output shown there."""

import os
import re
import shutil
import subprocess
import sys

from conftest import EXAMPLES, ROOT, run_program


def example_blocks(marker):
    page = (ROOT / "docs" / "python.md").read_text(encoding="utf-8")
    found = re.search(re.escape(f"<!-- example: {marker} -->") + r"\n```python\n(.*?)```\n\n```text\n(.*?)```",
                      page, re.S)
    assert found, f"docs/python.md has no example '{marker}'"
    return found.group(1), found.group(2)


def run_example(marker, directory):
    code, shown = example_blocks(marker)
    shutil.copytree(EXAMPLES, directory / "examples")
    run = subprocess.run([sys.executable, "-c", code], cwd=directory, capture_output=True, text=True, timeout=60,
                         env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert run.returncode == 0, run.stderr
    assert run.stdout == shown


def test_the_worked_example_prints_what_the_page_shows(tmp_path):
    run_example("python quartz", tmp_path)
    assert (tmp_path / "QUARTZ.OUT").read_bytes().startswith(b"\r\n\r\nalpha-Quartz")


def test_the_assignment_example_prints_what_the_page_shows(tmp_path):
    run_example("python assign", tmp_path)
    # The file it writes is the one of the README's command.
    cli = run_program("cohencell-assign", ["examples/quartz-peaks.csv", "--wavelength", "1.540598", "--system", "4",
                                           "--cell", "4.94", "4.94", "5.38", "90", "90", "120", "-o", "CLI.TRV"],
                      tmp_path)
    assert cli.status == 0
    assert (tmp_path / "QZ.TRV").read_bytes() == (tmp_path / "CLI.TRV").read_bytes()

"""The worked example of docs/python.md gives the output shown there."""

import os
import re
import shutil
import subprocess
import sys

from conftest import EXAMPLES, ROOT


def example_blocks(marker):
    page = (ROOT / "docs" / "python.md").read_text(encoding="utf-8")
    found = re.search(re.escape(f"<!-- example: {marker} -->") + r"\n```python\n(.*?)```\n\n```text\n(.*?)```",
                      page, re.S)
    assert found, f"docs/python.md has no example '{marker}'"
    return found.group(1), found.group(2)


def test_the_worked_example_prints_what_the_page_shows(tmp_path):
    code, shown = example_blocks("python quartz")
    shutil.copytree(EXAMPLES, tmp_path / "examples")
    run = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True, timeout=60,
                         env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert run.returncode == 0, run.stderr
    assert run.stdout == shown
    assert (tmp_path / "QUARTZ.OUT").read_bytes().startswith(b"\r\n\r\nalpha-Quartz")

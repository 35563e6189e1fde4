"""The golden cases of tests/golden run through the module: the report each
case expects (derived independently of the program, see tests/oracle) must
be result.report() byte for byte, and a case that fails must raise the error
with the message, warnings and exit status it expects.

A case is taken when its console answers are the plain ones: an input name,
a report name, a correction code 1 to 5 alone on its line and, for code 1,
three numbers; the dialogue's own cases (names, menus, console ends) have
nothing the module does.
"""

import re
import shutil

import pytest

import cohencell
from conftest import GOLDEN

NUMBER = re.compile(r"^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$")


def plain_answers(stdin):
    """(code, constants) of plain console answers, or None."""
    lines = stdin.decode("latin-1").replace("\r\n", "\n").split("\n")
    if len(lines) < 3 or not re.fullmatch(r"[1-5]", lines[2].strip()):
        return None
    code = int(lines[2])
    if code != 1:
        return code, {}
    values = re.split(r"[\s,]+", lines[3].strip()) if len(lines) > 3 else []
    if len(values) != 3 or not all(NUMBER.match(v) for v in values):
        return None
    return code, dict(zip(("zero", "ssd", "mu"), map(float, values)))


def the_one(directory, suffix):
    found = [p for p in directory.iterdir() if p.suffix.upper() == suffix] if directory.is_dir() else []
    return found[0] if len(found) == 1 else None


def golden_cases():
    cases = []
    for case in sorted(p for p in GOLDEN.glob("*/*") if (p / "stdin").is_file()):
        answers = plain_answers((case / "stdin").read_bytes())
        trv = the_one(case / "files", ".TRV")
        report = the_one(case / "expected" / "files", ".OUT")
        if answers and trv and report:
            cases.append(pytest.param(case, trv.name, report, *answers, id=f"{case.parent.name}/{case.name}"))
    return cases


CASES = golden_cases()


def test_most_golden_cases_are_taken():
    # A change of the suite's layout must not leave this file testing nothing.
    assert len(CASES) >= 80


# The dialogue's own warnings about the names typed at its prompts.
DIALOGUE_WARNING = re.compile(r"^the (input file|report) name answer ")


def expected_stderr(case):
    path = case / "expected" / "stderr"
    return path.read_bytes().decode("utf-8", "surrogateescape").splitlines() if path.exists() else None


@pytest.mark.parametrize("case,trv,report,code,constants", CASES)
def test_golden_case(workdir, case, trv, report, code, constants):
    shutil.copytree(case / "files", workdir, dirs_exist_ok=True)
    status = int((case / "expected" / "status").read_text())
    stderr = expected_stderr(case)
    warnings = [line[len("warning: "):] for line in stderr or [] if line.startswith("warning: ")]
    warnings = [w for w in warnings if not DIALOGUE_WARNING.match(w)]
    try:
        problem = cohencell.read_trv(trv)
        refined = cohencell.refine(problem, code, **constants)
    except cohencell.Error as error:
        assert error.status == status
        if stderr is not None:
            assert error.message == stderr[-1]
            assert error.warnings == warnings
        else:
            assert (case / "expected" / "stderr_contains").read_text().strip() in error.message
        if error.report is not None:  # a refinement that failed (a read failure has no code yet)
            assert error.report == report.read_bytes()
        return
    assert status == 0
    assert refined.report() == report.read_bytes()
    if stderr is not None:
        assert refined.warnings == warnings

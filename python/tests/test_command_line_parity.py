"""The module gives exactly what the programs give: the report, JSON and CIF
of `cohencell FILE.TRV --code C`, its warnings, note, message and exit
status, and the text, JSON and plot of cohencell-diagnose, for every shipped
example and every correction code. Bytes are compared raw (CR LF kept).
"""

import pathlib

import pytest

import cohencell
from conftest import EXAMPLES, copy_example, run_program

EXAMPLE_FILES = sorted(p.name for p in EXAMPLES.glob("*.TRV"))

# (code as the command line takes it, the same for refine(), code 1's constants)
CODES = [
    ("2", 2, {}),
    ("3", 3, {}),
    ("4", 4, {}),
    ("5", 5, {}),
    ("auto", "auto", {}),
    ("AUTO", "Auto", {}),
    ("1", 1, {"zero": 0.02, "ssd": 0.1, "mu": 5.0}),
    ("1", 1, {"zero": -0.05}),
]


def command_line_args(name, code, constants):
    args = [name, "--code", code, "--report", "R.OUT", "--json", "J.json", "--cif", "C.cif"]
    for key, value in constants.items():
        args.append(f"--{key}={value!r}")
    return args


@pytest.mark.parametrize("name", EXAMPLE_FILES)
@pytest.mark.parametrize("code,python_code,constants", CODES)
def test_refinement_outputs_match_the_command_line(workdir, name, code, python_code, constants):
    copy_example(name, workdir)
    cli = run_program("cohencell", command_line_args(name, code, constants), workdir)
    problem = cohencell.read_trv(name)
    assert cli.stderr_lines("warning: ")[: len(problem.warnings)] == problem.warnings
    if cli.status != 0:
        with pytest.raises(cohencell.Error) as raised:
            cohencell.refine(problem, python_code, **constants)
        error = raised.value
        assert error.status == cli.status
        assert error.message == cli.stderr_lines()[-1]
        assert error.warnings == cli.stderr_lines("warning: ")
        assert error.report == (workdir / "R.OUT").read_bytes()
        return
    result = cohencell.refine(problem, python_code, **constants)
    assert result.report() == (workdir / "R.OUT").read_bytes()
    assert result.to_json().encode("utf-8", "surrogateescape") == (workdir / "J.json").read_bytes()
    assert result.to_cif().encode("utf-8", "surrogateescape") == (workdir / "C.cif").read_bytes()
    assert result.warnings == cli.stderr_lines("warning: ")
    notes = cli.stderr_lines("note: ")
    if python_code in ("auto", "Auto"):
        assert result.correction.requested == "auto"
        assert notes == [f"correction code {result.correction.code} chosen: {result.correction.reason}"]
        assert [c.code for c in result.correction.selection] == [2, 3, 4, 5]
    else:
        assert notes == []
        assert result.correction.code == python_code
        assert result.correction.selection is None and result.correction.reason is None


# (program arguments after the file, diagnose() arguments)
DIAGNOSES = [([], 2, "P"), (["--code", "3"], 3, "P"), (["--code", "4"], 4, "P"), (["--code", "5"], 5, "P"),
             (["--lattice", "F"], 2, "F"), (["--lattice", "i"], 2, "i")]


@pytest.mark.parametrize("name", EXAMPLE_FILES)
@pytest.mark.parametrize("args,code,lattice", DIAGNOSES)
def test_diagnosis_matches_cohencell_diagnose(workdir, name, args, code, lattice):
    copy_example(name, workdir)
    cli = run_program("cohencell-diagnose", [name, *args, "--json", "D.json", "--svg", "D.svg"], workdir)
    problem = cohencell.read_trv(name)
    if cli.status != 0:
        with pytest.raises(cohencell.Error) as raised:
            cohencell.diagnose(problem, cohencell.refine(problem, code), lattice)
        assert "cohencell-diagnose: " + raised.value.message == cli.stderr_lines()[-1]
        return
    diagnosis = cohencell.diagnose(problem, cohencell.refine(problem, code), lattice=lattice)
    text = diagnosis.text() + "\nPlot written to D.svg\n"
    assert text.encode("utf-8", "surrogateescape") == cli.stdout
    assert diagnosis.to_json().encode("utf-8") == (workdir / "D.json").read_bytes()
    assert diagnosis.svg().encode("utf-8") == (workdir / "D.svg").read_bytes()


def test_the_diagnosis_of_a_chosen_code_is_that_code_s_diagnosis(workdir):
    copy_example("SIZERO.TRV", workdir)
    problem = cohencell.read_trv("SIZERO.TRV")
    chosen = cohencell.refine(problem, "auto")
    assert chosen.correction.code == 5  # examples/README.md: auto chooses code 5 for SIZERO
    cli = run_program("cohencell-diagnose", ["SIZERO.TRV", "--code", "5"], workdir)
    assert cohencell.diagnose(problem, chosen).text().encode() == cli.stdout


def test_the_issue_s_check_gives_the_command_line_s_quartz_cell(workdir):
    # python3 -c "r = cohencell.refine(cohencell.read_trv('examples/QUARTZ.TRV'), code=3); ..."
    copy_example("QUARTZ.TRV", workdir)
    run_program("cohencell", ["QUARTZ.TRV", "--code", "3", "--json", "J.json"], workdir)
    import json
    expected = json.loads((workdir / "J.json").read_text())["refined_cell"]["a"]
    a = cohencell.refine(cohencell.read_trv(str(EXAMPLES / "QUARTZ.TRV")), code=3).cell.a
    assert (a.value, a.esd) == (expected["value"], expected["esd"])
    assert a.value == pytest.approx(4.91344, abs=3 * a.esd)  # PDF 46-1045 (examples/README.md)


@pytest.mark.parametrize("path_type", [str, pathlib.Path, lambda p: p.encode()])
def test_a_file_is_found_as_the_programs_find_it(workdir, path_type):
    # The exact name first, else the one file whose name matches ignoring case.
    copy_example("QUARTZ.TRV", workdir)
    problem = cohencell.read_trv(path_type("quartz.trv"))
    assert problem.source == "quartz.trv"
    assert len(problem.lines) == 10 and problem.lines[0].source_line == 5

"""Problems built in Python, the values of a result, and what the boundary
refuses: a built problem is the file's problem, a cell is recovered from
lines computed from it by Bragg's law here, and hostile values (None, NaN,
wrong shapes, huge arrays, a different problem) raise a Python exception,
never crash.
"""

import math

import numpy as np
import pytest

import cohencell
from conftest import copy_example, run_program


def quartz_values(problem):
    return dict(wavelength=problem.wavelength, radius=problem.radius, crystal_system=problem.crystal_system,
                trial_cell=tuple(problem.trial_cell), title=problem.title,
                lines=[(x.h, x.k, x.l, x.two_theta_obs, x.weight) for x in problem.lines])


def test_a_problem_built_from_a_file_s_values_gives_the_file_s_outputs(workdir):
    copy_example("QUARTZ.TRV", workdir)
    read = cohencell.read_trv("QUARTZ.TRV")
    built = cohencell.Problem(source="QUARTZ.TRV", **quartz_values(read))
    assert built == read
    for code in (2, 5, "auto"):
        a, b = cohencell.refine(read, code), cohencell.refine(built, code)
        assert (a.report(), a.to_json(), a.to_cif()) == (b.report(), b.to_json(), b.to_cif())


def direct_metric(a, b, c, alpha, beta, gamma):
    ca, cb, cg = (math.cos(math.radians(x)) for x in (alpha, beta, gamma))
    return np.array([[a * a, a * b * cg, a * c * cb], [a * b * cg, b * b, b * c * ca], [a * c * cb, b * c * ca, c * c]])


def bragg_two_theta(cell, hkl, wavelength):
    """2-theta (degrees) of each h k l: Q = h' G* h with G* the inverse of the
    direct metric, lambda = 2 d sin(theta)."""
    q = np.einsum("ni,ij,nj->n", hkl, np.linalg.inv(direct_metric(*cell)), hkl)
    return np.degrees(2 * np.arcsin(wavelength * np.sqrt(q) / 2))


# (crystal system, true cell, the cell quantities it refines)
SYSTEMS = [
    (7, (5.431179, 5.431179, 5.431179, 90, 90, 90), ["a"]),
    (6, (3.2517, 3.2517, 4.9459, 90, 90, 90), ["a", "c"]),
    (4, (4.91344, 4.91344, 5.40524, 90, 90, 120), ["a", "c"]),
    (5, (5.128, 5.128, 5.128, 55.28, 55.28, 55.28), ["a", "alpha"]),
    (3, (4.7560, 10.2070, 5.9800, 90, 90, 90), ["a", "b", "c"]),
    (2, (8.561, 12.996, 7.192, 90, 116.1, 90), ["a", "b", "c", "beta"]),
    (1, (7.1, 8.3, 9.2, 95.0, 103.0, 88.0), ["a", "b", "c", "alpha", "beta", "gamma"]),
]


@pytest.mark.parametrize("system,cell,refined", SYSTEMS)
def test_a_cell_is_recovered_from_lines_computed_from_it(system, cell, refined):
    wavelength = 1.5405929
    lines = cohencell.generate_lines(cell, wavelength, 100.0)
    hkl = np.stack([lines["h"], lines["k"], lines["l"]], axis=1)[:60]
    two_theta = bragg_two_theta(cell, hkl, wavelength)
    assert np.allclose(lines["two_theta"][:60], two_theta, rtol=0, atol=1e-9)
    trial = tuple(x * 1.01 if i < 3 else x for i, x in enumerate(cell))
    problem = cohencell.Problem(wavelength=wavelength, radius=173.0, crystal_system=system, trial_cell=trial,
                                lines=[(*map(int, m), t) for m, t in zip(hkl, two_theta)])
    result = cohencell.refine(problem, 2)
    for name, value in zip(("a", "b", "c", "alpha", "beta", "gamma"), cell):
        assert getattr(result.cell, name).value == pytest.approx(value, rel=1e-9), name
    assert result.correction.code == 2 and result.degrees_of_freedom == len(hkl) - len(refined)
    assert np.allclose(result.lines.delta_two_theta, 0, atol=1e-8)
    assert list(result.lines.h) == list(hkl[:, 0]) and result.lines.two_theta_obs.dtype == np.float64


def test_result_values_are_the_json_s():
    import json
    problem = cohencell.Problem(wavelength=1.540598, radius=173.0, crystal_system=4,
                                trial_cell=dict(a=4.91, b=4.91, c=5.40, alpha=90, beta=90, gamma=120),
                                lines=[(1, 0, 0, 20.860), (1, 0, 1, 26.640), (1, 1, 0, 36.544), (1, 0, 2, 39.465),
                                       (1, 1, 1, 40.301), (2, 0, 0, 42.450, 2.0)], title="quartz, six lines")
    result = cohencell.refine(problem, "auto")
    j = json.loads(result.to_json())
    assert j["input"] == "problem" and j["title"] == "quartz, six lines"
    for name in ("a", "b", "c", "alpha", "beta", "gamma"):
        assert tuple(getattr(result.cell, name)) == (j["refined_cell"][name]["value"], j["refined_cell"][name]["esd"])
    assert tuple(result.cell.volume) == (j["volume"]["value"], j["volume"]["esd"])
    assert {k: tuple(v) for k, v in result.axial_ratios.items()} == {
        k: (v["value"], v["esd"]) for k, v in j["axial_ratios"].items()}
    for name in ("zero", "ssd", "mu", "A", "B", "C"):
        assert tuple(getattr(result.instrument, name)) == (j["instrument"][name]["value"], j["instrument"][name]["esd"])
    for column in ("h", "k", "l", "weight", "two_theta_obs", "two_theta_cor", "two_theta_calc", "delta_two_theta",
                   "d_obs", "d_calc"):
        assert list(getattr(result.lines, column)) == [line[column] for line in j["lines"]], column
    assert result.sums.sd_delta_two_theta == j["sums"]["sd_delta_two_theta"]
    assert result.degrees_of_freedom == j["degrees_of_freedom"]
    c = j["correction"]
    assert (result.correction.code, result.correction.level, result.correction.reason) == (
        c["code"], c["level"], c["reason"])
    for candidate, expected in zip(result.correction.selection, c["selection"]):
        assert (candidate.code, candidate.parameters, candidate.refined, candidate.lines_in_fit,
                candidate.sd_delta_two_theta, candidate.weighted_squares) == (
            expected["code"], expected["parameters"], expected["refined"], expected["lines_in_fit"],
            expected["sd_delta_two_theta"], expected["weighted_squares"])
        # The JSON gives F and p to 12 significant digits (their last digits
        # are the platform's); the Python values are the full doubles.
        def twelve(x):
            return None if x is None else float("%.12g" % x)
        assert [(t.against, t.defined, twelve(t.f), t.added_terms, t.freedom, twelve(t.p)) for t in candidate.tests] == [
            (t["against"], t["defined"], t["f"], t["added_terms"], t["freedom"], t["p"]) for t in expected["tests"]]
        assert candidate.cell_difference_from_code_5_esd == expected.get("cell_difference_from_code_5_esd")


# (value, esd, as quoted): the IUCr rule, worked by hand: the esd to two
# significant digits when they are 19 or less, else to one; the value to the
# same place; no esd, the value alone.
QUOTED = [(4.913389, 0.000205, "4.9134(2)"), (1.234567, 0.000019, "1.234567(19)"),
          (1.234567, 0.000021, "1.23457(2)"), (113.01427, 0.00217, "113.014(2)"), (90.0, 0.0, "90")]


@pytest.mark.parametrize("value,esd,quoted", QUOTED)
def test_a_value_prints_as_crystallographers_quote_it(value, esd, quoted):
    assert str(cohencell.Value(value, esd)) == quoted


def test_the_title_is_kept_as_the_reader_keeps_it():
    lines = [(1, 1, 1, 28.441), (2, 2, 0, 47.300), (3, 1, 1, 56.120)]
    problem = cohencell.Problem(wavelength=1.5405929, radius=173.0, crystal_system=7, trial_cell=(5.43,) * 3 + (90,) * 3,
                                lines=lines, title=b"Silicium, fourni par l'\xe9quipe")  # Latin-1 bytes
    assert problem.title.encode("utf-8", "surrogateescape") == b"Silicium, fourni par l'\xe9quipe"
    assert b"Silicium, fourni par l'\xe9quipe" + b" " * 50 in cohencell.refine(problem).report()
    problem.title = "x" * 100
    assert problem.title == "x" * 80  # the first 80 characters, as the reader cuts a title


BASE = dict(wavelength=1.5405929, radius=173.0, crystal_system=7, trial_cell=(5.43,) * 3 + (90,) * 3,
            lines=[(1, 1, 1, 28.441), (2, 2, 0, 47.300), (3, 1, 1, 56.120)])

# (what is changed, the exception, a part of its message)
REFUSED_VALUES = [
    (dict(wavelength=None), TypeError, "wavelength must be a number, not NoneType"),
    (dict(wavelength="1.54"), TypeError, "wavelength must be a number, not str"),
    (dict(wavelength=float("nan")), cohencell.InputError, "wavelength must be a finite number, got nan"),
    (dict(radius=float("inf")), cohencell.InputError, "radius must be a finite number, got inf"),
    (dict(crystal_system=7.5), cohencell.InputError, "crystal_system must be an integer, got 7.5"),
    (dict(crystal_system=2**40), cohencell.InputError, "crystal_system must fit in 32 bits"),
    (dict(trial_cell=(5.43, 5.43)), cohencell.InputError, "trial_cell must hold six numbers"),
    (dict(trial_cell=dict(a=5.43)), cohencell.InputError, "trial_cell needs a, b, c, alpha, beta and gamma; b is"),
    (dict(trial_cell=None), TypeError, "trial_cell must be"),
    (dict(trial_cell=(5.43, 5.43, 5.43, 90, 90, float("nan"))), cohencell.InputError, "trial_cell gamma must be"),
    (dict(lines=None), TypeError, "lines must be an iterable"),
    (dict(lines="1 1 1 28.4"), TypeError, "lines must be an iterable"),
    (dict(lines=[(1, 1, 1)]), cohencell.InputError, "line 1 must hold h, k, l, two_theta_obs and optionally weight"),
    (dict(lines=[None]), TypeError, "line 1 must be a Line or a sequence"),
    (dict(lines=[(1, 1, 1.5, 28.4)]), cohencell.InputError, "l of line 1 must be an integer, got 1.5"),
    (dict(lines=[(1, 1, 1, 28.4), (1, 1, 1, float("nan"))]), cohencell.InputError,
     "two_theta_obs of line 2 must be a finite number"),
    (dict(lines=np.zeros((10**7, 5))), cohencell.InputError, "more than 100 reflection lines (got 10000000)"),
    (dict(lines=((1, 1, 1, 28.4) for _ in range(10**9))), cohencell.InputError, "more than 100 reflection lines"),
    (dict(title=None), TypeError, "title must be str or bytes"),
    (dict(source=3), TypeError, "source must be str or bytes"),
]


@pytest.mark.parametrize("change,exception,message", REFUSED_VALUES)
def test_values_no_trv_can_hold_are_refused(change, exception, message):
    with pytest.raises(exception) as raised:
        cohencell.Problem(**dict(BASE, **change))
    assert message in str(raised.value)


# Lines in every form a script has them in.
ACCEPTED_LINES = [
    [(1, 1, 1, 28.441, 1.0), (2, 2, 0, 47.300, 1.0), (3, 1, 1, 56.120, 1.0)],
    [cohencell.Line(1, 1, 1, 28.441), cohencell.Line(2, 2, 0, 47.3, weight=1.0), [3, 1, 1, 56.12]],
    np.array([[1, 1, 1, 28.441, 1.0], [2, 2, 0, 47.300, 1.0], [3, 1, 1, 56.120, 1.0]]),
    zip(np.array([1, 2, 3], dtype=np.int64), [1, 2, 1], [1, 0, 1], np.array([28.441, 47.3, 56.12])),
]


@pytest.mark.parametrize("lines", ACCEPTED_LINES)
def test_lines_come_as_rows_lines_or_arrays(lines):
    problem = cohencell.Problem(**dict(BASE, lines=lines))
    assert problem == cohencell.Problem(**BASE)


# (what is wrong with the problem, the error class, the message as the command line gives it, status)
ENGINE_REFUSALS = [
    (dict(lines=[]), cohencell.UnrefinableError,
     "problem: 0 reflection line(s) cannot refine 1 parameter(s) (1 of the cell, 0 instrumental); at least 2 lines "
     "are needed", 1),
    (dict(crystal_system=9), cohencell.InputError, "problem: crystal-system code must be 1 to 8, got 9", 1),
    (dict(lines=[(46341, 0, 0, 20.0), (1, 1, 1, 28.4)]), cohencell.InputError,
     "problem: Miller index 46341 of reflection 1 is too large (at most 46340 in magnitude)", 1),
    (dict(wavelength=0.0), cohencell.FloatingPointError,
     "floating-point error: division by zero in the observation equation of line 1 (1 1 1)", 2),
]


@pytest.mark.parametrize("change,exception,message,status", ENGINE_REFUSALS)
def test_the_engine_s_refusals_carry_its_message_and_status(change, exception, message, status):
    with pytest.raises(exception) as raised:
        cohencell.refine(cohencell.Problem(**dict(BASE, **change)))
    error = raised.value
    assert (error.message, str(error), error.status, error.kind) == (message, message, status, exception.kind)
    assert isinstance(error, cohencell.Error)
    assert error.report.startswith(b"\r\n\r\n")  # the report the command line leaves: its header at least


def test_error_classes_fit_python_s_own():
    assert issubclass(cohencell.InputError, ValueError)
    assert issubclass(cohencell.FloatingPointError, FloatingPointError)
    with pytest.raises(cohencell.FloatingPointError) as raised:
        cohencell.refine(cohencell.Problem(**dict(BASE, wavelength=0.0)))
    assert (raised.value.floating_point, raised.value.reflection) == ("division_by_zero", 1)


# (code, zero ssd mu, the exception)
REFUSED_CODES = [(0, {}, ValueError), (6, {}, ValueError), (2**70, {}, ValueError), ("2", {}, ValueError),
                 (None, {}, TypeError), (True, {}, TypeError), (2.0, {}, TypeError), (2, dict(zero=0.1), ValueError),
                 ("auto", dict(ssd=0.1), ValueError), (1, dict(mu=float("nan")), cohencell.InputError)]


@pytest.mark.parametrize("code,constants,exception", REFUSED_CODES)
def test_refine_refuses_codes_the_command_line_refuses(code, constants, exception):
    with pytest.raises(exception):
        cohencell.refine(cohencell.Problem(**BASE), code, **constants)


def test_refine_and_diagnose_take_only_their_own_objects():
    problem = cohencell.Problem(**BASE)
    result = cohencell.refine(problem)
    with pytest.raises(TypeError, match="problem must be a cohencell.Problem, not NoneType"):
        cohencell.refine(None)
    with pytest.raises(TypeError, match="result must be a cohencell.Result, not Problem"):
        cohencell.diagnose(problem, problem)
    other = cohencell.Problem(**dict(BASE, lines=BASE["lines"] + [(4, 0, 0, 69.126)]))
    with pytest.raises(ValueError, match="not refined from this problem"):
        cohencell.diagnose(other, result)
    with pytest.raises(ValueError, match="lattice must be one of P A B C I F R"):
        cohencell.diagnose(problem, result, lattice="X")
    assert cohencell.diagnose(problem.copy(), result, lattice="f").text()


def test_a_result_keeps_its_problem_when_the_problem_changes():
    problem = cohencell.Problem(**BASE)
    result = cohencell.refine(problem)
    before = result.report()
    problem.lines = [(1, 1, 1, 28.5), (2, 2, 0, 47.4), (3, 1, 1, 56.2)]
    problem.wavelength = 1.6
    assert result.report() == before and result.problem == cohencell.Problem(**BASE)


@pytest.mark.parametrize("path,exception,message", [
    ("NOSUCH.TRV", cohencell.FileOpenError, "cannot open input file NOSUCH.TRV: No such file or directory"),
    (".", cohencell.FileOpenError, "cannot read input file .: Is a directory"),
    ("a\0b.TRV", ValueError, "embedded null byte"),
    (None, TypeError, "expected str, bytes or os.PathLike object"),
])
def test_files_that_cannot_be_read(workdir, path, exception, message):
    with pytest.raises(exception) as raised:
        cohencell.read_trv(path)
    assert str(raised.value) == message or message in str(raised.value)


def test_a_broken_file_gives_the_command_line_s_message_and_the_warnings_before_it(workdir):
    # A decimal comma on line 5 (a warning), then a letter for an index on line 6.
    (workdir / "BAD.TRV").write_bytes(b"Bad\n1.54 173\n7\n5.43 5.43 5.43 90 90 90\n1 1 1 28,44 1.0\n2 2 x 47.3 1\n")
    cli = run_program("cohencell", ["BAD.TRV"], workdir)
    with pytest.raises(cohencell.InputError) as raised:
        cohencell.read_trv("BAD.TRV")
    error = raised.value
    assert (error.status, error.message, error.warnings) == (cli.status, cli.stderr_lines()[-1],
                                                              cli.stderr_lines("warning: "))
    assert error.message.startswith("BAD.TRV line 6: ") and error.file_line == 6 and len(error.warnings) == 1
    assert error.report is None


def test_a_problem_survives_pickle_with_its_file_lines_and_warnings(workdir):
    import pickle
    (workdir / "W.TRV").write_bytes(b"Caf\xe9\n1.5405929 173\n7\n5.43 5.43 5.43 90 90 90\n"
                                    b"1 1 1 28,441 1.0\n2 2 0 47.300 1.0\n3 1 1 56.120 1.0\n")
    problem = cohencell.read_trv("W.TRV")
    copy = pickle.loads(pickle.dumps(problem))
    assert copy == problem and copy.source == "W.TRV" and copy.warnings == problem.warnings != []
    assert [x.source_line for x in copy.lines] == [5, 6, 7]
    assert cohencell.refine(copy).to_json() == cohencell.refine(problem).to_json()
    with pytest.raises(ValueError):
        cohencell.Problem.__new__(cohencell.Problem).__setstate__((1, 2))

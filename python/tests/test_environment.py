"""The module leaves the interpreter as it found it and is not disturbed by
it: the floating-point flags, rounding mode and traps of the calling thread,
the C locale's decimal point, and other threads refining at the same time.
The C library's <fenv.h> functions are reached through ctypes.
"""

import concurrent.futures
import ctypes
import os
import shutil
import subprocess
import sys
import textwrap

import pytest

import cohencell
from conftest import EXAMPLES, GOLDEN

libm = ctypes.CDLL("libm.so.6")
# glibc's x86-64 values (bits/fenv.h)
FE_INVALID, FE_DIVBYZERO, FE_OVERFLOW, FE_UNDERFLOW, FE_INEXACT = 0x01, 0x04, 0x08, 0x10, 0x20
FE_ALL_EXCEPT = 0x3D
FE_TONEAREST, FE_UPWARD = 0x000, 0x800

pytestmark = pytest.mark.skipif(sys.platform != "linux", reason="glibc's fenv values")

SILICON = dict(wavelength=1.5405929, radius=173.0, crystal_system=7, trial_cell=(5.43,) * 3 + (90,) * 3,
               lines=[(1, 1, 1, 28.441), (2, 2, 0, 47.300), (3, 1, 1, 56.120), (4, 0, 0, 69.126)])


def failing_problem():
    # A wavelength of 0: a division by zero in the first observation equation.
    return cohencell.Problem(**dict(SILICON, wavelength=0.0))


def test_the_engine_s_flags_do_not_reach_the_caller():
    problem = cohencell.Problem(**SILICON)
    libm.feclearexcept(FE_ALL_EXCEPT)
    cohencell.refine(problem, "auto").report()  # every refinement raises inexact inside
    assert libm.fetestexcept(FE_ALL_EXCEPT) == 0
    with pytest.raises(cohencell.FloatingPointError):
        cohencell.refine(failing_problem())
    assert libm.fetestexcept(FE_ALL_EXCEPT) == 0


def test_the_caller_s_flags_survive_a_refinement():
    libm.feclearexcept(FE_ALL_EXCEPT)
    libm.feraiseexcept(FE_UNDERFLOW | FE_INEXACT)
    result = cohencell.refine(cohencell.Problem(**SILICON), 5)
    cohencell.diagnose(result.problem, result).text()
    assert libm.fetestexcept(FE_ALL_EXCEPT) == FE_UNDERFLOW | FE_INEXACT
    libm.feclearexcept(FE_ALL_EXCEPT)


def test_a_rounding_mode_set_by_the_caller_changes_no_digit():
    problem = cohencell.read_trv(str(EXAMPLES / "TORVA.TRV"))
    result = cohencell.refine(problem, 5)
    expected = result.report(), result.to_json()
    try:
        assert libm.fesetround(FE_UPWARD) == 0
        result = cohencell.refine(problem, 5)
        assert (result.report(), result.to_json()) == expected
        assert libm.fegetround() == FE_UPWARD
    finally:
        libm.fesetround(FE_TONEAREST)


def test_traps_set_by_the_caller_do_not_stop_a_refinement():
    # In a process of its own: with the traps on, an uncaught event there
    # would end it with SIGFPE instead of failing one test.
    script = textwrap.dedent(f"""
        import ctypes, cohencell
        libm = ctypes.CDLL("libm.so.6")
        libm.feenableexcept({FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW})
        try:
            cohencell.refine(cohencell.Problem(**{dict(SILICON, wavelength=0.0)!r}))
        except cohencell.FloatingPointError as error:
            print(error.status, error)
        print(libm.fegetexcept())
    """)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == [
        "2 floating-point error: division by zero in the observation equation of line 1 (1 1 1)",
        str(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)]


def test_threads_refining_at_once_give_the_results_of_one_thread():
    problems = [cohencell.read_trv(str(p)) for p in sorted(EXAMPLES.glob("*.TRV"))]
    work = [(p, code) for p in problems for code in (2, 3, 4, 5, "auto")]

    def outputs(item):
        result = cohencell.refine(*item)
        return result.report(), result.to_json(), result.to_cif(), cohencell.diagnose(item[0], result).text()

    expected = [outputs(item) for item in work]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(3):
            assert list(pool.map(outputs, work)) == expected


def test_messages_keep_their_decimal_point_in_any_locale(tmp_path):
    # A warning that quotes a wavelength through the C library's formatting,
    # in a German locale (a decimal comma) compiled here for the test.
    source = "/usr/share/i18n/locales/de_DE"
    if shutil.which("localedef") is None or not os.path.exists(source):
        pytest.skip("no localedef or no locale sources (Debian: locales)")
    subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(tmp_path / "de_DE.UTF-8")], check=True,
                   capture_output=True)
    case = GOLDEN / "warnings" / "wavelength_in_nm"
    expected = [line[len("warning: "):] for line in (case / "expected" / "stderr").read_text().splitlines()]
    script = textwrap.dedent(f"""
        import locale, cohencell
        locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
        assert locale.localeconv()["decimal_point"] == ","
        print(*cohencell.refine(cohencell.read_trv("TORVA.TRV")).warnings, sep="\\n")
    """)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60,
                         cwd=case / "files", env=dict(os.environ, LOCPATH=str(tmp_path)))
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == expected

"""cohencell.assign gives exactly what cohencell-assign gives: the table on
standard output, the .TRV of -o, the JSON of --json, the warning and note
lines on standard error, and the message and exit status of a failure; the
peak list given by its path or as its bytes; and the written file, refined
with the run's code, is what the printed refine command gives.

Each case is one call of the program, its options made from the keywords
of the call by their names (wavelength= is --wavelength, keep_indices=True
is --keep-indices), on the example of the README and on peak files of
other programs in tests/assign/data.
"""

import json
import math
import shlex

import pytest

import cohencell
from conftest import ROOT, run_program

DATA = "tests/assign/data/"
# The README's command: cohencell-assign examples/quartz-peaks.csv
#   --wavelength 1.540598 --system 4 --cell 4.94 4.94 5.38 90 90 120 -o QZ.TRV
QUARTZ = dict(wavelength=1.540598, system=4, cell=(4.94, 4.94, 5.38, 90, 90, 120))
SILICON = dict(wavelength=1.5405929, system=7, cell=(5.45, 5.45, 5.45, 90, 90, 90), lattice="F")

ZERO, SSD, RADIUS = 0.06, 0.12, 173.0  # degrees of 2-theta, mm, mm: the mixture's instrument


def mixture():
    """Quartz (PDF 46-1045 cell) with silicon SRM 640f (a = 5.431144 A)
    mixed in, 20 to 140 degrees at Cu K-alpha1, each observed with a zero
    error and a specimen displacement (the correction of code 1,
    2-theta + zero - (360/pi)(SSD/R) cos(theta), undone), 2-theta to 0.001
    degree as a peak list gives it; lines of the two within 0.15 degrees of
    each other are one peak and left out."""
    lines = []
    quartz = cohencell.generate_lines((4.91344, 4.91344, 5.40524, 90, 90, 120), 1.540598, 140.0)
    lines += [(t, 60) for t in quartz["two_theta"] if t >= 20]
    silicon = cohencell.generate_lines((5.431144,) * 3 + (90,) * 3, 1.540598, 140.0, lattice="F")
    # Diamond glide: h k l all even needs h + k + l = 4n (International Tables A).
    for h, k, l, t in zip(silicon["h"], silicon["k"], silicon["l"], silicon["two_theta"]):
        if t >= 20 and not (h % 2 == 0 and (h + k + l) % 4 == 2):
            lines.append((t, 100))
    lines.sort()
    text = "# 2-theta intensity\n"
    for i, (t, intensity) in enumerate(lines):
        apart = all(abs(t - lines[j][0]) >= 0.15 for j in (i - 1, i + 1) if 0 <= j < len(lines))
        if apart:
            shift = -ZERO + math.degrees(2 * SSD * math.cos(math.radians(t / 2)) / RADIUS)
            text += f"{t + shift:.3f} {intensity}\n"
    return text


GENERATED = {"mix.xy": mixture}

# (peak file: a path from the top of the project or a name of GENERATED, the keywords of the call)
CASES = {
    "readme-quartz": ("examples/quartz-peaks.csv", QUARTZ),
    "quartz-code-3": ("examples/quartz-peaks.csv", dict(QUARTZ, code=3)),
    "quartz-code-1": ("examples/quartz-peaks.csv", dict(QUARTZ, code=1, tolerance=0.03, title="quartz, code 1")),
    "quartz-gamma-dropped": ("examples/quartz-peaks.csv", dict(QUARTZ, cell=(4.94, 4.94, 5.38, 90, 90, 90))),
    "quartz-doubtful": ("examples/quartz-peaks.csv", dict(QUARTZ, system=7, cell=(6, 6, 6, 90, 90, 90))),
    "card-own-indices": (DATA + "sio2-qtz.jcpds", dict(keep_indices=True)),
    "card-monoclinic": (DATA + "FeGeO3_cpx.jcpds", {}),
    "card-space-group": (DATA + "mgo.jcpds", dict(space_group="F m -3 m", code=5)),
    "csv-position-esds": (DATA + "silicon-fit.csv", SILICON),
    "csv-unit-weights": (DATA + "silicon-fit.csv", dict(SILICON, unit_weights=True)),
    "dif": (DATA + "zincite-layout.dif", {}),
    "pdcif-reflections": (DATA + "NISI.cif", dict(wavelength=0.5, keep_indices=True)),
    "calibrant-d-list": (DATA + "Si_SRM640e.D", dict(wavelength=1.5405929)),
    "igor-text": (DATA + "quartz-peaks.itx", dict(wavelength=1.540598, system=4, cell=(4.91, 4.91, 5.40, 90, 90, 120))),
    "internal-standard": ("mix.xy", dict(wavelength=1.540598, system=4, cell=(4.93, 4.93, 5.39, 90, 90, 120),
                                         standard="si640f")),
}


def options_of(keywords):
    """The command-line options of assign()'s keywords."""
    args = []
    for key, value in keywords.items():
        option = "--" + key.replace("_", "-")
        if value is True:
            args.append(option)
        elif isinstance(value, tuple):
            args += [option, *map(str, value)]
        else:
            args += [option, str(value)]
    return args


def put_peak_file(source, directory):
    """The peak file in the run's directory, by its own name."""
    name = source.rsplit("/", 1)[-1]
    content = GENERATED[source]().encode() if source in GENERATED else (ROOT / source).read_bytes()
    (directory / name).write_bytes(content)
    return name


def text_of(run):
    return run.stderr.decode("utf-8", "surrogateescape")


def error_lines(run):
    return [line for line in text_of(run).splitlines() if line.startswith("cohencell-assign: ")]


def compare_peaks(peaks, expected):
    """The per-peak arrays against the program's JSON."""
    assert len(peaks) == len(expected)
    first = [p["candidates"][0]["hkl"] if p["candidates"] else [0, 0, 0] for p in expected]
    columns = {
        "peak": [p["peak"] for p in expected],
        "two_theta": [p["two_theta"] for p in expected],
        "two_theta_corrected": [p["two_theta_corrected"] for p in expected],
        "d": [p["d"] for p in expected],
        "h": [x[0] for x in first],
        "k": [x[1] for x in first],
        "l": [x[2] for x in first],
        "weight": [p.get("weight", 0.0) for p in expected],
        "written": [p["written"] for p in expected],
    }
    for name, values in columns.items():
        assert getattr(peaks, name).tolist() == values, name
    for intensity, p in zip(peaks.intensity.tolist(), expected):
        assert (math.isnan(intensity) and "intensity" not in p) or intensity == p["intensity"]
    deltas = peaks.delta_two_theta.tolist()
    for delta, p in zip(deltas, expected):
        assert (math.isnan(delta) and not p["candidates"]) or delta == p["delta_two_theta"]
    assert peaks.status == [p["status"] for p in expected]
    assert peaks.hint == [p.get("hint", p.get("standard", "")) for p in expected]  # a standard's peak: its name


@pytest.mark.parametrize("case", CASES)
def test_an_assignment_is_cohencell_assign_s(workdir, case):
    source, keywords = CASES[case]
    name = put_peak_file(source, workdir)
    cli = run_program("cohencell-assign", [name, *options_of(keywords), "-o", "OUT.TRV", "--json", "A.json"], workdir)
    assert cli.status == 0, text_of(cli)
    a = cohencell.assign(name, **keywords)
    assert a.table.encode("utf-8", "surrogateescape") == cli.stdout
    assert a.trv.encode("utf-8", "surrogateescape") == (workdir / "OUT.TRV").read_bytes()
    assert a.to_json().encode("utf-8") == (workdir / "A.json").read_bytes()
    assert a.warnings == cli.stderr_lines("warning: ")
    assert a.notes == cli.stderr_lines("note: ")
    assert len(a.warnings) + len(a.notes) == len(text_of(cli).splitlines())
    expected = json.loads((workdir / "A.json").read_text(encoding="utf-8"))
    assert a.correction_code == expected["correction_code"]
    assert a.refine_command == expected["refine_command"]
    assert a.doubtful == (expected["assessment"]["verdict"] == "doubtful")
    compare_peaks(a.peaks, expected["peaks"])
    # The same file's bytes, named as the file is, give the same run.
    same = cohencell.assign((workdir / name).read_bytes(), name=name, **keywords)
    assert (same.table, same.trv, same.to_json(), same.warnings, same.notes) == \
           (a.table, a.trv, a.to_json(), a.warnings, a.notes)

    # The printed refine command, run, is a.result and refine(a.problem, code=a.correction_code).
    command = shlex.split(a.refine_command)
    assert command[:2] == ["cohencell", "OUT.TRV"]
    refined = run_program("cohencell", [*command[1:], "--report", "R.OUT", "--json", "R.json"], workdir)
    assert refined.status == 0, text_of(refined)
    constants = {}
    if a.correction_code == 1:
        constants = dict(zero=a.result.correction.zero, ssd=a.result.correction.ssd)
    again = cohencell.refine(a.problem, code=a.correction_code, **constants)
    for result in (a.result, again):
        assert result.report() == (workdir / "R.OUT").read_bytes()
        assert result.to_json().encode("utf-8") == (workdir / "R.json").read_bytes()
        assert result.warnings == refined.stderr_lines("warning: ")
    assert a.problem == cohencell.read_trv("OUT.TRV")


def test_what_the_cases_cover():
    # The cases reach what they are meant to: each road of the run, and both
    # ends of the assessment.
    runs = {}
    for case in ("quartz-code-1", "quartz-doubtful", "csv-position-esds", "internal-standard", "card-own-indices"):
        source, keywords = CASES[case]
        content = GENERATED[source]() if source in GENERATED else (ROOT / source).read_bytes()
        runs[case] = cohencell.assign(content, name=source.rsplit("/", 1)[-1], **keywords)
    assert runs["quartz-code-1"].correction_code == 1
    assert runs["quartz-code-1"].refine_command == "cohencell OUT.TRV --code 1 --zero 0.00000 --ssd 0.0000"
    assert runs["quartz-doubtful"].doubtful and not runs["csv-position-esds"].doubtful
    assert set(runs["csv-position-esds"].peaks.weight) != {1.0}  # weighted by the esds
    standard = runs["internal-standard"]
    assert standard.correction_code == 1 and "standard" in standard.peaks.status
    # The standard's zero error and displacement, as the command prints them.
    assert standard.result.correction.zero == pytest.approx(ZERO, abs=0.005)
    assert standard.result.correction.ssd == pytest.approx(SSD, abs=0.01)
    assert set(runs["card-own-indices"].peaks.status) == {"assigned"}


# (peak file, keywords, exception class)
FAILURES = {
    "no-wavelength": ("examples/quartz-peaks.csv", dict(system=4, cell=QUARTZ["cell"]), cohencell.InputError),
    "zero-length-cell": ("examples/quartz-peaks.csv", dict(QUARTZ, cell=(0, 4.94, 5.38, 90, 90, 120)),
                         cohencell.InputError),
    "no-indices-to-keep": ("examples/quartz-peaks.csv", dict(QUARTZ, keep_indices=True), cohencell.InputError),
    "unknown-standard": ("examples/quartz-peaks.csv", dict(QUARTZ, standard="si999"), cohencell.InputError),
    "no-such-phase": (DATA + "NISI.cif", dict(wavelength=0.5, keep_indices=True, phase=3), cohencell.InputError),
    "unrefinable-after-warnings": (DATA + "Si_SRM640e.D", dict(wavelength=1.5405929, keep_indices=True, system=4,
                                                               cell=(5.4, 5.4, 5.4, 90, 90, 120)),
                                   cohencell.InputError),
}


@pytest.mark.parametrize("case", FAILURES)
def test_a_failure_is_the_program_s(workdir, case):
    source, keywords, error_class = FAILURES[case]
    name = put_peak_file(source, workdir)
    cli = run_program("cohencell-assign", [name, *options_of(keywords), "-o", "OUT.TRV"], workdir)
    assert cli.status == 1
    for peaks in (name, (workdir / name).read_bytes()):
        with pytest.raises(error_class) as raised:
            cohencell.assign(peaks, name=None if peaks == name else name, **keywords)
        error = raised.value
        assert error.status == cli.status
        assert error_lines(cli) == ["cohencell-assign: " + error.message]
        assert error.warnings == cli.stderr_lines("warning: ")
    assert not (workdir / "OUT.TRV").exists()


def test_a_file_that_cannot_be_read_is_the_program_s_failure(workdir):
    cli = run_program("cohencell-assign", ["nosuch.csv", *options_of(QUARTZ), "-o", "OUT.TRV"], workdir)
    with pytest.raises(cohencell.FileOpenError) as raised:
        cohencell.assign("nosuch.csv", **QUARTZ)
    assert (raised.value.status, error_lines(cli)) == (cli.status, ["cohencell-assign: " + raised.value.message])
    assert raised.value.message == "cannot read peak file nosuch.csv: No such file or directory"


# What no command line can give, refused at the call: (keywords, exception class, the message or its start)
REFUSED = [
    (dict(QUARTZ, cell=(4.94, 4.94, 5.38, 90, 90)), cohencell.InputError,
     "--cell needs exactly six values, a b c alpha beta gamma (found 5)"),
    (dict(QUARTZ, code=7), cohencell.InputError, "--code must be auto or a correction code 1 to 5 (found '7')"),
    (dict(QUARTZ, wavelength=float("nan")), cohencell.InputError, "wavelength must be a finite number"),
    (dict(QUARTZ, cell=(4.94, 4.94, "x", 90, 90, 120)), TypeError, "cell c must be a number"),
    (dict(QUARTZ, code=True), TypeError, "code must be 'auto' or an integer 1 to 5"),
    (dict(QUARTZ, system=4.5), cohencell.InputError, "system must be an integer"),
    (dict(QUARTZ, name="other"), ValueError, "name names a peak list given as content"),
]


@pytest.mark.parametrize("keywords,error_class,message", REFUSED)
def test_values_no_option_can_hold_are_refused(keywords, error_class, message):
    with pytest.raises(error_class) as raised:
        cohencell.assign(str(ROOT / "examples/quartz-peaks.csv"), **keywords)
    assert str(raised.value).startswith(message)


def test_peaks_of_the_wrong_type_are_a_type_error():
    with pytest.raises(TypeError, match="peaks must be a path"):
        cohencell.assign(42, **QUARTZ)


def test_content_as_str_bytes_or_bytearray_is_read_as_the_file(workdir):
    content = (ROOT / "examples/quartz-peaks.csv").read_bytes()
    runs = [cohencell.assign(c, **QUARTZ) for c in (content, content.decode("utf-8"), bytearray(content))]
    assert len({(a.table, a.trv, a.to_json()) for a in runs}) == 1
    # Named "peaks" in the title and messages unless name= says otherwise.
    assert runs[0].trv.startswith("Peaks of peaks assigned by cohencell-assign\n")
    # A str without a line end is a path, as is a pathlib.Path.
    (workdir / "q.csv").write_bytes(content)
    assert cohencell.assign("q.csv", **QUARTZ).trv == cohencell.assign(workdir / "q.csv", **QUARTZ).trv


def test_write_trv_writes_the_program_s_file_and_never_the_peak_file(workdir):
    name = put_peak_file("examples/quartz-peaks.csv", workdir)
    run_program("cohencell-assign", [name, *options_of(QUARTZ), "-o", "CLI.TRV"], workdir)
    a = cohencell.assign(name, **QUARTZ)
    (workdir / "QZ.TRV").write_text("an older file\n")
    a.write_trv(workdir / "QZ.TRV")
    assert (workdir / "QZ.TRV").read_bytes() == (workdir / "CLI.TRV").read_bytes()
    before = (workdir / name).read_bytes()
    with pytest.raises(cohencell.InputError) as raised:
        a.write_trv("./" + name)
    assert str(raised.value) == f"refusing to write ./{name} over the input file {name}"
    assert (workdir / name).read_bytes() == before
    with pytest.raises(cohencell.ReportWriteError):
        a.write_trv(workdir / "no-such-folder" / "QZ.TRV")


def test_the_peaks_arrays_are_numpy_arrays_of_one_entry_a_peak():
    a = cohencell.assign(str(ROOT / "examples/quartz-peaks.csv"), **QUARTZ)
    assert len(a.peaks) == 11 and a.peaks.written.dtype == bool and a.peaks.h.dtype.kind == "i"
    # Peak 3 is no line of quartz (docs/assign.md): no indices, no difference, not written.
    assert (a.peaks.h[2], a.peaks.k[2], a.peaks.l[2], a.peaks.weight[2]) == (0, 0, 0, 0.0)
    assert math.isnan(a.peaks.delta_two_theta[2]) and not a.peaks.written[2]
    assert a.peaks.status[2] == "unassigned" and a.peaks.hint[2] == "another phase?"
    assert repr(a).endswith("10 of 11 peaks written, code 2>")
    # The heights the file gives, in its order (its second column, Height [cts]).
    rows = (ROOT / "examples/quartz-peaks.csv").read_text(encoding="utf-8").splitlines()[1:]
    assert a.peaks.intensity.tolist() == [float(row.split(",")[1]) for row in rows]


def test_assignments_run_in_threads_as_one_by_one():
    from concurrent.futures import ThreadPoolExecutor
    content = (ROOT / "examples/quartz-peaks.csv").read_bytes()
    calls = [dict(QUARTZ, code=code) for code in ("auto", 2, 3, 4, 5)] * 2
    alone = [cohencell.assign(content, **k).to_json() for k in calls]
    with ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda k: cohencell.assign(content, **k).to_json(), calls))
    assert together == alone


# Content given as bytes meets the limits of a file: (content, the message's reason)
BEYOND_LIMITS = [
    (b"20.86 100\n" + b"7" * ((16 << 20) + 1), "line 2 goes on beyond the limit of 16 MiB (16777216 bytes) for one "
                                                 "line without a line end (LF); is it a text file?"),
    (b"20.86 100\n" * ((64 << 20) // 10 + 1), "it goes on beyond the limit of 64 MiB (67108864 bytes) on the size of "
                                               "peak files; the reading stopped there"),
]


@pytest.mark.parametrize("content,reason", BEYOND_LIMITS, ids=["line", "size"])
def test_content_beyond_the_limits_of_a_file_is_refused_as_a_file(content, reason):
    with pytest.raises(cohencell.InputError) as raised:
        cohencell.assign(content, name="big.txt", **QUARTZ)
    assert raised.value.message == "cannot read peak file big.txt: " + reason

#!/usr/bin/env python3
"""Independent reference model of cohencell, written in plain Python 3.

Run it in a directory holding the input data file, with the console answers
on standard input:

    cd CASEDIR && python3 cohencell_model.py < answers

It writes the console text to standard output, writes the report file in the
current directory, writes the warnings and the one-line reason of a failure
to standard error and exits with the status the program uses:

    0  normal stop
    1  " File I/O Error", an input error, a failed report write, or data
       that cannot be refined
    2  a floating-point error (invalid operation, division by zero, overflow)

The refinement is Cohen's method: the observed 1/d^2 of every indexed line is
a linear function of the six coefficients of the reciprocal quadratic form
(a*^2, b*^2, c*^2, 2b*c*cos(alpha*), 2c*a*cos(beta*), 2a*b*cos(gamma*)) and of
up to two instrumental terms, so one weighted least-squares pass solves it.
The normal matrix is inverted through its cofactors, each one a determinant
computed by column elimination.

Every floating-point step is written out with the grouping and the order of
summation the program uses, so that the report comes out bit for bit.  All
run values are `Real`, a float whose arithmetic follows IEEE 754 without
stopping: an invalid operation gives a NaN, a division by zero or an
overflow an infinity, and each raises its flag in FLAGS, as the hardware
does.  The run looks at the flags at the end of every step (check_step) and
ends with a floating-point error naming the step when one is raised; when
several are raised in one step, an invalid operation is named before a
division by zero, and that before an overflow.

Tables count from 1: index 0 of every list is unused.

The model is split into modules of its own: model_arith (endings, the
arithmetic with flags, the report's number formatting), model_reader (line
sources, the free-format reader), model_files (console, input data file,
report file), model_tables (crystal systems, correction codes, numerical
kernels, what a failure says about the data), model_warnings (the warnings
and the likely causes of failures), model_observations (the warnings about
the header and the observations), and the run itself here, continued in
model_fit (the refinement) and model_results (the results).
"""

import sys

import model_observations as mo
import model_warnings as mw
from model_arith import *  # noqa: F401,F403
from model_reader import *  # noqa: F401,F403
from model_files import *  # noqa: F401,F403
from model_files import _text
from model_tables import *  # noqa: F401,F403
from model_fit import FitSteps
from model_results import ResultSteps

# --------------------------------------------------------------------------
# The run
# --------------------------------------------------------------------------

class Run(FitSteps, ResultSteps):
    def __init__(self, stdin_data):
        self.con = Console(stdin_data)
        self.report = None
        self.pi = ZERO
        self.warnings = []      # sentences for standard error, in order

    # ---- report helpers ------------------------------------------------
    def line(self):
        return Line(self.report)

    def empty(self):
        self.report.write_line("")

    def cell_lengths_line(self, a, b, c):
        (self.line().skip(1).text("a     = ").fixed(a, 8, 5)
         .text(" A,    b    = ").fixed(b, 8, 5)
         .text(" A,    c     =    ").fixed(c, 8, 5).text(" A,").end())

    def cell_angles_line(self, al, be, ga):
        (self.line().skip(1).text("Alpha = ").fixed(al, 7, 3)
         .text(" Deg.,  Beta = ").fixed(be, 7, 3)
         .text(" Deg.,  Gamma = ").fixed(ga, 7, 3).text(" Deg.").end())

    # ---- dialogue ------------------------------------------------------
    def ask_name(self, prompts, ext, prompt, what):
        for p in prompts:
            self.con.say(p)
        typed, answer = self.con.read_name_answer(prompt)
        if answer.strip(b" ") == b"":
            answer = b"TORVA   "
        built = answer + ext + b"    "
        path = answer.strip(b" ") + ext
        self.warnings += mw.file_name_warnings(
            _text(typed), _text(answer), _text(path), what)
        return built, path

    def ask_code(self):
        code = 0
        while True:
            for m in MENU:
                self.con.say(m)
            (code,) = self.con.read([(INT, "the correction code")], [code],
                                    "correction-code")
            if 1 <= code <= 5:
                return code

    # ---- input data file -----------------------------------------------
    @staticmethod
    def header_ended(src, what):
        raise InputFailure("%s: the file ends inside the header (after line "
                           "%d), where %s should follow"
                           % (src.name, src.line_number, what))

    def header_read(self, src, fields, values, what, trace=None):
        try:
            return free_read(src, fields, values, trace)
        except EndOfInput:
            self.header_ended(src, what)

    def read_reflections(self, src, correct, layout=None):
        """The reflection lines up to the end of the file, each corrected
        by `correct(line, number)` as soon as it is read; `layout`
        (model_warnings.LayoutWarnings) collects the layout warnings."""
        refl = []          # [h, k, l, obs, weight, cor, theta, file line]
        while True:
            of = " of reflection %d" % (len(refl) + 1)
            fields = [(INT, "h" + of), (INT, "k" + of), (INT, "l" + of),
                      (REAL, "the observed 2-theta" + of),
                      (REAL, "the weight" + of)]
            trace = mw.Trace(5) if layout is not None else None
            try:
                h, k, l, obs, w = free_read(src, fields, [0, 0, 0, ZERO, ZERO],
                                            trace)
            except EndOfInput:
                if layout is not None:
                    layout.cut_off(len(refl) + 1, trace)
                return refl
            if len(refl) == CAPACITY:
                raise InputFailure(
                    "%s: more than %d reflection lines; the program holds at "
                    "most %d, so the file is refused as a whole"
                    % (src.label(), CAPACITY, CAPACITY))
            for index in (h, k, l):
                if abs(index) > MAX_MILLER_INDEX:
                    raise InputFailure(
                        "%s: Miller index %d of reflection %d is too large "
                        "(at most %d in magnitude)"
                        % (src.label(), index, len(refl) + 1,
                           MAX_MILLER_INDEX))
            line = [h, k, l, obs, w, obs, None, src.line_number]
            correct(line, len(refl) + 1)
            refl.append(line)
            if layout is not None:
                layout.complete(len(refl), (h, k, l, obs, w), trace)

    def layout_scan(self, src):
        """A first reading of the reflections, for their layout warnings
        only: they are all read before any is corrected, so the warnings
        cover every reflection up to the end of the file or up to the first
        one that cannot be read.  True when they all can be read."""
        start = src.pos
        layout = mw.LayoutWarnings(src.name, parse_real)
        readable = True
        try:
            self.scanned = self.read_reflections(
                src, lambda line, number: None, layout)
        except InputFailure:
            readable = False
        src.pos = start
        self.warnings += layout.warnings()
        return readable

    # ---- main road -----------------------------------------------------
    def execute(self):
        con = self.con
        self.pi = Real(4.0) * atan(ONE)
        pi = self.pi
        zero_err, ssd, mu = ZERO, ZERO, ZERO

        for b in BANNER:
            con.say(b)
        _, in_name = self.ask_name(
            ["Input Data Filename (Extension must be .TRV)",
             "Default: TORVA.TRV"], b".TRV", "input file-name", "input file")
        data = read_input_file(in_name)
        source = _text(in_name)
        lines = split_lines(data)
        if not lines:                       # the test read meets the end
            raise FileIOFailure("cannot read input file %s: the file is empty"
                                % source)
        src = LineSource(lines, source)

        out_built, out_name = self.ask_name(
            ["Output Data Filename (Extension will be .OUT)",
             "Existing file will be overwritten!",
             "Default: TORVA.OUT"], b".OUT", "report file-name", "report")
        self.report = ReportFile(out_name)
        con.say(" ")
        con.say(" ")
        con.say(b"Opening file " + out_built + b" for output")

        code = self.ask_code()
        if code == 1:
            con.say(" Correction data for obs. TwoTheta values:")
            con.say(" Input Zero Error, SSD (mm) & mu (1/mm)")
            zero_err, ssd, mu = con.read(
                [(REAL, "the zero error"), (REAL, "the SSD"), (REAL, "mu")],
                [zero_err, ssd, mu], "zero-error, SSD and mu")
        mode = MODE_OF_CODE[code]

        # ---- header ----
        src.rewind()
        title = src.next_line()
        if title is None:
            self.header_ended(src, "the title")
        title = title[:80].ljust(80, b" ")
        self.warnings += mo.bom_warning(source, title)
        trace = mw.Trace(2)
        lam, radius = self.header_read(
            src, [(REAL, "the wavelength"),
                  (REAL, "the diffractometer radius")], [ZERO, ZERO],
            "the wavelength and the diffractometer radius", trace)
        self.warnings += mo.wavelength_warning(source, trace.lines[0], lam)
        (system,) = self.header_read(src, [(INT, "the crystal-system code")],
                                     [0], "the crystal-system code")
        if system < 1 or system > 8:
            raise InputFailure("%s: crystal-system code must be 1 to 8, got %d"
                               % (src.label(), system))
        trial = self.header_read(
            src, [(REAL, "%s of the trial cell" % n)
                  for n in ("a", "b", "c", "alpha", "beta", "gamma")],
            [ZERO] * 6, "the six trial cell dimensions")
        ta, tb, tc, talpha, tbeta, tgamma = trial
        trial_line = src.line_number
        readable = self.layout_scan(src)

        # ---- first burst ----
        self.empty()
        self.empty()
        self.report.write_line(title)
        self.line().skip(33).text(",").end()
        self.line().skip(1).text("Refined Cell Dimensions by Cohen s Method"
                                 " of Least").text(" Squares").end()
        self.line().skip(1).text("-" * 58).end()
        self.empty()
        self.line().text(" Refinement Code:").end()
        self.line().skip(2).integer(code, 2).text(CODE_TEXTS[code]).end()
        if system <= 7:
            self.empty()
            self.line().text(SYSTEM_NAMES[system]).end()
        (self.line().skip(1).text("Wavelength = ").fixed(lam, 8, 6)
         .text(" A").end())
        self.empty()
        if system <= 7:
            self.line().skip(1).text("Trial  Cell  Dimensions").end()
            self.line().skip(1).text("-" * 23).end()
        else:
            self.line().skip(1).text("Cell Dimensions").end()
            self.line().skip(1).text("-" * 15).end()
        self.cell_lengths_line(ta, tb, tc)
        self.cell_angles_line(talpha, tbeta, tgamma)

        # the trial cell is weighed only when the refinement starts, which
        # it does when every reflection can be read
        if readable:
            self.warnings += mw.trial_cell_warnings(source, trial_line,
                                                    system, trial)

            def corrected(obs):
                """The code-1 correction as below, without its checks."""
                if mode != -1:
                    return obs
                t = (Real(obs) * pi) / 360
                b = -((ssd * 360) / (pi * radius))
                c = ZERO
                if mu > 0.0:
                    c = 180 / (((pi * mu) * radius) * 2)
                return ((cos(t) * b + sin(2 * t) * c) + Real(obs)) + zero_err

            self.warnings += mo.observation_warnings(
                source, [(r[0], r[1], r[2], r[3], r[4], r[7])
                         for r in self.scanned], corrected)

        # ---- reflections, corrected as they are read ----
        FLAGS.clear()
        known = [ZERO, ZERO, ZERO]          # coefficients A, B, C of code 1

        def correct(line, number):
            cor = line[3]
            if mode == -1:
                t = (line[3] * pi) / 360
                known[0] = zero_err
                known[1] = -((ssd * 360) / (pi * radius))
                known[2] = ZERO
                if mu > 0.0:
                    known[2] = 180 / (((pi * mu) * radius) * 2)
                cor = ((cos(t) * known[1] + sin(2 * t) * known[2]) + cor) \
                    + known[0]
            check_step(lambda: "the 2-theta correction of reflection %d "
                       "(%s line %d)%s" % (number, source, line[7],
                                           ": the diffractometer radius is 0"
                                           if radius == 0.0 else ""))
            if cor == 0.0:
                raise InputFailure("%s line %d: the corrected 2-theta of "
                                   "reflection %d is 0, which gives an "
                                   "infinite d-spacing"
                                   % (source, line[7], number))
            line[5] = cor
            line[6] = cor / 2

        refl = self.read_reflections(src, correct)
        coef_a, coef_b, coef_c = known
        n_lines = len(refl)

        ns = self.fit(locals())
        status = self.results(ns)
        if status == 0 and system != 8:
            self.warnings += mo.far_from_trial_warning(
                source, system, (ta, tb, tc), (ns["a"], ns["b"], ns["c"]), lam)
        if status == 0:
            self.warnings += mo.weight_zero_warning(
                source, [r[4] for r in refl], ns["dof"])
        return status


def main():
    stdin_data = sys.stdin.buffer.read()
    run = Run(stdin_data)
    status = 0
    message = None
    try:
        status = run.execute()
    except Failure as failure:
        if isinstance(failure, FileIOFailure):
            run.con.say(" File I/O Error")
        message = str(failure)
        status = failure.status
    finally:
        if run.report is not None:
            run.report.close()
    try:
        sys.stdout.buffer.write(b"".join(run.con.out))
        sys.stdout.buffer.flush()
    except OSError:
        if status == 0:
            message = "cannot write the console messages to standard output"
            status = 1
    for warning in run.warnings:
        sys.stderr.buffer.write(b"warning: " + warning.encode("latin-1")
                                + b"\n")
    if message is not None:
        sys.stderr.buffer.write(message.encode("latin-1") + b"\n")
        sys.stderr.buffer.flush()
    return status


if __name__ == "__main__":
    sys.exit(main())

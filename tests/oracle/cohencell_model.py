#!/usr/bin/env python3
"""Independent reference model of cohencell, written in plain Python 3.

Run it in a directory holding the input data file, with the console answers
on standard input:

    cd CASEDIR && python3 cohencell_model.py < answers

It writes the console text to standard output, writes the report file in the
current directory and exits with the status the program uses:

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
run values are `Real`, a float whose arithmetic raises FloatTrap as soon as
a result is infinite or not a number; Python itself raises on a division by
zero and on a domain error of sqrt/asin/acos.

Tables count from 1: index 0 of every list is unused.
"""

import math
import os
import sys
from decimal import Decimal


# --------------------------------------------------------------------------
# Endings
# --------------------------------------------------------------------------

class FileIOFailure(Exception):
    """A file cannot be opened, or the input data file is empty."""


class InputFailure(Exception):
    """Invalid number, end of input inside a read, bad code, capacity..."""


class EndOfInput(Exception):
    """End of a line source met before a free-format read was complete."""


class RefineFailure(Exception):
    """Data that cannot be refined (no degrees of freedom, singular matrix)."""


class FloatTrap(Exception):
    """Invalid operation, division by zero or overflow."""


# --------------------------------------------------------------------------
# Checked double-precision arithmetic
# --------------------------------------------------------------------------

_INF = float("inf")


def _checked(v):
    if v != v or v == _INF or v == -_INF:
        raise FloatTrap("result is not a finite number")
    return Real(v)


class Real(float):
    """IEEE double whose every operation traps non-finite results."""

    __slots__ = ()

    def __add__(self, o):
        return _checked(float.__add__(self, o))

    def __radd__(self, o):
        return _checked(float.__radd__(self, o))

    def __sub__(self, o):
        return _checked(float.__sub__(self, o))

    def __rsub__(self, o):
        return _checked(float.__rsub__(self, o))

    def __mul__(self, o):
        return _checked(float.__mul__(self, o))

    def __rmul__(self, o):
        return _checked(float.__rmul__(self, o))

    def __truediv__(self, o):
        if float(o) == 0.0:
            raise FloatTrap("division by zero")
        return _checked(float.__truediv__(self, o))

    def __rtruediv__(self, o):
        if float(self) == 0.0:
            raise FloatTrap("division by zero")
        return _checked(float.__rtruediv__(self, o))

    def __neg__(self):
        return Real(float.__neg__(self))

    def __pos__(self):
        return self

    def __abs__(self):
        return Real(float.__abs__(self))


ZERO = Real(0.0)
ONE = Real(1.0)


def _libm(fn, x):
    try:
        return _checked(fn(float(x)))
    except (ValueError, OverflowError) as exc:
        raise FloatTrap("invalid argument to %s" % fn.__name__) from exc


def sin(x):
    return _libm(math.sin, x)


def cos(x):
    return _libm(math.cos, x)


def asin(x):
    return _libm(math.asin, x)


def acos(x):
    return _libm(math.acos, x)


def sqrt(x):
    return _libm(math.sqrt, x)


def atan(x):
    return _libm(math.atan, x)


INT32_MIN = -2147483648
INT32_MAX = 2147483647


def int32_product(p, q):
    r = p * q
    if r < INT32_MIN or r > INT32_MAX:
        raise InputFailure("Miller index product %d x %d overflows" % (p, q))
    return r


def truncate_to_int32(x):
    """Double to 32-bit integer toward zero; out of range is invalid."""
    t = math.trunc(float(x))
    if t < INT32_MIN or t > INT32_MAX:
        raise FloatTrap("conversion to a 32-bit integer out of range")
    return t


# --------------------------------------------------------------------------
# Report number formatting
# --------------------------------------------------------------------------

def _round_digits(digits, keep):
    """Keep the first `keep` digits of a digit string, rounding half up.

    Returns (kept digits, carried out of the first digit)."""
    kept = digits[:keep]
    if keep < len(digits) and digits[keep] >= "5":
        if kept == "" or kept == "9" * len(kept):
            return "1" + "0" * len(kept), True
        bumped = str(int(kept) + 1)
        return bumped.rjust(len(kept), "0"), False
    return kept, False


def format_fixed(x, w, d):
    """Fixed field of width w with d decimals (d >= 1), half away from zero."""
    x = float(x)
    # 1. sixteen significant digits of |x|, |x| = 0.D * 10**e
    if x == 0.0:
        digits, e = "0" * 16, 0
    else:
        _, dig, exp = Decimal(abs(x)).as_tuple()
        s = "".join(str(c) for c in dig).lstrip("0")
        e = len(s) + exp
        if len(s) > 16:
            s, carry = _round_digits(s, 16)
            if carry:
                s = s[:16]
                e += 1
        digits = s.ljust(16, "0")
    # 2.
    ip = e if x != 0.0 else 0
    nd = d + ip
    # 3. below half a unit of the last place shown
    if ip < -d:
        text = "." + "0" * d
    else:
        # 4. shorten to nd digits
        keep = min(nd, 16)
        kept, carry = _round_digits(digits, keep)
        if carry:
            ip += 1
            nd += 1
        non_negative = (not carry) and kept.strip("0") == ""
        # 5. compose
        shown = kept.ljust(nd, "0")
        text = "-" if (x < 0.0 and not non_negative) else ""
        if ip > 0:
            text += shown[:ip] + "." + shown[ip:]
        else:
            text += "." + "0" * (-ip) + shown
    # 6.
    if len(text) > w:
        return "*" * w
    return text.rjust(w)


def format_integer(n, w):
    text = str(int(n))
    if len(text) > w:
        return "*" * w
    return text.rjust(w)


# --------------------------------------------------------------------------
# Line sources and free-format reading
# --------------------------------------------------------------------------

def split_lines(data, strip_end_marks):
    """Text lines of a byte string: LF ends a line, a CR before it is dropped."""
    if strip_end_marks:
        end = len(data)
        while end > 0 and data[end - 1] in (0, 26):
            end -= 1
        data = data[:end]
    if data == b"":
        return []
    parts = data.split(b"\n")
    if parts[-1] == b"":
        parts.pop()
    return [p[:-1] if p.endswith(b"\r") else p for p in parts]


class LineSource:
    def __init__(self, lines):
        self.lines = lines
        self.pos = 0

    def next_line(self):
        if self.pos >= len(self.lines):
            return None
        line = self.lines[self.pos]
        self.pos += 1
        return line

    def rewind(self):
        self.pos = 0


INT, REAL = "integer", "real"
_DIGITS = frozenset("0123456789")


def _all_digits(s):
    return s != "" and all(c in _DIGITS for c in s)


def parse_integer(tok):
    body = tok[1:] if tok[:1] in ("+", "-") else tok
    if not _all_digits(body):
        raise InputFailure("invalid integer '%s'" % tok)
    v = int(tok)
    if v < INT32_MIN or v > INT32_MAX:
        raise InputFailure("integer '%s' out of range" % tok)
    return v


def parse_real(tok):
    s = tok
    sign = ""
    if s[:1] in ("+", "-"):
        sign, s = s[0], s[1:]
    # mantissa: digits with an optional point
    i = 0
    while i < len(s) and (s[i] in _DIGITS or s[i] == "."):
        i += 1
    mant, rest = s[:i], s[i:]
    if mant.count(".") > 1 or mant.replace(".", "") == "":
        raise InputFailure("invalid real '%s'" % tok)
    expo = "0"
    if rest != "":
        if rest[0] in "EeDd":
            rest = rest[1:]
        elif rest[0] not in "+-":
            raise InputFailure("invalid real '%s'" % tok)
        body = rest[1:] if rest[:1] in ("+", "-") else rest
        if not _all_digits(body):
            raise InputFailure("invalid real '%s'" % tok)
        expo = rest
    try:
        v = float(sign + mant + "e" + expo)
    except (ValueError, OverflowError) as exc:
        raise InputFailure("invalid real '%s'" % tok) from exc
    if v != v or v in (_INF, -_INF):
        raise InputFailure("real '%s' overflows" % tok)
    return Real(v)


def _parse_value(tok, kind):
    return parse_integer(tok) if kind == INT else parse_real(tok)


def free_read(src, kinds, values):
    """One list-directed read of len(kinds) values from src.

    `values` holds the current values; unfilled ones (empty value, slash)
    keep them.  Returns the new list.  Raises EndOfInput when the source
    ends before the read is complete, InputFailure on an invalid value."""
    vals = list(values)
    need = len(kinds)
    got = 0
    after_comma = True          # a comma at the start of a read is a value
    while True:
        raw = src.next_line()
        if raw is None:
            raise EndOfInput()
        line = raw.decode("latin-1")
        p, n = 0, len(line)
        while p < n:
            ch = line[p]
            if ch == " " or ch == "\t":
                p += 1
                continue
            if ch == ",":
                if after_comma:
                    got += 1            # empty value
                    if got == need:
                        return vals
                after_comma = True
                p += 1
                continue
            if ch == "/":
                return vals
            q = p
            while q < n and line[q] not in " \t,/":
                q += 1
            tok = line[p:q]
            p = q
            after_comma = False
            star = tok.find("*")
            if star >= 0:
                count, item = tok[:star], tok[star + 1:]
                if not _all_digits(count) or int(count) == 0:
                    raise InputFailure("invalid repeat count in '%s'" % tok)
                for _ in range(int(count)):
                    if item != "":
                        vals[got] = _parse_value(item, kinds[got])
                    got += 1
                    if got == need:
                        return vals
            else:
                vals[got] = _parse_value(tok, kinds[got])
                got += 1
                if got == need:
                    return vals
        # the line end is a separator like a blank


# --------------------------------------------------------------------------
# Console and files
# --------------------------------------------------------------------------

class Console:
    def __init__(self, data):
        self.src = LineSource(split_lines(data, False))
        self.out = []

    def say(self, text):
        if isinstance(text, str):
            text = text.encode("latin-1")
        self.out.append(text + b"\n")

    def read_name_answer(self):
        raw = self.src.next_line()
        if raw is None:
            raise InputFailure("end of console input at a file-name prompt")
        return raw[:8].ljust(8, b" ")

    def read(self, kinds, values, what):
        try:
            return free_read(self.src, kinds, values)
        except EndOfInput:
            raise InputFailure("end of console input reading %s" % what)
        except InputFailure as exc:
            raise InputFailure("console, %s: %s" % (what, exc))


def open_existing(name):
    """Read the whole input data file: the exact name, else a unique
    case-insensitive match in the same directory."""
    path = name
    if not os.path.lexists(path):
        folder, base = os.path.split(name)
        try:
            entries = os.listdir(folder or b".")
        except OSError:
            raise FileIOFailure()
        found = [e for e in entries if e.lower() == base.lower()]
        if len(found) != 1:
            raise FileIOFailure()
        path = os.path.join(folder, found[0])
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        raise FileIOFailure()


class ReportFile:
    """Opened without truncation; emptied when the first line is written."""

    def __init__(self, name):
        try:
            self.fd = os.open(name, os.O_WRONLY | os.O_CREAT, 0o666)
        except OSError:
            raise FileIOFailure()
        self.started = False

    def write_line(self, text):
        if isinstance(text, str):
            text = text.encode("latin-1")
        try:
            if not self.started:
                os.ftruncate(self.fd, 0)
                os.lseek(self.fd, 0, os.SEEK_SET)
                self.started = True
            data = text + b"\r\n"
            while data:
                k = os.write(self.fd, data)
                data = data[k:]
        except OSError as exc:
            raise InputFailure("report write failed: %s" % exc)

    def close(self):
        try:
            os.close(self.fd)
        except OSError:
            pass


class Line:
    """A report line with pending positioning blanks."""

    def __init__(self, report):
        self.report = report
        self.buf = []
        self.pending = 0

    def skip(self, n):
        self.pending += n
        return self

    def text(self, s):
        self.buf.append(" " * self.pending + s)
        self.pending = 0
        return self

    def fixed(self, x, w, d):
        return self.text(format_fixed(x, w, d))

    def integer(self, n, w):
        return self.text(format_integer(n, w))

    def end(self):
        self.report.write_line("".join(self.buf))


# --------------------------------------------------------------------------
# Crystal systems and correction codes
# --------------------------------------------------------------------------

CELL_PARAMETERS = {1: 6, 2: 4, 3: 3, 4: 2, 5: 2, 6: 2, 7: 1, 8: 0}
ACTIVE_CELL_SLOTS = {1: (1, 2, 3, 4, 5, 6), 2: (1, 2, 3, 5), 3: (1, 2, 3),
                     4: (1, 3), 5: (1, 4), 6: (1, 3), 7: (1,), 8: ()}
INSTRUMENT_TERMS = {1: 0, 2: 0, 3: 1, 4: 1, 5: 2}
MODE_OF_CODE = {1: -1, 2: 0, 3: 1, 4: 4, 5: 2}
SYSTEM_NAMES = {1: " Triclinic (1)", 2: " Monoclinic (2)",
                3: " Orthorhombic (3)", 4: " Hexagonal (4)",
                5: " Rhombohedral (5)", 6: " Tetragonal (6)", 7: " Cubic (7)"}
CODE_TEXTS = {1: ": 2Theta corrected for pre-determined zero error, etc",
              2: ": No correction to 2Theta",
              3: ": Zero error refined",
              4: ": SSD refined",
              5: ": Zero + SSD refined"}

MENU = [" Input Instrumental Correction Codes",
        "   1: Correct TwoTheta Values for known Zero Error, etc",
        "   2: No Instrumental Correction",
        "   3: Include Zero Error",
        "   4: Include SSD",
        "   5: Include Zero Error & SSD",
        " "]

BANNER = [" Least-Squares Refinement of Cell Dimensions from Powder Data",
          " by the Cohen Method",
          " cohencell 1.0.0",
          " Unit-cell refinement from indexed powder lines",
          " Results are only as good as the indexing"]

CAPACITY = 100


def is_active(slot, system, code):
    if slot <= 6:
        return slot in ACTIVE_CELL_SLOTS[system]
    if slot == 7:
        return INSTRUMENT_TERMS[code] >= 1
    if slot == 8:
        return INSTRUMENT_TERMS[code] >= 2
    return False


def cyclic_successor(n):
    n += 1
    return 1 if n > 3 else n


def matrix9():
    return [[ZERO] * 10 for _ in range(10)]


# --------------------------------------------------------------------------
# Numerical kernels
# --------------------------------------------------------------------------

def transform_cell(p1, p2, p3, t1, t2, t3):
    """Direct <-> reciprocal cell.  Returns q1, q2, q3, cos phi1..3, S, V, 1/V."""
    s1, s2, s3 = sin(t1), sin(t2), sin(t3)
    c1, c2, c3 = cos(t1), cos(t2), cos(t3)
    S = sqrt((((ONE - c1 * c1) + 2.0 * (c3 * (c1 * c2))) - c2 * c2) - c3 * c3)
    V = (S * p1) * (p2 * p3)
    inv_v = ONE / V
    q1 = s1 / (S * p1)
    q2 = s2 / (S * p2)
    q3 = s3 / (S * p3)
    cp1 = (c2 * c3 - c1) / (s2 * s3)
    cp2 = (c3 * c1 - c2) / (s3 * s1)
    cp3 = (c1 * c2 - c3) / (s1 * s2)
    return q1, q2, q3, cp1, cp2, cp3, S, V, inv_v


def determinant(n, a):
    """Determinant by column elimination, in place; exact-zero tests only."""
    for r in range(1, n + 1):
        if all(a[r][c] == 0.0 for c in range(1, n + 1)):
            return ZERO
    for c in range(1, n + 1):
        if all(a[r][c] == 0.0 for r in range(1, n + 1)):
            return ZERO
    for j in range(1, n):
        if a[j][j] == 0.0:
            src = None
            for i in range(j + 1, n + 1):
                if a[i][j] != 0.0:
                    src = i
                    break
            if src is None:
                return ZERO
            for c in range(1, n + 1):
                a[j][c] = a[src][c] + a[j][c]
        for i in range(j + 1, n + 1):
            f = (-a[j][i]) / a[j][j]
            for k in range(j + 1, n + 1):
                a[k][i] = a[k][j] * f + a[k][i]
    det = ONE
    for i in range(1, n + 1):
        det = det * a[i][i]
    return det


def cofactor_matrix(n, s, t):
    """Upper triangle of the cofactors of s, each as a determinant."""
    for i in range(1, n + 1):
        for j in range(i, n + 1):
            work = [row[:] for row in s]
            for k in range(1, n + 1):
                work[i][k] = ZERO
                work[k][j] = ZERO
            work[i][j] = ONE
            t[i][j] = determinant(n, work)


# --------------------------------------------------------------------------
# The run
# --------------------------------------------------------------------------

class Run:
    def __init__(self, stdin_data):
        self.con = Console(stdin_data)
        self.report = None
        self.pi = ZERO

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
    def ask_name(self, prompts, ext):
        for p in prompts:
            self.con.say(p)
        answer = self.con.read_name_answer()
        if answer.strip(b" ") == b"":
            answer = b"TORVA   "
        built = answer + ext + b"    "
        return built, answer.strip(b" ") + ext

    def ask_code(self):
        code = 0
        while True:
            for m in MENU:
                self.con.say(m)
            (code,) = self.con.read([INT], [code], "the correction code")
            if 1 <= code <= 5:
                return code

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
             "Default: TORVA.TRV"], b".TRV")
        data = open_existing(in_name)
        lines = split_lines(data, True)
        if not lines:
            raise FileIOFailure()           # test read meets the end
        src = LineSource(lines)

        out_built, out_name = self.ask_name(
            ["Output Data Filename (Extension will be .OUT)",
             "Existing file will be overwritten!",
             "Default: TORVA.OUT"], b".OUT")
        self.report = ReportFile(out_name)
        con.say(" ")
        con.say(" ")
        con.say(b"Opening file " + out_built + b" for output")

        code = self.ask_code()
        if code == 1:
            con.say(" Correction data for obs. TwoTheta values:")
            con.say(" Input Zero Error, SSD (mm) & mu (1/mm)")
            zero_err, ssd, mu = con.read([REAL, REAL, REAL],
                                         [zero_err, ssd, mu],
                                         "zero error, SSD and mu")
        mode = MODE_OF_CODE[code]

        # ---- header ----
        src.rewind()
        title = src.next_line()[:80].ljust(80, b" ")

        def header_read(kinds, values, what):
            try:
                return free_read(src, kinds, values)
            except EndOfInput:
                raise InputFailure("input file ends inside the header (%s)"
                                   % what)
            except InputFailure as exc:
                raise InputFailure("input file, %s: %s" % (what, exc))

        lam, radius = header_read([REAL, REAL], [ZERO, ZERO],
                                  "wavelength and radius")
        (system,) = header_read([INT], [0], "crystal-system code")
        trial = header_read([REAL] * 6, [ZERO] * 6, "trial cell")
        ta, tb, tc, talpha, tbeta, tgamma = trial
        if system < 1 or system > 8:
            raise InputFailure("crystal-system code %d is not 1 to 8" % system)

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

        # ---- reflections ----
        refl = []          # (h, k, l, obs, weight, cor, theta)
        coef_a = coef_b = coef_c = ZERO
        while True:
            try:
                h, k, l, obs, w = free_read(src, [INT, INT, INT, REAL, REAL],
                                            [0, 0, 0, ZERO, ZERO])
            except EndOfInput:
                break
            except InputFailure as exc:
                raise InputFailure("input file, reflection %d: %s"
                                   % (len(refl) + 1, exc))
            if len(refl) >= CAPACITY:
                raise InputFailure("more than %d reflection lines" % CAPACITY)
            cor = obs
            if mode == -1:
                t = (obs * pi) / 360
                coef_a = zero_err
                coef_b = -((ssd * 360) / (pi * radius))
                coef_c = ZERO
                if mu > 0.0:
                    coef_c = 180 / (((pi * mu) * radius) * 2)
                cor = ((cos(t) * coef_b + sin(2 * t) * coef_c) + cor) + coef_a
            if cor == 0.0:
                raise InputFailure("reflection %d: corrected 2-theta is 0"
                                   % (len(refl) + 1))
            refl.append([h, k, l, obs, w, cor, cor / 2])
        n_lines = len(refl)

        # ---- set-up ----
        n_cell = CELL_PARAMETERS[system]
        n_terms = INSTRUMENT_TERMS[code]
        m_size = 6 + n_terms
        dof = n_lines - n_cell - n_terms
        if dof <= 0:
            raise RefineError("%d degrees of freedom" % dof)
        talpha = (talpha * pi) / 180
        tbeta = (tbeta * pi) / 180
        tgamma = (tgamma * pi) / 180
        rq1, rq2, rq3, rc1, rc2, rc3, _, _, _ = transform_cell(
            ta, tb, tc, talpha, tbeta, tgamma)
        lengths = [None, rq1, rq2, rq3]
        rcos = [None, rc1, rc2, rc3]
        ptrial = [ZERO] * 10
        for i in (1, 2, 3):
            ptrial[i] = lengths[i] * lengths[i]
        j, kk = 2, 3
        for i in (1, 2, 3):
            ptrial[3 + i] = ((2.0 * lengths[j]) * lengths[kk]) * rcos[i]
            j = cyclic_successor(j)
            kk = cyclic_successor(kk)

        # ---- rows and normal equations ----
        active = [False] + [is_active(s, system, code) for s in range(1, 10)]
        amat = matrix9()
        vvec = [ZERO] * 10
        table = []
        qobs, dobs, qtrial = [], [], []
        for (h, k, l, obs, w, cor, theta) in refl:
            x = [ZERO] * 11
            th = (theta * pi) / 180
            x[1] = Real(int32_product(h, h))
            x[2] = Real(int32_product(k, k))
            x[3] = Real(int32_product(l, l))
            if system in (1, 5, 8):
                x[4] = Real(int32_product(k, l))
            if system in (1, 2, 5, 8):
                x[5] = Real(int32_product(l, h))
            if system in (1, 4, 5, 8):
                x[6] = Real(int32_product(h, k))
            if system >= 4:
                x[1] = x[1] + x[2]
                x[2] = ZERO
                if system == 4:
                    x[1] = x[1] + x[6]
                    x[6] = ZERO
                elif system in (5, 7, 8):
                    x[1] = x[1] + x[3]
                    x[3] = ZERO
                    if system != 7:
                        x[4] = x[4] + x[5] + x[6]
                        x[5] = ZERO
                        x[6] = ZERO
            if code == 3:
                x[7] = sin(2 * th)
            elif code == 5:
                x[7] = sin(2 * th)
                x[8] = cos(th) * sin(2 * th)
            elif code == 4:
                x[7] = cos(th) * sin(2 * th)
            u = (sin(th) * 2.0) / lam
            q = u * u
            d_obs = 1.0 / sqrt(q)
            qt = ZERO
            for s in range(1, 7):
                qt = qt + ptrial[s] * x[s]
            x[10] = (q - qt) * 100000.0
            table.append(x)
            qobs.append(q)
            dobs.append(d_obs)
            qtrial.append(qt)
            wr = [ZERO] * 11
            for s in range(1, 11):
                wr[s] = w * x[s]
            for s in range(1, m_size + 1):
                if not active[s]:
                    continue
                for t2 in range(s, m_size + 1):
                    if active[t2]:
                        amat[s][t2] = amat[s][t2] + wr[s] * wr[t2]
                vvec[s] = vvec[s] + wr[s] * wr[10]

        # ---- solution ----
        for i in range(1, m_size + 1):
            for j2 in range(1, m_size + 1):
                amat[j2][i] = amat[i][j2]
        for s in range(1, 10):
            if not active[s]:
                amat[s][s] = ONE
        cmat = matrix9()
        cofactor_matrix(9, amat, cmat)
        det = ZERO
        for k2 in range(1, m_size + 1):
            det = det + cmat[1][k2] * amat[1][k2]
        if det == 0.0:
            raise RefineError("the normal matrix is singular")
        for i in range(1, m_size + 1):
            for j2 in range(1, m_size + 1):
                cmat[j2][i] = cmat[i][j2]
        for s in range(1, 10):
            if not active[s]:
                cmat[s][s] = ZERO
        shift = [ZERO] * 10
        for i in range(1, m_size + 1):
            acc = ZERO
            for j2 in range(1, m_size + 1):
                acc = acc + cmat[i][j2] * vvec[j2]
            shift[i] = acc / (det * 100000.0)
        if system == 8:
            for s in range(1, 7):
                shift[s] = ZERO
        if system in (5, 7):
            shift[3] = shift[1]
        if system >= 4:
            shift[2] = shift[1]
        if system == 5:
            shift[5] = shift[4]
            shift[6] = shift[4]

        # ---- refined cell ----
        pref = [ZERO] * 10
        for s in range(1, m_size + 1):
            pref[s] = ptrial[s] + shift[s]
        ast, bst, cst = sqrt(pref[1]), sqrt(pref[2]), sqrt(pref[3])
        cos_al = pref[4] / ((bst * cst) * 2)
        cos_be = pref[5] / ((cst * ast) * 2)
        cos_ga = pref[6] / ((ast * bst) * 2)
        if system == 4:
            cos_ga = -cos(tgamma)

        def arc(cv):
            ang = acos(cv)
            return pi if ang == 0.0 else ang

        ral, rbe, rga = arc(cos_al), arc(cos_be), arc(cos_ga)
        a, b, c, ca, cb, cg, _, _, volume = transform_cell(
            ast, bst, cst, ral, rbe, rga)
        if system <= 7:
            self.empty()
            self.line().skip(1).text("Refined Cell Dimensions").end()
            self.line().skip(1).text("-" * 23).end()
            self.cell_lengths_line(a, b, c)

        # ---- residual pass ----
        wsum = ZERO
        qcalc, dcalc, thcalc, qcor, vc, ed = [], [], [], [], [], []
        for i, x in enumerate(table):
            qc = ZERO
            for s in range(1, 7):
                qc = qc + x[s] * pref[s]
            if system == 8:
                dc = 1.0 / sqrt(qtrial[i])
            else:
                dc = 1.0 / sqrt(qc)
            thc = asin(lam / (2.0 * dc))
            qr = qobs[i] - ((x[7] * shift[7] + x[8] * shift[8])
                            + x[9] * shift[9])
            r = qc - qr
            if code >= 2:
                refl[i][5] = 2.0 * asin((sqrt(qr) * lam) / 2.0)
            wsum = wsum + refl[i][4] * (r * r)
            qcalc.append(qc)
            dcalc.append(dc)
            thcalc.append(thc)
            qcor.append(qr)
            vc.append(-(r * 100000.0))
            ed.append(dc - dobs[i])
        s2 = wsum / Real(float(dof))
        vfac = s2 / det

        # ---- error propagation ----
        wm = matrix9()
        xv = [ZERO] * 7
        if system != 8:
            sa = sqrt(1.0 - ca * ca)
            sb = sqrt(1.0 - cb * cb)
            sg = sqrt(1.0 - cg * cg)
            xv[1], xv[2], xv[3] = a, b, c
            wm[1][1] = -(((a * a) * a) / 2)
            wm[1][2] = -(((a * (b * b)) * (cg * cg)) / 2)
            wm[1][3] = -(((a * (c * c)) * (cb * cb)) / 2)
            wm[1][4] = -(((((a * b) * c) * cb) * cg) / 2)
            wm[1][5] = -((((a * a) * c) * cb) / 2)
            wm[1][6] = -((((a * a) * b) * cg) / 2)
            wm[2][1] = -((((a * a) * b) * (cg * cg)) / 2)
            wm[2][2] = -(((b * b) * b) / 2)
            wm[2][3] = -(((b * (c * c)) * (ca * ca)) / 2)
            wm[2][4] = -((((b * b) * c) * ca) / 2)
            wm[2][5] = -(((((a * b) * c) * ca) * cg) / 2)
            wm[2][6] = -(((a * (b * b)) * cg) / 2)
            wm[3][1] = -((((a * a) * c) * (cb * cb)) / 2)
            wm[3][2] = -((((b * b) * c) * (ca * ca)) / 2)
            wm[3][3] = -(((c * c) * c) / 2)
            wm[3][4] = -(((b * (c * c)) * ca) / 2)
            wm[3][5] = -(((a * (c * c)) * cb) / 2)
            wm[3][6] = -(((((a * b) * c) * ca) * cb) / 2)

            wm[4][1] = -(((a * a) * ((cg - ca * cb) * cb + (cb - ca * cg) * cg))
                         / (2.0 * sa))
            wm[4][2] = -((((b * b) * sa) * ca) / 2)
            wm[4][3] = -((((c * c) * sa) * ca) / 2)
            wm[4][4] = -(((b * c) * sa) / 2)
            wm[4][5] = -((((a * c) * sa) * cg) / 2)
            wm[4][6] = -((((a * b) * sa) * cb) / 2)

            wm[5][1] = -((((a * a) * sb) * cb) / 2)
            wm[5][2] = -(((b * b) * ((ca - cb * cg) * cg + (cg - cb * ca) * ca))
                         / (2.0 * sb))
            wm[5][3] = -((((c * c) * sb) * cb) / 2)
            wm[5][4] = -((((b * c) * sb) * cg) / 2)
            wm[5][5] = -(((a * c) * sb) / 2)
            wm[5][6] = -((((a * b) * sb) * ca) / 2)

            wm[6][1] = -((((a * a) * sg) * cg) / 2)
            wm[6][2] = -((((b * b) * sg) * cg) / 2)
            wm[6][3] = -(((c * c) * ((cb - cg * ca) * ca + (ca - cg * cb) * cb))
                         / (2.0 * sg))
            wm[6][4] = -((((b * c) * sg) * cb) / 2)
            wm[6][5] = -((((a * c) * sg) * ca) / 2)
            wm[6][6] = -(((a * b) * sg) / 2)

            ssq = (((1.0 - ca * ca) + ((2.0 * ca) * cb) * cg) - cb * cb) - cg * cg
            xv[4] = ssq / ((ca - cb * cg) * sa)
            xv[5] = ssq / ((cb - cg * ca) * sb)
            xv[6] = ssq / ((cg - ca * cb) * sg)
        wm[7][7] = ONE
        wm[8][8] = ONE
        wm[9][9] = ONE

        ymat = matrix9()
        for i in range(1, m_size + 1):
            for j2 in range(i, m_size + 1):
                acc = ZERO
                for k2 in range(1, m_size + 1):
                    for l2 in range(k2, m_size + 1):
                        f = 1.0 if k2 == l2 else 2.0
                        acc = acc + ((f * wm[i][k2]) * wm[j2][l2]) * cmat[k2][l2]
                ymat[i][j2] = acc
        if system >= 4:
            rl = [None, a, b, c]
            for i in (1, 2, 3):
                for j2 in range(i, 4):
                    if rl[j2] == a:
                        ymat[i][j2] = ymat[1][1]
                    if system == 5:
                        ymat[i + 3][j2 + 3] = ymat[4][4]
            if system in (4, 6):
                ymat[2][3] = ymat[1][3]
        sig = [ZERO] * 11
        for s in range(1, m_size + 1):
            sig[s] = sqrt(ymat[s][s] * vfac)
        if system == 4:
            sig[6] = ZERO
        vsum = ZERO
        for i in range(1, 7):
            for j2 in range(i, 7):
                xi, xj = abs(xv[i]), abs(xv[j2])
                if xi > 1e10 or xi < 1e-10 or xj > 1e10 or xj < 1e-10:
                    continue
                f = 1.0 if i == j2 else 2.0
                vsum = vsum + (f * ymat[i][j2]) / (xv[i] * xv[j2])
        sig[10] = volume * sqrt(abs(vfac * vsum))

        if system <= 7:
            (self.line().skip(1).text("Std. Errors in a, b and c are")
             .fixed(sig[1], 8, 5).text(",").fixed(sig[2], 8, 5)
             .text(" and").fixed(sig[3], 8, 5).text(" A").end())

        # ---- refined angles ----
        alpha_d = (arc(ca) * 180) / pi
        beta_d = (arc(cb) * 180) / pi
        gamma_d = (arc(cg) * 180) / pi
        if system == 4:
            alpha_d = Real(90.0)
            beta_d = Real(90.0)
        for s in (4, 5, 6):
            sig[s] = (sig[s] * 180) / pi
        scale = (lam * lam) / 4
        dp = [ZERO] * 10
        for s in (7, 8, 9):
            dp[s] = shift[s] * scale
            sig[s] = sig[s] * scale

        if system <= 7:
            self.cell_angles_line(alpha_d, beta_d, gamma_d)
            (self.line().skip(1).text("Std. Errors in Alpha, Beta and Gamma are")
             .fixed(sig[4], 6, 3).text(",").fixed(sig[5], 6, 3)
             .text(" and").fixed(sig[6], 6, 3).text(" Deg.").end())
            self.empty()
            (self.line().skip(1).text("Volume = ").fixed(volume, 8, 3)
             .text(" Cu A,").skip(1).text("Std. Error = ")
             .fixed(sig[10], 7, 3).text(" Cu A").end())

        # ---- axial ratios ----
        if system in (1, 2, 3):
            ab = a / b
            cbr = c / b
            t1, t2, t3 = sig[1] / a, sig[2] / b, sig[3] / c
            sd_ab = ab * sqrt(t1 * t1 + t2 * t2)
            sd_cb = cbr * sqrt(t3 * t3 + t2 * t2)
            (self.line().skip(1).text("a/b = ").fixed(ab, 8, 5)
             .text("  c/b = ").fixed(cbr, 8, 5).end())
            (self.line().skip(1).text("S.D. a/b = ").fixed(sd_ab, 7, 5)
             .text(", S.D. c/b = ").fixed(sd_cb, 7, 5).end())
        elif system in (4, 6):
            car = c / a
            t3, t1 = sig[3] / c, sig[1] / a
            sd_ca = car * sqrt(t3 * t3 + t1 * t1)
            self.line().skip(1).text("c/a = ").fixed(car, 8, 5).end()
            self.line().skip(1).text("S.D. c/a = ").fixed(sd_ca, 7, 5).end()

        # ---- correction function ----
        if code == 4:
            dp[8] = dp[7]
            dp[7] = ZERO
            sig[8] = sig[7]
            sig[7] = ZERO
        if code >= 3:
            ca_ = -((dp[7] * 360) / pi)
            cb_ = -((dp[8] * 360) / pi)
            cc_ = -((dp[9] * 360) / pi)
            sda = (sig[7] * 360) / pi
            sdb = (sig[8] * 360) / pi
            sdc = (sig[9] * 360) / pi
        else:
            ca_, cb_, cc_ = coef_a, coef_b, coef_c
            sda = sdb = sdc = ZERO
        self.empty()
        (self.line().text(" Coefficients of Correction Function"
                          " A + BCosTheta + CSin2Theta are:").end())
        (self.line().text(" A      = ").fixed(ca_, 7, 4)
         .text(" B      = ").fixed(cb_, 7, 4)
         .text(" C      = ").fixed(cc_, 7, 4).end())
        (self.line().text(" S.D. A = ").fixed(sda, 7, 4)
         .text(" S.D. B = ").fixed(sdb, 7, 4)
         .text(" S.D. C = ").fixed(sdc, 7, 4).end())
        if code >= 3:
            k360 = 360 / pi
            zero_v = -(k360 * dp[7])
            sd_zero = sig[7] * k360
            ssd_v = dp[8] * radius
            sd_ssd = sig[8] * radius
            mu_v = ZERO
            sd_mu = ZERO
        else:
            zero_v, ssd_v, mu_v = zero_err, ssd, mu
            sd_zero = sd_ssd = sd_mu = ZERO
        self.empty()
        (self.line().text(" Zero = ").fixed(zero_v, 6, 3).text(" Deg 2Th, ")
         .text("S.D. Zero = ").fixed(sd_zero, 6, 3).text(" Deg 2Th").end())
        (self.line().text(" SSD  = ").fixed(ssd_v, 6, 3).text(" mm,")
         .text("      S.D. SSD  = ").fixed(sd_ssd, 6, 3).text(" mm").end())
        (self.line().text(" mu   = ").fixed(mu_v, 6, 1).text(" 1/mm")
         .text("     S.D. mu   = ").fixed(sd_mu, 6, 1).text(" 1/mm").end())
        self.empty()

        # ---- d-spacing table ----
        self.empty()
        self.line().skip(1).text("d-Spacings, etc.").end()
        self.line().skip(1).text("-" * 16).end()
        self.line().skip(1).text("n = ").integer(n_lines, 3).end()
        self.line().skip(50).text("5").end()
        (self.line().skip(3).text("h").skip(2).text("k").skip(2).text("l")
         .skip(2).text("2THobs").skip(2).text("2THcor").skip(2)
         .text("2THcal").skip(2).text("Del2TH").skip(3).text("VcX10")
         .skip(3).text("Do A").skip(6).text("Dc A").skip(6).text("ED A")
         .end())
        self.empty()
        s_del = s_del2 = s_vc = ZERO
        for i, rf in enumerate(refl):
            h, k, l, obs = rf[0], rf[1], rf[2], rf[3]
            if code == 1:
                cor_d = rf[5]
            else:
                cor_d = (rf[5] * 180) / pi
            cal_d = (thcalc[i] * 360) / pi
            dl = cal_d - cor_d
            misfit = -vc[i]
            vcx = truncate_to_int32(misfit)
            s_del = s_del + dl
            s_del2 = s_del2 + dl * dl
            s_vc = s_vc + misfit
            (self.line().skip(1).integer(h, 3).integer(k, 3).integer(l, 3)
             .fixed(obs, 8, 3).fixed(cor_d, 8, 3).fixed(cal_d, 8, 3)
             .fixed(dl, 7, 3).integer(vcx, 7).fixed(dobs[i], 10, 5)
             .fixed(dcalc[i], 10, 5).fixed(ed[i], 10, 5).end())

        # ---- residual sums ----
        if n_lines - 1 == 0:
            sd_text = "******"
        else:
            sd_text = format_fixed(sqrt(s_del2 / Real(float(n_lines - 1))),
                                   6, 3)
        self.empty()
        self.empty()
        self.line().skip(1).text("Sum Delta 2Theta  = ").fixed(s_del, 6, 3).end()
        self.line().skip(1).text("S.D. Delta 2Theta = ").text(sd_text).end()
        self.line().skip(1).text("Sum Vc X 100,000  =").fixed(s_vc, 6, 1).end()
        self.empty()

        con.say("Stop - Program terminated.")
        return 0


class RefineError(RefineFailure):
    pass


def main():
    stdin_data = sys.stdin.buffer.read()
    run = Run(stdin_data)
    status = 0
    try:
        status = run.execute()
    except FileIOFailure:
        run.con.say(" File I/O Error")
        status = 1
    except InputFailure as exc:
        sys.stderr.write("cohencell: input error: %s\n" % exc)
        status = 1
    except RefineFailure as exc:
        sys.stderr.write("cohencell: cannot refine: %s\n" % exc)
        status = 1
    except (FloatTrap, ZeroDivisionError, ValueError, OverflowError) as exc:
        sys.stderr.write("cohencell: floating-point error: %s\n" % exc)
        status = 2
    finally:
        if run.report is not None:
            run.report.close()
    sys.stdout.buffer.write(b"".join(run.con.out))
    sys.stdout.buffer.flush()
    return status


if __name__ == "__main__":
    sys.exit(main())

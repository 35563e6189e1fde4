#!/usr/bin/env python3
"""Independent reference model of cohencell, written in plain Python 3.

Run it in a directory holding the input data file, with the console answers
on standard input:

    cd CASEDIR && python3 cohencell_model.py < answers

It writes the console text to standard output, writes the report file in the
current directory, writes the one-line reason of a failure to standard error
and exits with the status the program uses:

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
"""

import errno
import math
import os
import stat
import sys
from decimal import Decimal

import model_warnings as mw


# --------------------------------------------------------------------------
# Endings: each carries the one line written to standard error
# --------------------------------------------------------------------------

class Failure(Exception):
    """A run that ends early; str(failure) is its message."""

    status = 1


class FileIOFailure(Failure):
    """A file cannot be opened, or the input data file is empty or unreadable
    at the test read (" File I/O Error" on the console)."""


class InputFailure(Failure):
    """Invalid number, end of input, refused data (capacity, Miller index)."""


class ReportWriteFailure(Failure):
    """A report line could not be written."""


class RefineFailure(Failure):
    """Data that cannot be refined (no degrees of freedom, singular matrix)."""


class FloatTrap(Failure):
    """Invalid operation, division by zero or overflow in a step."""

    status = 2


class EndOfInput(Exception):
    """End of a line source met before a free-format read was complete."""


# --------------------------------------------------------------------------
# IEEE double arithmetic with exception flags
# --------------------------------------------------------------------------

INVALID = "invalid operation"
DIVISION_BY_ZERO = "division by zero"
OVERFLOW = "overflow"
FLAG_PRECEDENCE = (INVALID, DIVISION_BY_ZERO, OVERFLOW)

# The flags raised since the last check (underflow and inexact are never
# looked at, so they are not kept).
FLAGS = set()

_INF = float("inf")
_NAN = float("nan")


def _isnan(v):
    return v != v


def _finite(v):
    return not (v != v or v == _INF or v == -_INF)


def _result(r, a, b):
    """The IEEE flags of r = a op b for +, -, * and a finite divisor.

    A NaN from operands that are not NaN is an invalid operation (inf - inf,
    0 * inf, inf / inf); an infinity from finite operands is an overflow."""
    if _isnan(r):
        if not (_isnan(a) or _isnan(b)):
            FLAGS.add(INVALID)
    elif not _finite(r) and _finite(a) and _finite(b):
        FLAGS.add(OVERFLOW)
    return Real(r)


def _divide(a, b):
    a, b = float(a), float(b)
    if b == 0.0:
        if _isnan(a):
            return Real(a)
        if a == 0.0:
            FLAGS.add(INVALID)                  # 0 / 0
            return Real(_NAN)
        if _finite(a):
            FLAGS.add(DIVISION_BY_ZERO)         # x / 0, x finite, not 0
        return Real(math.copysign(_INF, a) * math.copysign(1.0, b))
    return _result(a / b, a, b)


class Real(float):
    """IEEE double whose operations raise the exception flags."""

    __slots__ = ()

    def __add__(self, o):
        return _result(float.__add__(self, o), self, float(o))

    def __radd__(self, o):
        return _result(float.__radd__(self, o), float(o), self)

    def __sub__(self, o):
        return _result(float.__sub__(self, o), self, float(o))

    def __rsub__(self, o):
        return _result(float.__rsub__(self, o), float(o), self)

    def __mul__(self, o):
        return _result(float.__mul__(self, o), self, float(o))

    def __rmul__(self, o):
        return _result(float.__rmul__(self, o), float(o), self)

    def __truediv__(self, o):
        return _divide(self, o)

    def __rtruediv__(self, o):
        return _divide(o, self)

    def __neg__(self):
        return Real(float.__neg__(self))

    def __pos__(self):
        return self

    def __abs__(self):
        return Real(float.__abs__(self))


ZERO = Real(0.0)
ONE = Real(1.0)


def sin(x):
    x = float(x)
    if _isnan(x):
        return Real(x)
    if not _finite(x):
        FLAGS.add(INVALID)
        return Real(_NAN)
    return Real(math.sin(x))


def cos(x):
    x = float(x)
    if _isnan(x):
        return Real(x)
    if not _finite(x):
        FLAGS.add(INVALID)
        return Real(_NAN)
    return Real(math.cos(x))


def _arc(fn, x):
    x = float(x)
    if _isnan(x):
        return Real(x)
    if not -1.0 <= x <= 1.0:
        FLAGS.add(INVALID)
        return Real(_NAN)
    return Real(fn(x))


def asin(x):
    return _arc(math.asin, x)


def acos(x):
    return _arc(math.acos, x)


def sqrt(x):
    x = float(x)
    if _isnan(x):
        return Real(x)
    if x < 0.0:
        FLAGS.add(INVALID)
        return Real(_NAN)
    return Real(math.sqrt(x))


def atan(x):
    return Real(math.atan(float(x)))


def check_step(where):
    """End the run if a flag was raised in the step just done.

    `where` names the step (or is a function giving its name, called only
    on failure, since some names describe the values that failed)."""
    if not FLAGS:
        return
    kind = next(k for k in FLAG_PRECEDENCE if k in FLAGS)
    FLAGS.clear()
    text = where() if callable(where) else where
    raise FloatTrap("floating-point error: %s in %s" % (kind, text))


INT32_MIN = -2147483648
INT32_MAX = 2147483647
MAX_MILLER_INDEX = 46340        # the largest |index| whose square fits 32 bits


def int32_product(p, q):
    r = p * q
    assert INT32_MIN <= r <= INT32_MAX, "the reader bounds the indices"
    return r


def truncate_to_int32(x):
    """Double to 32-bit integer toward zero.

    A NaN, an infinity or a value out of the range of 32 bits cannot be
    converted: that is an invalid operation (the result is then 0)."""
    x = float(x)
    if not _finite(x):
        FLAGS.add(INVALID)
        return 0
    t = math.trunc(x)
    if t < INT32_MIN or t > INT32_MAX:
        FLAGS.add(INVALID)
        return 0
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

def split_lines(data):
    """Text lines of a byte string: LF ends a line, a CR before it is dropped.

    Bytes 26 (end-of-file mark) and 0 at the very end of the data are not
    data, so a last line (one with no LF after it) made of nothing else is
    no line at all."""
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
    """Numbered lines of a named source ("console input", "TORVA.TRV")."""

    def __init__(self, lines, name="input"):
        self.lines = lines
        self.name = name
        self.pos = 0

    def next_line(self):
        if self.pos >= len(self.lines):
            return None
        line = self.lines[self.pos]
        self.pos += 1
        return line

    @property
    def line_number(self):
        """The number of the line last returned (0 before the first)."""
        return self.pos

    def label(self):
        return "%s line %d" % (self.name, self.line_number)

    def rewind(self):
        self.pos = 0


INT, REAL = "integer", "real"
_DIGITS = frozenset("0123456789")


def _all_digits(s):
    return s != "" and all(c in _DIGITS for c in s)


def integer_form(tok):
    """An optional sign and at least one digit."""
    body = tok[1:] if tok[:1] in ("+", "-") else tok
    return _all_digits(body)


def parse_integer(tok):
    """The 32-bit value of an integer text, or None."""
    if not integer_form(tok):
        return None
    v = int(tok)
    if v < INT32_MIN or v > INT32_MAX:
        return None
    return v


def real_form(tok):
    """(sign + mantissa, exponent) of a real text of valid form, or None.

    A mantissa of digits with at most one point, at least one digit; then
    nothing, or an exponent: E, e, D or d with an optional sign, or a sign
    alone, followed by digits."""
    s = tok
    sign = ""
    if s[:1] in ("+", "-"):
        sign, s = s[0], s[1:]
    i = 0
    while i < len(s) and (s[i] in _DIGITS or s[i] == "."):
        i += 1
    mant, rest = s[:i], s[i:]
    if mant.count(".") > 1 or mant.replace(".", "") == "":
        return None
    expo = "0"
    if rest != "":
        if rest[0] in "EeDd":
            rest = rest[1:]
        elif rest[0] not in "+-":
            return None
        body = rest[1:] if rest[:1] in ("+", "-") else rest
        if not _all_digits(body):
            return None
        expo = rest
    return sign + mant, expo


def parse_real(tok):
    """The finite double of a real text, or None."""
    form = real_form(tok)
    if form is None:
        return None
    v = float(form[0] + "e" + form[1])
    if not _finite(v):
        return None
    return Real(v)


def quoted(tok):
    """A token as messages show it: quoted, control bytes as \\xNN, at most
    40 characters and then its length."""
    shown = "".join("\\x%02x" % ord(c) if ord(c) < 0x20 or ord(c) == 0x7f
                    else c for c in tok[:40])
    if len(tok) <= 40:
        return "'%s'" % shown
    return "'%s...' (%d characters)" % (shown, len(tok))


def _assign(src, field, tok):
    kind, what = field
    v = parse_integer(tok) if kind == INT else parse_real(tok)
    if v is not None:
        return v
    if kind == INT:
        expected = "an integer"
        beyond = " (beyond the range of a 32-bit integer)" \
            if integer_form(tok) else ""
    else:
        expected = "a real number"
        beyond = " (beyond the range of a double)" \
            if real_form(tok) is not None else ""
    raise InputFailure("%s: expected %s for %s, found %s%s"
                       % (src.label(), expected, what, quoted(tok), beyond))


def free_read(src, fields, values, trace=None):
    """One list-directed read of len(fields) values from src.

    `fields` are (kind, description) pairs, the description naming the value
    in messages; `values` holds the current values, which unfilled ones
    (empty value, slash) keep.  Returns the new list.  Raises EndOfInput when
    the source ends before the read is complete, InputFailure on an invalid
    value.  A `trace` (model_warnings.Trace) records the line each value
    came from and where the unread rest of the last line begins."""
    vals = list(values)
    need = len(fields)
    got = 0
    after_comma = True          # a comma at the start of a read is a value

    def took(field):
        if trace is not None:
            trace.took(field, src.line_number)

    def done(pos, slash=False):
        if trace is not None:
            trace.finish(src.line_number, pos, slash)
        return vals

    while True:
        raw = src.next_line()
        if raw is None:
            raise EndOfInput()
        line = raw.decode("latin-1")
        if trace is not None:
            trace.line = line
        p, n = 0, len(line)
        while p < n:
            ch = line[p]
            if ch == " " or ch == "\t":
                p += 1
                continue
            if ch == ",":
                if after_comma:
                    if trace is not None and trace.first_line == 0:
                        trace.first_line = src.line_number
                    got += 1            # empty value
                    if got == need:
                        return done(p + 1)
                after_comma = True
                p += 1
                continue
            if ch == "/":
                return done(p + 1, True)
            q = p
            while q < n and line[q] not in " \t,/":
                q += 1
            tok = line[p:q]
            p = q
            after_comma = False
            star = tok.find("*")
            if star >= 0:
                count, item = tok[:star], tok[star + 1:]
                if not _all_digits(count) or not 0 < int(count) <= INT32_MAX:
                    raise InputFailure(
                        "%s: expected a repeat count (a positive integer "
                        "before '*') for %s, found %s"
                        % (src.label(), fields[got][1], quoted(tok)))
                for _ in range(int(count)):
                    if item != "":
                        vals[got] = _assign(src, fields[got], item)
                        took(got)
                    got += 1
                    if got == need:
                        return done(p)
            else:
                vals[got] = _assign(src, fields[got], tok)
                took(got)
                got += 1
                if got == need:
                    return done(p)
        # the line end is a separator like a blank


# --------------------------------------------------------------------------
# Console and files
# --------------------------------------------------------------------------

class Console:
    def __init__(self, data):
        self.src = LineSource(split_lines(data), "console input")
        self.out = []

    def say(self, text):
        if isinstance(text, str):
            text = text.encode("latin-1")
        self.out.append(text + b"\n")

    def ended(self, prompt):
        raise InputFailure("console input: input ended at the %s prompt"
                           % prompt)

    def read_name_answer(self, prompt):
        """The whole answer line and the 8 characters of it that count."""
        raw = self.src.next_line()
        if raw is None:
            self.ended(prompt)
        return raw, raw[:8].ljust(8, b" ")

    def read(self, fields, values, prompt):
        try:
            return free_read(self.src, fields, values)
        except EndOfInput:
            self.ended(prompt)


def _text(name):
    return name.decode("latin-1")


def read_input_file(name):
    """The whole input data file: the exact name, else (when no file has
    that name) a unique case-insensitive match in the same directory.  A
    failure names the file as typed and the system's reason."""
    shown = _text(name)
    if b"\0" in name:
        raise FileIOFailure("cannot open input file %s: the name holds a NUL "
                            "byte" % shown)
    try:
        fd = os.open(name, os.O_RDONLY)
    except OSError as exc:
        reason = exc.errno
        fd = None
        if reason == errno.ENOENT:
            folder, base = os.path.split(name)
            try:
                entries = os.listdir(folder or b".")
            except OSError:
                entries = []
            found = [e for e in entries if e.lower() == base.lower()]
            cut = name.rfind(b"/")
            shown_found = sorted(found) if cut < 0 else \
                sorted(name[:cut + 1] + e for e in found)
            if len(found) == 1:
                try:
                    fd = os.open(os.path.join(folder, found[0]), os.O_RDONLY)
                except OSError:
                    fd = None
        if fd is None:
            raise FileIOFailure("cannot open input file %s: %s%s"
                                % (shown, os.strerror(reason),
                                   mw.case_matches_note(
                                       [_text(f) for f in shown_found])
                                   if reason == errno.ENOENT else ""))
    chunks = []
    try:
        while True:
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            chunks.append(chunk)
    except OSError as exc:
        raise FileIOFailure("cannot read input file %s: %s"
                            % (shown, os.strerror(exc.errno)))
    finally:
        os.close(fd)
    return b"".join(chunks)


class ReportFile:
    """Opened without truncation; a regular file is emptied when the first
    line is written.  A line that cannot be written whole is cut off."""

    def __init__(self, name):
        self.name = _text(name)
        if b"\0" in name:
            raise FileIOFailure("cannot open report file %s: the name holds "
                                "a NUL byte" % self.name)
        try:
            self.fd = os.open(name, os.O_WRONLY | os.O_CREAT, 0o666)
        except OSError as exc:
            raise FileIOFailure("cannot open report file %s: %s"
                                % (self.name, os.strerror(exc.errno)))
        self.started = False

    def _regular(self):
        try:
            return stat.S_ISREG(os.fstat(self.fd).st_mode)
        except OSError:
            return False

    def write_line(self, text):
        if isinstance(text, str):
            text = text.encode("latin-1")
        if not self.started:
            if self._regular():
                try:
                    os.ftruncate(self.fd, 0)
                except OSError as exc:
                    raise ReportWriteFailure(
                        "cannot empty report file %s: %s"
                        % (self.name, os.strerror(exc.errno)))
            self.started = True
        data = text + b"\r\n"
        try:
            start = os.lseek(self.fd, 0, os.SEEK_CUR)
        except OSError:
            start = -1
        try:
            while data:
                k = os.write(self.fd, data)
                data = data[k:]
        except OSError as exc:
            if start >= 0 and self._regular():
                try:
                    os.ftruncate(self.fd, start)
                except OSError:
                    pass
            raise ReportWriteFailure("cannot write to report file %s: %s"
                                     % (self.name, os.strerror(exc.errno)))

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
# What a failure says about the data
# --------------------------------------------------------------------------

# The quantity each slot refines by crystal system, and the indices that
# make its coefficient zero: slot 1 merges h^2 with k^2 (a* = b*) and l^2
# (a* = b* = c*), slot 4 of the rhombohedral fit the three products.
SLOT_ONE_CONDITION = {1: "h = 0", 2: "h = 0", 3: "h = 0", 4: "h = k = 0",
                      5: "h = k = l = 0", 6: "h = k = 0", 7: "h = k = l = 0"}


def slot_meaning(slot, system, code):
    """(quantity, the indices for which its coefficient is 0) of a slot."""
    if slot == 1:
        return "a", SLOT_ONE_CONDITION[system]
    if slot == 2:
        return "b", "k = 0"
    if slot == 3:
        return "c", "l = 0"
    if slot == 4:
        return "alpha", "kl + lh + hk = 0" if system == 5 else "k l = 0"
    if slot == 5:
        return "beta", "l h = 0"
    if slot == 6:
        return "gamma", "h k = 0"
    displacement = (code == 4 and slot == 7) or (code == 5 and slot == 8)
    return ("the specimen displacement" if displacement else "the zero error",
            "a zero instrumental coefficient")


def singularity(system, code, m_size, amat, refl):
    """Why the normal equations have a zero determinant, when it is plain:
    no line with a weight, or a refined quantity whose diagonal term is 0
    (no line with a weight has a non-zero coefficient for it)."""
    if all(line[4] == 0.0 for line in refl):
        return "every line has weight 0, so no line takes part in the fit"
    for slot in range(1, m_size + 1):
        if is_active(slot, system, code) and amat[slot][slot] == 0.0:
            quantity, condition = slot_meaning(slot, system, code)
            return ("%s cannot be refined: every line with a non-zero weight "
                    "has %s" % (quantity, condition))
    return ("the indexed lines are not independent enough to determine the "
            "%d refined parameters"
            % (CELL_PARAMETERS[system] + INSTRUMENT_TERMS[code]))


def _quiet_quotient(a, b):
    """a / b in IEEE arithmetic, raising no flag (for describing values)."""
    if b == 0.0:
        if a == 0.0 or _isnan(a):
            return _NAN
        return math.copysign(_INF, a) * math.copysign(1.0, b)
    return a / b


def residual_cause(system, code, lam, qc, dc, qr):
    """Why a line's calculated 2-theta failed, when the cause is plain."""
    lam, qc, dc, qr = float(lam), float(qc), float(dc), float(qr)
    from_qcor = code >= 2       # 2-theta corrected from the corrected 1/d^2
    if system != 8 and not qc > 0.0:
        return " (1/d^2 from the refined cell is not positive)"
    if not abs(_quiet_quotient(lam, 2.0 * dc)) <= 1.0:
        return (" (arc sine outside [-1, 1]: the line cannot occur at this "
                "wavelength)")
    if from_qcor and not qr >= 0.0:
        return " (the corrected 1/d^2 is negative)"
    if from_qcor and not abs(math.sqrt(qr) * lam / 2.0) <= 1.0:
        return " (arc sine outside [-1, 1] in the corrected 2-theta)"
    return ""


# --------------------------------------------------------------------------
# The run
# --------------------------------------------------------------------------

class Run:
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

    def header_read(self, src, fields, values, what):
        try:
            return free_read(src, fields, values)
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
            self.read_reflections(src, lambda line, number: None, layout)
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
        lam, radius = self.header_read(
            src, [(REAL, "the wavelength"),
                  (REAL, "the diffractometer radius")], [ZERO, ZERO],
            "the wavelength and the diffractometer radius")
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

        # ---- set-up ----
        n_cell = CELL_PARAMETERS[system]
        n_terms = INSTRUMENT_TERMS[code]
        m_size = 6 + n_terms
        dof = n_lines - n_cell - n_terms
        if dof <= 0:
            raise RefineFailure(
                "%s: %d reflection line(s) cannot refine %d parameter(s) (%d "
                "of the cell, %d instrumental); at least %d lines are needed"
                % (source, n_lines, n_cell + n_terms, n_cell, n_terms,
                   n_cell + n_terms + 1))
        talpha = (talpha * pi) / 180
        tbeta = (tbeta * pi) / 180
        tgamma = (tgamma * pi) / 180
        rq1, rq2, rq3, rc1, rc2, rc3, _, _, _ = transform_cell(
            ta, tb, tc, talpha, tbeta, tgamma)
        try:
            check_step("the reciprocal of the trial cell (the trial lengths "
                       "and angles must form a cell)")
        except FloatTrap as trap:
            raise FloatTrap(mw.explained(str(trap),
                                         mw.trial_cell_cause(trial)))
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
        check_step("the trial parameters")

        # ---- rows and normal equations ----
        active = [False] + [is_active(s, system, code) for s in range(1, 10)]
        amat = matrix9()
        vvec = [ZERO] * 10
        table = []
        qobs, dobs, qtrial = [], [], []
        for number, (h, k, l, obs, w, cor, theta, _) in enumerate(refl, 1):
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
            check_step(lambda: "the observation equation of line %d (%d %d %d)"
                       % (number, h, k, l))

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
        check_step("the inversion of the normal equations")
        if det == 0.0:
            raise RefineFailure("%s: the normal equations are singular: %s"
                                % (source, singularity(system, code, m_size,
                                                       amat, refl)))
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
        check_step("the parameter shifts")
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
        try:
            check_step("the refined cell")
        except FloatTrap as trap:
            raise FloatTrap(mw.explained(
                str(trap), mw.refined_cell_cause(system, pref[:7])))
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
            check_step(lambda: "the calculated 2-theta of line %d (%d %d %d)%s"
                       % (i + 1, refl[i][0], refl[i][1], refl[i][2],
                          residual_cause(system, code, lam, qc, dc, qr)))
        s2 = wsum / Real(float(dof))
        vfac = s2 / det
        check_step("the variance of unit weight")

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
        check_step("the standard errors of the cell")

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
        check_step("the refined angles")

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
            check_step("the axial ratios")
            (self.line().skip(1).text("a/b = ").fixed(ab, 8, 5)
             .text("  c/b = ").fixed(cbr, 8, 5).end())
            (self.line().skip(1).text("S.D. a/b = ").fixed(sd_ab, 7, 5)
             .text(", S.D. c/b = ").fixed(sd_cb, 7, 5).end())
        elif system in (4, 6):
            car = c / a
            t3, t1 = sig[3] / c, sig[1] / a
            sd_ca = car * sqrt(t3 * t3 + t1 * t1)
            check_step("the axial ratios")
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
        check_step("the correction coefficients")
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
        check_step("the instrumental constants")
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
            check_step(lambda: "the table row of line %d (%d %d %d)"
                       % (i + 1, h, k, l))
            (self.line().skip(1).integer(h, 3).integer(k, 3).integer(l, 3)
             .fixed(obs, 8, 3).fixed(cor_d, 8, 3).fixed(cal_d, 8, 3)
             .fixed(dl, 7, 3).integer(vcx, 7).fixed(dobs[i], 10, 5)
             .fixed(dcalc[i], 10, 5).fixed(ed[i], 10, 5).end())

        # ---- residual sums ----
        if n_lines - 1 == 0:
            sd_text = "******"
        else:
            sd_del = sqrt(s_del2 / Real(float(n_lines - 1)))
            check_step("the residual sums")
            sd_text = format_fixed(sd_del, 6, 3)
        self.empty()
        self.empty()
        self.line().skip(1).text("Sum Delta 2Theta  = ").fixed(s_del, 6, 3).end()
        self.line().skip(1).text("S.D. Delta 2Theta = ").text(sd_text).end()
        self.line().skip(1).text("Sum Vc X 100,000  =").fixed(s_vc, 6, 1).end()
        self.empty()

        con.say("Stop - Program terminated.")
        return 0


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

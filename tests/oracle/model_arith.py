"""The model's endings, its IEEE double arithmetic with exception flags
and the report's number formatting (part of cohencell_model)."""

import math
from decimal import Decimal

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

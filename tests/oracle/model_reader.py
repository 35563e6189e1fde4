"""Line sources and the free-format reader of the model (part of
cohencell_model)."""

from model_arith import *  # noqa: F401,F403
from model_arith import _finite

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

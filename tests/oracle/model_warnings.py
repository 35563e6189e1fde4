"""The model's warnings and the likely causes added to failure messages.

The model's own statement of the rules, standard library only:

- a trial cell that does not meet its crystal system's constraints exactly
  (the fit carries the trial's values into the tied and unrefined slots);
- a file-name answer cut to 8 characters, or already ending in .TRV/.OUT,
  or with an extension of its own;
- the layout of the reflection records: a reflection read across lines,
  numbers left unread after its five values (a decimal comma shows up this
  way), a last reflection cut off by the end of the file; at most
  SHOWN reflections are named, the rest counted;
- the header and the observations (model_observations);
- two or more files matching the input name ignoring case;
- the likely cause of a floating-point error in the reciprocal trial cell
  or in the refined cell.

Each warning is a sentence without the "warning: " prefix, which the caller
adds when it writes the line to standard error.
"""

import math

SHOWN = 5
FIELD_NAMES = ("h", "k", "l", "2-theta", "weight")
SYSTEMS = {2: "monoclinic", 3: "orthorhombic", 4: "hexagonal",
           5: "rhombohedral", 6: "tetragonal", 7: "cubic"}
QUANTITIES = ("a", "b", "c", "alpha", "beta", "gamma")


def g10(x):
    return "%.10g" % float(x)


def g6(x):
    return "%.6g" % float(x)


def join_names(names):
    """"x", "x and y", "x, y and z"."""
    if len(names) <= 1:
        return "".join(names)
    return ", ".join(names[:-1]) + " and " + names[-1]


# --------------------------------------------------------------------------
# Trial cell against the constraints of its system
# --------------------------------------------------------------------------

# (quantity, tied-to quantity or None, fixed value, effect): a quantity tied
# to another moves with it, so its trial difference stays; a fixed angle
# takes no part in the fit, so the trial value stays.
TIED, KEPT, HIDDEN, HEX_GAMMA = "tied", "kept", "hidden", "hexgamma"
CONSTRAINTS = {
    2: [("alpha", None, 90, KEPT), ("gamma", None, 90, KEPT)],
    3: [("alpha", None, 90, KEPT), ("beta", None, 90, KEPT),
        ("gamma", None, 90, KEPT)],
    4: [("b", "a", None, TIED), ("alpha", None, 90, HIDDEN),
        ("beta", None, 90, HIDDEN), ("gamma", None, 120, HEX_GAMMA)],
    5: [("b", "a", None, TIED), ("c", "a", None, TIED),
        ("beta", "alpha", None, TIED), ("gamma", "alpha", None, TIED)],
    6: [("b", "a", None, TIED), ("alpha", None, 90, KEPT),
        ("beta", None, 90, KEPT), ("gamma", None, 90, KEPT)],
    7: [("b", "a", None, TIED), ("c", "a", None, TIED),
        ("alpha", None, 90, KEPT), ("beta", None, 90, KEPT),
        ("gamma", None, 90, KEPT)],
}


def _consequence(name, ref, effect, cell):
    value = g10(cell[name])
    if effect == TIED:
        return ("%s is not refined on its own but moves with %s, so the "
                "refined %s will carry the trial's %s - %s difference, and "
                "the volume with it" % (name, ref, name, value, g10(cell[ref])))
    if effect == KEPT:
        return ("%s is not refined, so the refined cell keeps %s near the "
                "trial's %s and the refined lengths and the volume are "
                "computed with it" % (name, name, value))
    if effect == HIDDEN:
        return ("%s is not refined: the report prints 90, but the refined "
                "lengths and the volume are computed with the trial's %s"
                % (name, value))
    pi = 4.0 * math.atan(1.0)
    sine = math.sin(float(cell[name]) * pi / 180.0)
    if not abs(sine) > 1e-12:
        return "gamma = %s builds no cell on hexagonal axes" % value
    factor = math.sin(120.0 * pi / 180.0) / sine
    if "%.4f" % factor == "1.0000":
        return ("gamma = %s on hexagonal axes: the cell is built at %s, which "
                "has the same lengths and volume as the 120 degrees the lines "
                "are fitted on, but the report gives gamma = %s for the axes "
                "at 120 degrees" % (value, value, value))
    if float(cell[name]) == 90.0:
        how = "sqrt(3)/2 = %.4f" % factor
    else:
        how = "%.4f (sin 120 / sin gamma)" % factor
    return ("gamma = %s on hexagonal axes: the lines are fitted on axes at "
            "120 degrees but the cell is built at %s, so a and b come out "
            "wrong by a factor %s, and the volume with them"
            % (value, value, how))


def trial_cell_warnings(source, line_number, system, trial):
    """One warning per broken constraint, in the order a .. gamma."""
    if system not in CONSTRAINTS:
        return []
    cell = dict(zip(QUANTITIES, (float(v) for v in trial)))
    sysname = SYSTEMS[system]
    article = "an " if sysname[0] in "aeiou" else "a "
    where = "%s line %d" % (source, line_number)
    out = []
    for name, ref, fixed, effect in CONSTRAINTS[system]:
        want = cell[ref] if ref is not None else float(fixed)
        if cell[name] == want:
            continue
        if ref is not None:
            target = "%s (%s)" % (ref, g10(want))
        else:
            target = g10(want)
        out.append("%s: the trial %s = %s breaks the %s constraint %s = %s; "
                   "%s; give the trial %s = %s for %s%s cell"
                   % (where, name, g10(cell[name]), sysname, name, target,
                      _consequence(name, ref, effect, cell), name, g10(want),
                      article, sysname))
    return out


# --------------------------------------------------------------------------
# File-name answers
# --------------------------------------------------------------------------

def file_name_warnings(typed, answer, path, what):
    """`typed`: the whole answer line; `answer`: the 8 characters that
    count (after the default); `path`: the name that results."""
    shown = typed.strip(" \t")
    cut = len(typed) > 8 and typed[8:].strip(" \t") != ""
    ext = ""
    for e in (".TRV", ".OUT"):
        if shown[-4:].encode("latin-1").upper() == e.encode("ascii"):
            ext = shown[-4:]
    dotted = ext == "" and "." in shown
    if not (cut or ext or dotted):
        return []
    added = path[-4:]
    joint = " and" if cut else ","
    text = "the %s name answer '%s'" % (what, shown)
    if ext:
        text += " already ends in " + ext + joint
    if dotted:
        text += " has an extension of its own" + joint
    if cut:
        text += (" is longer than 8 characters: only '%s' counts, and %s is "
                 "added" % (answer.strip(" \t"), added))
    else:
        text += " and %s is added to it" % added
    text += ", so the %s is %s" % (what, path)
    if ext:
        text += "; type the name without " + ext
    elif cut:
        text += "; give the file a name of at most 8 characters before " + added
    return [text]


def case_matches_note(names):
    """The second part of the message when no file has the exact name."""
    if len(names) < 2:
        return ""
    return ("; %d files match the name ignoring case (%s), so none was "
            "opened: type the exact name of one of them"
            % (len(names), join_names(names)))


# --------------------------------------------------------------------------
# Layout of the reflection records
# --------------------------------------------------------------------------

class Trace:
    """Where one free-format read found its values."""

    def __init__(self, fields):
        self.lines = [0] * fields    # per field: its line (0: left as it was)
        self.first_line = 0          # first line a value or separator came from
        self.last_line = 0           # the line the read ended on
        self.slash = False
        self.line = ""               # the whole last line
        self.unread_from = 0

    def unread(self):
        return self.line[self.unread_from:]

    def took(self, field, line_number):
        self.lines[field] = line_number
        if self.first_line == 0:
            self.first_line = line_number

    def finish(self, line_number, pos, slash):
        self.last_line = line_number
        self.unread_from = pos
        self.slash = slash


def numbers_in(text, parse_real):
    """The tokens of `text` (blanks, tabs, commas between) that are numbers."""
    out = []
    for chunk in text.replace("\t", " ").replace(",", " ").split(" "):
        if chunk != "" and "/" not in chunk and parse_real(chunk) is not None:
            out.append(chunk)
    return " ".join(out)


def _decimal_comma(text):
    """(whole, before, after) of the first "33,153" of a line, or None."""
    digits = "0123456789"
    for i in range(1, len(text) - 1):
        if text[i] != "," or text[i - 1] not in digits \
                or text[i + 1] not in digits:
            continue
        start = i
        while start > 0 and text[start - 1] in digits + "+-":
            start -= 1
        end = i + 1
        while end < len(text) and text[end] in digits:
            end += 1
        return text[start:end], text[start:i], text[i + 1:end]
    return None


def _value_text(values, field):
    return str(values[field]) if field < 3 else g10(values[field])


class LayoutWarnings:
    def __init__(self, source, parse_real):
        self.source = source
        self.parse_real = parse_real
        self.shown = []
        self.hidden = 0
        self.cut = None

    def _borrowed(self, values, trace):
        parts, names, current = [], [], 0
        for f, line in enumerate(trace.lines[:5]):
            if line == 0 or line == trace.first_line:
                continue
            if line != current and names:
                parts.append("its %s from line %d" % (join_names(names),
                                                       current))
                names = []
            current = line
            names.append("%s (%s)" % (FIELD_NAMES[f], _value_text(values, f)))
        if names:
            parts.append("its %s from line %d" % (join_names(names), current))
        return join_names(parts)

    def complete(self, number, values, trace):
        """Reflection `number` (1..) read completely as `values`."""
        one_line = trace.last_line == trace.first_line
        rest = trace.unread()
        if one_line and (trace.slash or rest.strip(" \t") == ""):
            return
        taken = self._borrowed(values, trace)
        spans = trace.last_line != trace.first_line and taken != ""
        unread = "" if trace.slash else numbers_in(rest, self.parse_real)
        if not spans and unread == "":
            return
        if len(self.shown) == SHOWN:
            self.hidden += 1
            return
        first = trace.first_line
        text = "%s line %d: reflection %d" % (self.source, first, number)
        if spans:
            on_first = sum(1 for line in trace.lines if line == first)
            text += (" has %d of its 5 values on line %d and takes %s"
                     % (on_first, first, taken))
            if unread:
                text += (", whose rest (%s) is not read: the reflection on "
                         "line %d is lost" % (unread, trace.last_line))
            else:
                text += (": if a value is missing on line %d, every "
                         "reflection after it is read out of step" % first)
            text += ("; give each reflection its five values h k l 2-theta "
                     "weight on a line of its own")
        else:
            h, k, l, obs, w = values
            text += (" (%d %d %d) is read with 2-theta %s and weight %s and "
                     "leaves %s unread" % (h, k, l, g10(obs), g10(w), unread))
            comma = _decimal_comma(trace.line)
            if comma is not None:
                whole, before, after = comma
                text += ("; a comma separates values, so %s is read as %s "
                         "and %s: write %s.%s with a decimal point"
                         % (whole, before, after, before, after))
            else:
                text += ("; only five values are read from a reflection "
                         "line: give each reflection a line of its own")
        self.shown.append(text)

    def cut_off(self, number, trace):
        """The file ended inside reflection `number`."""
        given = [line for line in trace.lines if line != 0]
        if not given:
            return
        self.cut = ("%s line %d: the file ends inside reflection %d, which "
                    "has %d of its 5 values, so it is not read; give it h k "
                    "l 2-theta weight"
                    % (self.source, given[-1], number, len(given)))

    def warnings(self):
        out = list(self.shown)
        if self.hidden:
            out.append("%s: %d more reflection(s) read across lines or with "
                       "numbers left unread (the first %d are named above)"
                       % (self.source, self.hidden, SHOWN))
        if self.cut is not None:
            out.append(self.cut)
        return out


# --------------------------------------------------------------------------
# Likely causes of floating-point errors
# --------------------------------------------------------------------------

def trial_cell_cause(trial):
    """Why six trial values cannot be a cell; "" when they can."""
    a, b, c, x, y, z = (float(v) for v in trial)
    for name, v in (("a", a), ("b", b), ("c", c)):
        if not v > 0.0:
            return "the trial %s = %s is not a length" % (name, g6(v))
    each = all(0 < v < 180 for v in (x, y, z))
    if not (each and x + y + z < 360.0 and x < y + z and y < z + x
            and z < x + y):
        return ("the trial angles alpha, beta, gamma = %s, %s, %s cannot meet "
                "at a corner of a cell: each must lie between 0 and 180, be "
                "less than the sum of the other two, and the three together "
                "less than 360" % (g6(x), g6(y), g6(z)))
    return ""


def refined_cell_cause(system, params):
    """Why the refined parameters (params[1..6]) are not a cell; ""."""
    v = [float(p) for p in params]
    if system == 5 and v[1] > 0.0:
        cosine = v[4] / (2.0 * v[1])
        if not -0.5 < cosine < 1.0:
            return ("the refined rhombohedral angle is not a real angle (cos "
                    "alpha* = %s, outside -1/2 to 1); if the indices are on "
                    "hexagonal axes, use code 4 with a = b and gamma = 120"
                    % g6(cosine))
    for s, name in ((1, "a*^2"), (2, "b*^2"), (3, "c*^2")):
        if not v[s] > 0.0:
            return ("the refined %s = %s is not positive, so no real cell "
                    "fits these lines: check the crystal-system code and the "
                    "indices" % (name, g6(v[s])))
    return ""


def explained(message, cause):
    return message + "; " + cause if cause else message

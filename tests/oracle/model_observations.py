"""The model's warnings about the header and the observations.

- a UTF-8 byte-order mark read into the title, a wavelength that is not a
  positive number (weighed as the header is read);
- a 2-theta outside 0 to 180 degrees (as typed, and as the known correction
  of code 1 moves it), a negative weight, a weight whose square underflows
  or overflows a double (weighed when the refinement starts); at most
  SHOWN of each kind named, the rest counted.

The fit takes a line's 1/d^2 = (2 sin theta / lambda)^2 and nothing else
from its angle, and a line's weight w enters the normal equations as w^2
but the weighted residual sum as w.
"""

import math

from model_warnings import SHOWN, g10


BOM = b"\xef\xbb\xbf"


def _place(source, line):
    return source if line <= 0 else "%s line %d" % (source, line)


def bom_warning(source, title):
    """`title`: the 80 bytes of the title as read."""
    if not title.startswith(BOM):
        return []
    return ["%s line 1: the file starts with a UTF-8 byte-order mark (the "
            "bytes EF BB BF), which is read as the first 3 of the title's 80 "
            "characters: the report shows them before the title and keeps "
            "only the title's first 77 characters; save the file as plain "
            "text without a byte-order mark" % source]


def wavelength_warning(source, line, lam):
    lam = float(lam)
    if lam > 0.0 and math.isfinite(lam):
        return []
    text = ("%s: the wavelength is read as %s, but a wavelength is a positive "
            "number of Angstrom" % (_place(source, line), g10(lam)))
    if lam < 0.0 and math.isfinite(lam):
        return [text + "; the observed 1/d^2 = (2 sin theta / lambda)^2 takes "
                "only its size, so the cell is refined as for %s, but the "
                "calculated 2-theta values of the report, 2 arcsin(lambda / "
                "2d), come out negative; give the wavelength without the "
                "minus sign" % g10(-lam)]
    if lam == 0.0:
        text += "; the observed 1/d^2 = (2 sin theta / lambda)^2 divides by it"
    return [text + "; give the wavelength of the radiation (1.540598 for Cu "
            "K-alpha1)"]


class Named:
    """Warnings of one kind: SHOWN named, the rest counted."""

    def __init__(self, source, kind):
        self.source, self.kind = source, kind
        self.shown, self.hidden = [], 0

    def add(self, text):
        if len(self.shown) < SHOWN:
            self.shown.append(text)
        else:
            self.hidden += 1

    def warnings(self):
        out = list(self.shown)
        if self.hidden:
            out.append("%s: %d more reflection(s) %s (the first %d are named "
                       "above)" % (self.source, self.hidden, self.kind, SHOWN))
        return out


OUTSIDE = "outside the 0 to 180 degrees of any diffracted line"


def _fitted_as(cor, weight):
    pi = 4.0 * math.atan(1.0)
    theta = cor / 2.0 * pi / 180.0
    same = g10(2.0 * math.asin(abs(math.sin(theta))) * 180.0 / pi)
    if same == g10(cor):
        text = ("the refinement takes it as the back-reflection limit d = "
                "lambda / 2")
    else:
        text = ("the refinement takes its 1/d^2 from sin^2 theta, as for a "
                "line at 2-theta " + same)
    if weight != 0.0:
        return text + ", and fits the cell to that"
    return text + " (its weight 0 keeps it out of the fit)"


def observation_warnings(source, lines, corrected):
    """`lines`: (h, k, l, observed 2-theta, weight, file line) per
    reflection; `corrected(obs)`: the 2-theta the fit uses (the code-1
    correction, or obs itself)."""
    angles = Named(source, "with 2-theta outside 0 to 180 degrees")
    moved, moved_more = None, 0
    for n, (h, k, l, obs, w, at) in enumerate(lines, 1):
        obs, w = float(obs), float(w)
        cor = float(corrected(obs))
        if cor == 0.0 or not math.isfinite(cor):
            continue
        tag = "reflection %d (%d %d %d)" % (n, h, k, l)
        if not 0.0 < obs < 180.0:
            angles.add("%s: %s is read with 2-theta %s, %s; %s; give the "
                       "observed 2-theta in degrees, between 0 and 180"
                       % (_place(source, at), tag, g10(obs), OUTSIDE,
                          _fitted_as(cor, w)))
        elif not 0.0 < cor < 180.0:
            if moved is not None:
                moved_more += 1
                continue
            moved = ("%s: the known correction of code 1 moves %s from "
                     "2-theta %s to %s, %s; %s"
                     % (_place(source, at), tag, g10(obs), g10(cor), OUTSIDE,
                        _fitted_as(cor, w)))
    out = angles.warnings()
    if moved is not None:
        if moved_more:
            moved += ("; it moves %d more reflection(s) out of that range"
                      % moved_more)
        out.append(moved + "; check the zero error, SSD and mu given for "
                   "code 1")

    weights = Named(source, "with a negative weight or one whose square "
                    "leaves the range of double precision")
    square = ", whose square, the line's weight in the normal equations, "
    fix = "; give weights on a scale near 1"
    for n, (h, k, l, obs, w, at) in enumerate(lines, 1):
        w = float(w)
        has = "%s: reflection %d (%d %d %d) has the weight %s" % (
            _place(source, at), n, h, k, l, g10(w))
        if w < 0.0:
            weights.add(has + ": the normal equations take its square, so the "
                        "fit counts it as %s, but the weighted residual sum "
                        "takes it as it is and subtracts the line's squared "
                        "residual, so the standard errors come out too small, "
                        "or the run fails on them when the sum turns "
                        "negative, and cohencell-diagnose gives the line's "
                        "residual the wrong sign; give the weight as a "
                        "positive number" % g10(abs(w)))
        size = abs(w)
        if size >= 2.0 ** 512:
            weights.add(has + square + "is beyond the largest double (about "
                        "1.8e308): the sums of the normal equations overflow"
                        + fix)
        elif size != 0.0 and size < 2.0 ** -511:
            if size * size == 0.0:
                what = ("is 0 in double precision: the line takes no part in "
                        "the fit, as if its weight were 0")
            else:
                what = ("is below 2.2e-308, where double precision keeps only "
                        "some of its digits: the line takes part with a "
                        "weight rounded off")
            weights.add(has + square + what + fix)
    return out + weights.warnings()


def weight_zero_warning(source, weights, dof):
    """After a refinement that succeeded. The variance of unit weight is the
    weighted residual sum over the degrees of freedom, all lines less the
    refined parameters; a line of weight 0 adds nothing to the sum but one to
    the count."""
    vanishing = sum(1 for w in weights
                    if float(w) != 0.0 and float(w) * float(w) == 0.0)
    zero = sum(1 for w in weights if float(w) == 0.0) + vanishing
    if zero == 0 or dof <= 0:
        return []
    lines = len(weights)
    left = dof - zero
    text = ("%s: %d reflection(s) of weight 0%s count in the degrees of "
            "freedom, %d = %d lines less %d refined parameter(s), though they "
            "take no part in the fit, whose %d line(s) leave "
            % (source, zero,
               " (or of a weight whose square is 0 in double precision)"
               if vanishing else "", dof, lines, lines - dof, lines - zero))
    if left > 0:
        text += ("%d: the standard errors come out smaller than those lines "
                 "give, by the square root of %d/%d" % (left, left, dof))
    else:
        text += ("none: the standard errors rest on no scatter of those "
                 "lines at all")
    return [text + "; leave the lines of weight 0 out of the file for the "
            "standard errors of the lines in the fit"]


FAR_FROM_TRIAL = 0.05
INDEPENDENT_LENGTHS = {1: "abc", 2: "abc", 3: "abc", 4: "ac", 5: "a", 6: "ac",
                       7: "a"}


def far_from_trial_warning(source, system, trial, refined, lam):
    """After a refinement that succeeded: a refined length of the system more
    than 5 % from its trial value, with the likely cause read off the ratio
    refined / trial (about 0.1: a wavelength in nanometres; about 100: in
    picometres; 1.35 to 2.05 for every length: theta read as 2-theta, since
    d grows by sin(theta)/sin(theta/2))."""
    if system not in INDEPENDENT_LENGTHS:
        return []
    parts = []
    ratios = []
    for name in INDEPENDENT_LENGTHS[system]:
        index = "abc".index(name)
        t = float(trial[index])
        r = float(refined[index])
        if not (t > 0.0) or math.isinf(t):
            return []
        ratio = r / t
        ratios.append(ratio)
        if abs(ratio - 1.0) > FAR_FROM_TRIAL:
            parts.append("%s = %.6g A against a trial %.6g A, %.3g times"
                         % (name, r, t, ratio))
    if not parts:
        return []
    lam = float(lam)
    if all(0.095 < x < 0.105 for x in ratios):
        cause = ("the wavelength %.10g looks like nanometres: in Angstrom it "
                 "is %.10g" % (lam, lam * 10.0))
    elif all(95.0 < x < 105.0 for x in ratios):
        cause = ("the wavelength %.10g looks like picometres: in Angstrom it "
                 "is %.10g" % (lam, lam / 100.0))
    elif all(1.35 < x < 2.05 for x in ratios):
        cause = ("the 2-theta column may hold theta: a line at theta read as "
                 "2-theta gives a d 1.4 to 2 times too large")
    else:
        cause = "check the wavelength, the crystal-system code and the indices"
    return ["%sthe refined cell is far from the trial cell (%s), more than "
            "the 5 %% a trial cell of the phase can be off by; %s"
            % (source + ": " if source else "", "; ".join(parts), cause)]

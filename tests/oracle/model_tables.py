"""Crystal systems, correction codes, the numerical kernels and what a
failure says about the data (part of cohencell_model)."""

from model_arith import *  # noqa: F401,F403
from model_arith import _isnan, _NAN, _INF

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


def singularity(system, code, m_size, amat, refl, rows):
    """Why the normal equations have a zero determinant, when it is plain:
    no line with a weight, or a refined quantity whose diagonal term is 0:
    either no line with a weight has a non-zero coefficient for it, or one
    has and every (weight x coefficient)^2 is below the smallest double.
    `rows[i]` is the coefficient row of refl[i]."""
    if all(line[4] == 0.0 for line in refl):
        return "every line has weight 0, so no line takes part in the fit"
    for slot in range(1, m_size + 1):
        if is_active(slot, system, code) and amat[slot][slot] == 0.0:
            quantity, condition = slot_meaning(slot, system, code)
            if any(line[4] != 0.0 and row[slot] != 0.0
                   for line, row in zip(refl, rows)):
                squares = (") that their squares, by which the lines enter "
                           "the normal equations, are 0 in double precision; "
                           "give weights on a scale near 1")
                largest = max(abs(float(line[4])) for line in refl)
                fixing = max(abs(float(line[4]))
                             for line, row in zip(refl, rows) if row[slot] != 0.0)
                if fixing == largest:
                    return ("%s cannot be refined: the weights are so small "
                            "(the largest in size is %.10g" % (quantity, fixing)
                            + squares)
                # The other lines have ordinary weights but cannot fix it.
                return ("%s cannot be refined: every line with a non-zero "
                        "weight has %s but lines whose weights are so small "
                        "(the largest in size is %.10g"
                        % (quantity, condition, fixing) + squares)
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

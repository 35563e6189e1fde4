#!/usr/bin/env python3
"""Unit checks of the reference model's building blocks (hand-worked values)."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cohencell_model as m  # noqa: E402

R = m.Real
FIXED = [  # value, width, decimals, expected text
    (0.0, 6, 3, "  .000"),
    (-0.0, 6, 3, "  .000"),
    (0.0, 7, 4, "  .0000"),
    (-0.0004, 6, 3, "  .000"),
    (-0.00004, 6, 3, "  .000"),
    (-0.0006, 6, 3, " -.001"),
    (0.9996, 6, 3, " 1.000"),
    (99.9996, 6, 3, "******"),
    (0.0625, 7, 3, "   .063"),
    (-0.0625, 7, 3, "  -.063"),
    (1.0005, 7, 3, "  1.001"),
    (0.5, 7, 3, "   .500"),
    (2.675, 6, 2, "  2.68"),
    (-2.675, 6, 2, " -2.68"),
    (0.0005, 6, 3, "  .001"),
    (0.0996, 6, 3, "  .100"),
    (12.345678, 8, 5, "12.34568"),
    (100.0, 8, 5, "********"),
    (5.43, 8, 5, " 5.43000"),
    (1.5405929, 8, 6, "1.540593"),
    (-1.5, 6, 1, "  -1.5"),
    (0.05, 6, 1, "    .1"),
    (0.04999, 6, 1, "    .0"),
    (1e20, 25, 3, "100000000000000000000.000"),
    (123456789.123456789, 20, 5, "     123456789.12346"),
]
INTS = [(0, 3, "  0"), (-99, 3, "-99"), (-100, 3, "***"), (1000, 3, "***"),
        (999, 3, "999"), (-999999, 7, "-999999"), (-1000000, 7, "*******"),
        (9999999, 7, "9999999"), (10000000, 7, "*******")]


def det_of(rows):
    n = len(rows)
    a = m.matrix9()
    for i, row in enumerate(rows):
        for j, v in enumerate(row):
            a[i + 1][j + 1] = R(v)
    return m.determinant(n, a)


def main():
    bad = 0
    for x, w, d, want in FIXED:
        got = m.format_fixed(x, w, d)
        if got != want:
            bad += 1
            print("formatFixed(%r,%d,%d) = %r, want %r" % (x, w, d, got, want))
    for n, w, want in INTS:
        got = m.format_integer(n, w)
        if got != want:
            bad += 1
            print("formatInteger(%r,%d) = %r, want %r" % (n, w, got, want))
    for rows, want in [([[0, 1], [1, 0]], -1.0), ([[1, 2], [2, 4]], 0.0),
                       ([[1, 1, 1], [1, 1, 1], [1, 1, 2]], 0.0),
                       ([[2, 1], [1, 3]], 5.0), ([[0, 0], [1, 2]], 0.0)]:
        got = det_of(rows)
        if got != want:
            bad += 1
            print("det %r = %r want %r" % (rows, got, want))
    ident = m.matrix9()
    for i in range(1, 10):
        ident[i][i] = R(1.0)
    t = m.matrix9()
    m.cofactor_matrix(9, ident, t)
    for i in range(1, 10):
        for j in range(i, 10):
            if t[i][j] != (1.0 if i == j else 0.0):
                bad += 1
                print("cofactor of identity", i, j, t[i][j])
    s = m.matrix9()
    s[1][1], s[1][2], s[2][1], s[2][2] = R(4.0), R(1.5), R(1.5), R(3.0)
    t = m.matrix9()
    m.cofactor_matrix(2, s, t)
    if (t[1][1], t[1][2], t[2][2], t[2][1]) != (3.0, -1.5, 4.0, 0.0):
        bad += 1
        print("2x2 cofactors", t[1][1], t[1][2], t[2][2], t[2][1])
    # a cell and the reciprocal of its reciprocal
    pi = 4 * math.atan(1.0)
    cell = [R(5.1), R(6.2), R(7.3)] + [R((x * pi) / 180) for x in (85, 95, 100)]
    q = m.transform_cell(*cell)
    back = m.transform_cell(q[0], q[1], q[2], R(math.acos(q[3])),
                            R(math.acos(q[4])), R(math.acos(q[5])))
    for i in range(3):
        if abs(back[i] - cell[i]) > 1e-12 or \
                abs(back[3 + i] - math.cos(cell[3 + i])) > 1e-12:
            bad += 1
            print("round trip", i, back[i], cell[i])
    if abs(back[8] - q[7]) > 1e-9:
        bad += 1
        print("volume", back[8], q[7])
    # hexagonal trial: gamma* = 60 degrees, a* = 2/(a sqrt 3)
    h = m.transform_cell(R(4.9), R(4.9), R(5.4), R(pi / 2), R(pi / 2),
                         R((120 * pi) / 180))
    if abs(h[5] - 0.5) > 1e-15 or abs(h[0] - 2 / (4.9 * math.sqrt(3))) > 1e-15:
        bad += 1
        print("hexagonal", h)
    # free-format reading
    cases = [
        (["1.5406 173.0 3"], [m.REAL, m.REAL], [1.5406, 173.0]),
        (["  ,5"], [m.INT, m.INT], [0, 5]),
        (["1,,3"], [m.INT, m.INT, m.INT], [1, 0, 3]),
        (["1,", ",3"], [m.INT, m.INT, m.INT], [1, 0, 3]),
        (["1", ",3"], [m.INT, m.INT], [1, 3]),
        (["", "   ", "1 2", "3"], [m.INT] * 3, [1, 2, 3]),
        (["1 1 0 28.44 /"], [m.INT] * 3 + [m.REAL] * 2, [1, 1, 0, 28.44, 0]),
        (["3*0.5"], [m.REAL] * 3, [0.5, 0.5, 0.5]),
        (["2* 7"], [m.REAL] * 3, [0, 0, 7]),
        (["1.5E2 1.5d2 1.5+2 -1.5-1 .5 5."], [m.REAL] * 6,
         [150, 150, 150, -0.15, 0.5, 5.0]),
        (["1\t2 ,\t3"], [m.INT] * 3, [1, 2, 3]),
        (["4/5 6"], [m.INT] * 3, [4, 0, 0]),
    ]
    for lines, kinds, want in cases:
        src = m.LineSource([s.encode() for s in lines])
        init = [0 if k == m.INT else R(0.0) for k in kinds]
        fields = [(k, "value %d" % (i + 1)) for i, k in enumerate(kinds)]
        got = m.free_read(src, fields, init)
        if [float(v) for v in got] != [float(v) for v in want]:
            bad += 1
            print("read %r -> %r want %r" % (lines, got, want))
    # refused values: the message names the source, its line, the value read
    # and the text found
    for lines, kinds, message in [
            (["1.0"], [m.INT], "F line 1: expected an integer for v1, found '1.0'"),
            (["2147483648"], [m.INT], "F line 1: expected an integer for v1, "
             "found '2147483648' (beyond the range of a 32-bit integer)"),
            (["", "1 -2147483649"], [m.INT] * 2, "F line 2: expected an integer "
             "for v2, found '-2147483649' (beyond the range of a 32-bit "
             "integer)"),
            (["1e400"], [m.REAL], "F line 1: expected a real number for v1, "
             "found '1e400' (beyond the range of a double)"),
            (["abc"], [m.REAL], "F line 1: expected a real number for v1, "
             "found 'abc'"),
            (["0*5"], [m.REAL], "F line 1: expected a repeat count (a "
             "positive integer before '*') for v1, found '0*5'"),
            (["2*x"], [m.REAL] * 3, "F line 1: expected a real number for v1, "
             "found 'x'"),
            (["1 2147483648*5"], [m.REAL] * 3, "F line 1: expected a repeat "
             "count (a positive integer before '*') for v2, found "
             "'2147483648*5'"),
            (["1.5E"], [m.REAL], "F line 1: expected a real number for v1, "
             "found '1.5E'"),
            (["."], [m.REAL], "F line 1: expected a real number for v1, "
             "found '.'"),
            (["1..2"], [m.REAL], "F line 1: expected a real number for v1, "
             "found '1..2'"),
            (["a\x01\x7f\xe9"], [m.REAL], "F line 1: expected a real "
             "number for v1, found 'a\\x01\\x7f\xe9'"),
            (["x" * 41], [m.REAL], "F line 1: expected a real number for v1, "
             "found '" + "x" * 40 + "...' (41 characters)")]:
        src = m.LineSource([s.encode("latin-1") for s in lines], "F")
        fields = [(k, "v%d" % (i + 1)) for i, k in enumerate(kinds)]
        try:
            m.free_read(src, fields, [0] * len(kinds))
            bad += 1
            print("read %r accepted" % lines)
        except m.InputFailure as exc:
            if str(exc) != message:
                bad += 1
                print("read %r: %r, want %r" % (lines, str(exc), message))
    # IEEE flags: each operation raises the flag the hardware raises, and a
    # step names the first of invalid, division by zero, overflow
    inf = float("inf")
    for what, compute, want in [
            ("1/0", lambda: R(1.0) / R(0.0), {m.DIVISION_BY_ZERO}),
            ("-1/-0", lambda: R(-1.0) / R(-0.0), {m.DIVISION_BY_ZERO}),
            ("0/0", lambda: R(0.0) / R(0.0), {m.INVALID}),
            ("inf/0", lambda: R(inf) / R(0.0), set()),
            ("inf/inf", lambda: R(inf) / R(inf), {m.INVALID}),
            ("1e300/1e-300", lambda: R(1e300) / R(1e-300), {m.OVERFLOW}),
            ("1e308*10", lambda: R(1e308) * 10, {m.OVERFLOW}),
            ("1e308+1e308", lambda: R(1e308) + R(1e308), {m.OVERFLOW}),
            ("inf-inf", lambda: R(inf) - R(inf), {m.INVALID}),
            ("0*inf", lambda: 0.0 * R(inf), {m.INVALID}),
            ("inf*2", lambda: R(inf) * 2, set()),
            ("nan+1", lambda: R(float("nan")) + 1, set()),
            ("sqrt(-1)", lambda: m.sqrt(R(-1.0)), {m.INVALID}),
            ("sqrt(-0)", lambda: m.sqrt(R(-0.0)), set()),
            ("asin(1+eps)", lambda: m.asin(R(1.0000000000000002)), {m.INVALID}),
            ("acos(-1)", lambda: m.acos(R(-1.0)), set()),
            ("sin(inf)", lambda: m.sin(R(inf)), {m.INVALID}),
            ("1e-200*1e-200", lambda: R(1e-200) * R(1e-200), set()),
            ("int32(2^31)", lambda: m.truncate_to_int32(R(2.0 ** 31)),
             {m.INVALID}),
            ("int32(-2^31)", lambda: m.truncate_to_int32(R(-2.0 ** 31)), set())]:
        m.FLAGS.clear()
        compute()
        if m.FLAGS != want:
            bad += 1
            print("flags of %s: %r, want %r" % (what, m.FLAGS, want))
    m.FLAGS.clear()
    _ = (R(1.0) / R(0.0)) * R(1e308) - R(inf)
    try:
        m.check_step("the step")
        bad += 1
        print("a step with raised flags passed")
    except m.FloatTrap as exc:
        if str(exc) != "floating-point error: invalid operation in the step":
            bad += 1
            print("step message %r" % str(exc))
    if m.FLAGS:
        bad += 1
        print("flags left after a check", m.FLAGS)
    m.check_step("a clean step")
    print("unit checks: %s" % ("all passed" if not bad else "%d failed" % bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())

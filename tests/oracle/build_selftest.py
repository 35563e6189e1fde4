#!/usr/bin/env python3
"""Write the self-test cases of the reference model.

    build_selftest.py [DEST]      (default ../golden, one folder per group)

Each case gets files/ and stdin; run make_expected.py on them afterwards.
Synthetic line lists are computed here from a known cell by Bragg's law,
1/d^2 = h G* h with G* the inverse of the direct metric tensor, and then
given small fixed offsets so that the fits have residuals.
"""
import math
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEST = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "golden")


def group_of(name):
    """The golden group a case belongs to, by what it exercises."""
    if name.startswith("err_"):
        return "failures"
    if name.startswith("sys"):
        return "crystal_systems"
    if name.startswith("si_code"):
        return "correction_codes"
    if name.startswith(("name", "menu", "report_exact", "overwrite")):
        return "dialogue"
    if name in ("overflowing_fields", "wide_fields", "title_short_latin1"):
        return "report_layout"
    return "reader"

CU = 1.5405929
SI = [((1, 1, 1), 28.441), ((2, 2, 0), 47.300), ((3, 1, 1), 56.120),
      ((4, 0, 0), 69.126), ((3, 3, 1), 76.372), ((4, 2, 2), 88.025),
      ((5, 1, 1), 94.947), ((4, 4, 0), 106.701), ((5, 3, 1), 114.084),
      ((6, 2, 0), 127.534), ((5, 3, 3), 136.880)]
QUARTZ = [((1, 0, 0), 20.860), ((1, 0, 1), 26.640), ((1, 1, 0), 36.544),
          ((1, 0, 2), 39.465), ((1, 1, 1), 40.301), ((2, 0, 0), 42.450),
          ((1, 1, 2), 50.138), ((2, 1, 1), 59.961), ((2, 1, 2), 67.744),
          ((2, 0, 3), 68.142)]
INDIUM = [((1, 0, 1), 32.965), ((0, 0, 2), 36.328), ((1, 1, 0), 39.170),
          ((1, 1, 2), 54.477), ((2, 0, 0), 56.592), ((1, 0, 3), 63.204),
          ((2, 1, 1), 67.034), ((0, 0, 4), 77.044)]
CORUNDUM = [((0, 1, 2), 25.579), ((1, 0, 4), 35.154), ((1, 1, 0), 37.776),
            ((1, 1, 3), 43.357), ((0, 2, 4), 52.549), ((1, 1, 6), 57.496),
            ((0, 1, 8), 61.300), ((2, 1, 4), 66.522), ((3, 0, 0), 68.215),
            ((1, 0, 10), 76.868), ((1, 1, 9), 77.229), ((0, 2, 10), 89.000)]
OFFSETS = [0.002, -0.001, 0.0015, -0.002, 0.0005, 0.001, -0.0015, 0.0,
           0.0025, -0.0005, 0.001, -0.002, 0.0015, -0.001, 0.0005, 0.002,
           -0.0025, 0.001, 0.0, -0.0015]


def inv3(g):
    (a, b, c), (d, e, f), (g_, h, i) = g
    det = a * (e * i - f * h) - b * (d * i - f * g_) + c * (d * h - e * g_)
    return [[(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det],
            [(f * g_ - d * i) / det, (a * i - c * g_) / det, (c * d - a * f) / det],
            [(d * h - e * g_) / det, (b * g_ - a * h) / det, (a * e - b * d) / det]]


def two_theta(cell, hkl, lam):
    a, b, c, al, be, ga = cell
    ca, cb, cg = (math.cos(math.radians(x)) for x in (al, be, ga))
    g = [[a * a, a * b * cg, a * c * cb], [a * b * cg, b * b, b * c * ca],
         [a * c * cb, b * c * ca, c * c]]
    gs = inv3(g)
    q = sum(hkl[i] * gs[i][j] * hkl[j] for i in range(3) for j in range(3))
    s = lam * math.sqrt(q) / 2
    return 2 * math.degrees(math.asin(s))


def synth(cell, hkls, lam, zero=0.0, ssd=0.0, radius=173.0, jitter=True):
    out = []
    for n, hkl in enumerate(hkls):
        tt = two_theta(cell, hkl, lam)
        th = math.radians(tt / 2)
        # an instrument that reads 2-theta too high by `zero` and shows a
        # displacement shift of -(360/pi)(ssd/R) cos(theta)
        tt = tt + zero - math.degrees(2 * ssd / radius * math.cos(th))
        if jitter:
            tt += OFFSETS[n % len(OFFSETS)]
        out.append((hkl, round(tt, 3)))
    return out


def trv(title, lam, radius, system, trial, lines, weights=None):
    text = [title, "%s %s" % (lam, radius), str(system),
            " ".join(str(v) for v in trial)]
    for n, (hkl, tt) in enumerate(lines):
        w = 1.0 if weights is None else weights[n]
        text.append("%d %d %d %.3f %s" % (hkl[0], hkl[1], hkl[2], tt, w))
    return ("\n".join(text) + "\n").encode("latin-1")


CASES = {}


def case(name, stdin, files):
    CASES[name] = (stdin, files)


def si_file(title="Silicon NIST SRM 640e, certificate 2-theta, Cu Ka1",
            lines=SI, trial=(5.43, 5.43, 5.43, 90, 90, 90)):
    return trv(title, CU, 173.0, 7, trial, lines)


# ---- silicon and the five correction codes ----
case("si_code2", b"\n\n2\n", {"TORVA.TRV": si_file()})
case("si_code1", b"\n\n1\n0.02 0.1 5.0\n", {"TORVA.TRV": si_file()})
si_hkls = [h for h, _ in SI]
si_zero = synth((5.431179, 5.431179, 5.431179, 90, 90, 90), si_hkls, CU,
                zero=0.045)
si_ssd = synth((5.431179, 5.431179, 5.431179, 90, 90, 90), si_hkls, CU,
               ssd=0.12)
si_both = synth((5.431179, 5.431179, 5.431179, 90, 90, 90), si_hkls, CU,
                zero=-0.03, ssd=0.08)
case("si_code3", b"\n\n3\n", {"TORVA.TRV": si_file("Si with zero error", si_zero)})
case("si_code4", b"\n\n4\n", {"TORVA.TRV": si_file("Si with displacement", si_ssd)})
case("si_code5", b"\n\n5\n", {"TORVA.TRV": si_file("Si zero and SSD", si_both)})
case("si_code1_zero_only", b"\n\n1\n0.05,0,0\n",
     {"TORVA.TRV": si_file("Si zero-only correction", si_zero)})
case("si_code1_negmu_slash", b"\n\n1\n0.02/\n",
     {"TORVA.TRV": si_file()})
case("si_code1_mu_negative", b"\n\n1\n0 0.05 -1.0\n",
     {"TORVA.TRV": si_file()})

# ---- one case per crystal system ----
tri_cell = (5.1, 6.2, 7.3, 85.0, 95.0, 100.0)
tri_hkl = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (1, -1, 0), (0, 1, 1),
           (0, 1, -1), (1, 0, 1), (-1, 0, 1), (1, 1, 1), (1, -1, 1), (-1, 1, 1),
           (1, 1, -1), (2, 0, 0), (0, 2, 0), (0, 0, 2), (2, 1, 0), (1, 2, 1),
           (2, -1, 1), (1, 2, 3)]
case("sys1_triclinic", b"TRI\nTRI\n2\n",
     {"TRI.TRV": trv("Synthetic triclinic 5.1 6.2 7.3 85 95 100", CU, 173.0, 1,
                     (5.08, 6.21, 7.32, 85.2, 94.9, 100.1),
                     synth(tri_cell, tri_hkl, CU))})
mono_cell = (5.5, 7.0, 8.2, 90.0, 105.0, 90.0)
mono_hkl = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (0, 1, 1), (1, 0, 1),
            (-1, 0, 1), (1, 1, 1), (-1, 1, 1), (2, 0, 0), (0, 2, 0), (0, 0, 2),
            (2, 1, -1), (1, 2, 2), (-2, 0, 2), (3, 1, 0)]
case("sys2_monoclinic", b"MONO\nMONO\n2\n",
     {"MONO.TRV": trv("Synthetic monoclinic, b unique, beta 105", CU, 173.0, 2,
                      (5.48, 7.02, 8.19, 90, 104.8, 90),
                      synth(mono_cell, mono_hkl, CU))})
ortho_cell = (4.9, 5.8, 7.1, 90.0, 90.0, 90.0)
ortho_hkl = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (0, 1, 1), (1, 0, 1),
             (1, 1, 1), (2, 0, 0), (0, 2, 0), (0, 0, 2), (2, 1, 1), (1, 2, 2),
             (3, 1, 0)]
case("sys3_orthorhombic", b"\n\n2\n",
     {"TORVA.TRV": trv("Synthetic orthorhombic", CU, 173.0, 3,
                       (4.9, 5.8, 7.1, 90, 90, 90),
                       synth(ortho_cell, ortho_hkl, CU))})
case("sys4_hexagonal_quartz", b"\n\n2\n",
     {"TORVA.TRV": trv("alpha-quartz JCPDS 46-1045, hexagonal axes", 1.540598,
                       173.0, 4, (4.91, 4.91, 5.40, 90, 90, 120), QUARTZ)})
rh_cell = (5.0, 5.0, 5.0, 75.0, 75.0, 75.0)
rh_hkl = [(1, 0, 0), (1, 1, 0), (1, -1, 0), (1, 1, 1), (2, 0, 0), (2, 1, 0),
          (2, 1, 1), (2, -1, 0), (2, 2, 1), (3, 1, 0), (2, -1, -1), (3, 2, 1)]
case("sys5_rhombohedral", b"\n\n2\n",
     {"TORVA.TRV": trv("Synthetic rhombohedral a 5.0 alpha 75", CU, 173.0, 5,
                       (5.02, 5.02, 5.02, 75.3, 75.3, 75.3),
                       synth(rh_cell, rh_hkl, CU))})
case("sys6_tetragonal_indium", b"\n\n2\n",
     {"TORVA.TRV": trv("Indium JCPDS 5-0642", 1.540598, 173.0, 6,
                       (3.25, 3.25, 4.95, 90, 90, 90), INDIUM)})
case("sys7_cubic_si", b"\n\n2\n", {"TORVA.TRV": si_file()})
case("sys8_reference_code3", b"\n\n3\n",
     {"TORVA.TRV": trv("Reference Si cell held fixed, zero refined", CU, 173.0,
                       8, (5.431179, 5.431179, 5.431179, 90, 90, 90), si_zero)})
case("sys8_reference_code5", b"\n\n5\n",
     {"TORVA.TRV": trv("Reference Si cell, zero and SSD", CU, 173.0,
                       8, (5.431179, 5.431179, 5.431179, 90, 90, 90), si_both)})
case("sys8_single_line", b"\n\n2\n",
     {"TORVA.TRV": trv("One line on a fixed cell", CU, 173.0, 8,
                       (5.431179, 5.431179, 5.431179, 90, 90, 90), SI[:1])})
case("sys4_corundum_code5", b"\n\n5\n",
     {"TORVA.TRV": trv("Corundum JCPDS 46-1212", 1.540598, 173.0, 4,
                       (4.76, 4.76, 12.99, 90, 90, 120), CORUNDUM)})
case("sys6_trial_a_ne_b", b"\n\n3\n",
     {"TORVA.TRV": trv("Indium, trial a differs from b", 1.540598, 173.0, 6,
                       (3.25, 3.26, 4.95, 90, 90, 90), INDIUM)})
case("sys2_code4", b"MONO\nMONO\n4\n",
     {"MONO.TRV": trv("Monoclinic SSD refined", CU, 185.0, 2,
                      (5.48, 7.02, 8.19, 90, 104.8, 90),
                      synth(mono_cell, mono_hkl, CU, ssd=0.1, radius=185.0))})
case("sys1_code5", b"TRI\nTRI\n5\n",
     {"TRI.TRV": trv("Triclinic zero + SSD", CU, 173.0, 1,
                     (5.08, 6.21, 7.32, 85.2, 94.9, 100.1),
                     synth(tri_cell, tri_hkl, CU, zero=0.02, ssd=0.05))})

# ---- dialogue and file naming ----
case("menu_repeats", b"\n\n7\n0\n/\n\n   \n3 9 9\n", {"TORVA.TRV": si_file()})
case("names_blanks_and_case", b" silicon\n  Res\n2\n",
     {"SILICON.trv": si_file()})
case("names_long_answer", b"VERYLONGNAME\nANOTHERLONGONE\n2\n",
     {"VERYLONG.TRV": si_file()})
case("names_crlf_answers", b"si\r\nsi\r\n2\r\n", {"si.TRV": si_file()})
case("name_with_extension", b"ABC.TRV\n", {"ABC.TRV": si_file()})
case("name_ambiguous_case", b"abc\n",
     {"ABC.TRV": si_file(), "Abc.trv": si_file()})
case("overwrite_longer_report", b"\n\n2\n",
     {"TORVA.TRV": si_file(), "TORVA.OUT": b"old report\r\n" * 400})

# ---- free-format reading of the input file ----
ff = (b"A title line that is longer than eighty characters, so that the end "
      b"of it is cut off here >>>>\r\n"
      b"1.5405929, 173.0, 3\r\n"
      b"  7   extra numbers ignored\r\n"
      b"5.43 2*5.43\r\n"
      b"\r\n"
      b"90 , 90,90\r\n"
      b"1,1,1, 28.441,1.0\r\n"
      b"\t2\t2\t0\t47.300\t1.0\r\n"
      b"   \r\n"
      b"3 1 1 56.120\r\n"
      b"1.0\r\n"
      b"4 0 0 69.126 /\r\n"
      b"3 3 1 76.372 2.0 99 99\r\n"
      b"4 2 2 88.025D0 1.0\r\n"
      b"5 1 1 0.94947+2 1\r\n"
      b"4 4 0 1.06701E2 1.0\r\n"
      b"5 3 1 114.084 ,,\r\n"
      b"6 2 0 127.534 1.0\r\n"
      b"5 3 3 136.880 1.0\r\n"
      b"\r\n"
      b"1 1 1\x1a")
case("freeformat_crlf", b"\n\n2\n", {"TORVA.TRV": ff})
case("freeformat_no_final_lf", b"\n\n2\n", {"TORVA.TRV": si_file()[:-1]})
case("file_ends_after_header", b"\n\n2\n",
     {"TORVA.TRV": trv("No lines", CU, 173.0, 7, (5.43,) * 3 + (90,) * 3, [])})
case("title_short_latin1", b"\n\n2\n",
     {"TORVA.TRV": si_file("Si \xe9chantillon")})
case("weights_0_and_2", b"\n\n2\n",
     {"TORVA.TRV": trv("Weights", CU, 173.0, 7, (5.43,) * 3 + (90,) * 3, SI,
                       [1, 1, 0, 1, 2, 1, 1, 0.5, 1, 1, 1])})
case("wide_fields", b"\n\n2\n",
     {"TORVA.TRV": trv("Cell lengths from 10 to 100 touch their labels", CU,
                       173.0, 7, (12.3, 12.3, 12.3, 90, 90, 90),
                       synth((12.3456, 12.3456, 12.3456, 90, 90, 90),
                             [(1, 0, 0), (1, 1, 0), (1, 1, 1), (2, 0, 0),
                              (2, 1, 0), (9, 9, 9)], CU))})
big = (150.0, 150.0, 150.0, 90, 90, 90)
case("overflowing_fields", b"\n\n2\n",
     {"TORVA.TRV": trv("Fields too wide for their columns", 0.1, 173.0, 7,
                       (150.2, 150.2, 150.2, 90, 90, 90),
                       synth(big, [(1, 0, 0), (-100, 0, 0), (500, 0, 0),
                                   (1000, 0, 0)], 0.1)
                       + [((2000, 0, 0), round(two_theta(big, (1800, 0, 0), 0.1), 3)),
                          ((1800, 0, 0), round(two_theta(big, (2000, 0, 0), 0.1), 3))])})

# ---- failures ----
case("err_no_file", b"NOSUCH\n", {})
case("err_empty_file", b"\n", {"TORVA.TRV": b""})
case("err_only_eof_mark", b"\n", {"TORVA.TRV": b"\x1a\x00"})
case("err_title_only_keeps_report", b"\n\n2\n",
     {"TORVA.TRV": b"Only a title\n", "TORVA.OUT": b"previous report\r\n"})
case("err_title_only_new_report", b"\n\n2\n", {"TORVA.TRV": b"Only a title\n"})
case("err_bad_header", b"\n\n2\n",
     {"TORVA.TRV": b"Bad header\n1.54x 173\n7\n5 5 5 90 90 90\n"})
case("err_bad_reflection", b"\n\n2\n",
     {"TORVA.TRV": si_file() + b"1 1 1.0 28.4 1\n"})
case("err_system_9", b"\n\n2\n",
     {"TORVA.TRV": trv("System 9", CU, 173.0, 9, (5.43,) * 3 + (90,) * 3, SI)})
case("err_over_100_lines", b"\n\n2\n",
     {"TORVA.TRV": trv("101 lines", CU, 173.0, 7, (5.43,) * 3 + (90,) * 3,
                       (SI * 10)[:101])})
case("ok_exactly_100_lines", b"\n\n2\n",
     {"TORVA.TRV": trv("100 lines", CU, 173.0, 7, (5.43,) * 3 + (90,) * 3,
                       (SI * 10)[:100]) + b"1 1 1\n"})
case("err_zero_2theta", b"\n\n2\n",
     {"TORVA.TRV": si_file() + b"1 1 1 /\n"})
case("err_no_degrees_of_freedom", b"\n\n2\n",
     {"TORVA.TRV": trv("One cubic line", CU, 173.0, 7, (5.43,) * 3 + (90,) * 3,
                       SI[:1])})
case("err_singular_tetragonal", b"\n\n2\n",
     {"TORVA.TRV": trv("All l = 0", 1.540598, 173.0, 6,
                       (3.25, 3.25, 4.95, 90, 90, 90),
                       [((1, 1, 0), 39.170), ((2, 0, 0), 56.592),
                        ((2, 1, 0), 63.9), ((2, 2, 0), 81.0)])})
case("err_math_trial_angles", b"\n\n2\n",
     {"TORVA.TRV": trv("Angles that cannot close", CU, 173.0, 1,
                       (5, 6, 7, 10, 10, 170), synth(tri_cell, tri_hkl, CU))})
case("err_math_radius_zero_code1", b"\n\n1\n0 0 0\n",
     {"TORVA.TRV": trv("R = 0", CU, 0.0, 7, (5.43,) * 3 + (90,) * 3, SI)})
case("err_math_asin_residual", b"\n\n2\n",
     {"TORVA.TRV": trv("Back-reflection line beyond reach", CU, 173.0, 7,
                       (5.43,) * 3 + (90,) * 3,
                       [((1, 1, 1), 28.50), ((2, 2, 0), 47.40),
                        ((3, 1, 1), 56.25), ((8, 8, 8), 179.99)])})
case("err_console_eof_at_name", b"", {"TORVA.TRV": si_file()})
case("err_console_eof_at_code", b"\n\n", {"TORVA.TRV": si_file()})
case("err_console_eof_after_bad_code", b"\n\n9\n", {"TORVA.TRV": si_file()})
case("err_bad_code_answer", b"\n\n2.0\n", {"TORVA.TRV": si_file()})
case("err_bad_constants", b"\n\n1\n0.02 abc 5\n", {"TORVA.TRV": si_file()})
case("err_report_is_directory", b"\n\n2\n", {"TORVA.TRV": si_file(),
                                            "TORVA.OUT/keep": b""})
case("err_index_overflow", b"\n\n2\n",
     {"TORVA.TRV": si_file() + b"50000 0 0 30.0 1.0\n"})
case("err_real_overflow", b"\n\n2\n",
     {"TORVA.TRV": si_file() + b"1 1 1 28.441 1e999\n"})
case("err_math_overflow_weight", b"\n\n2\n",
     {"TORVA.TRV": trv("Weight too large", CU, 173.0, 7,
                       (5.43,) * 3 + (90,) * 3, SI,
                       [1e200] + [1.0] * 10)})
case("report_exact_name_only", b"\n\n2\n",
     {"TORVA.TRV": si_file(), "torva.out": b"lower-case report stays\r\n"})
case("err_header_eof", b"\n\n2\n",
     {"TORVA.TRV": b"Title\n1.54 173\n7\n5.43 5.43 5.43\n"})

# ---- failures: each floating-point kind, the singular equations, the reader
# ---- and the dialogue, as the messages name them ----
case("err_math_wavelength_zero_model", b"\n\n2\n",
     {"TORVA.TRV": trv("Wavelength 0", 0.0, 173.0, 7, (5.43,) * 3 + (90,) * 3,
                       SI)})
case("err_math_trial_length_zero", b"\n\n2\n",
     {"TORVA.TRV": trv("Trial a = 0", CU, 173.0, 3, (0, 5.8, 7.1, 90, 90, 90),
                       synth(ortho_cell, ortho_hkl, CU))})
case("err_math_trial_volume_overflow_model", b"\n\n2\n",
     {"TORVA.TRV": trv("Trial a = 1e300, b = 1e10", CU, 173.0, 3,
                       ("1e300", "1e10", 7.1, 90, 90, 90),
                       synth(ortho_cell, ortho_hkl, CU))})
case("err_math_radius_zero_ssd_code1_model", b"\n\n1\n0 0.05 0\n",
     {"TORVA.TRV": trv("R = 0 with an SSD", CU, 0.0, 7,
                       (5.43,) * 3 + (90,) * 3, SI)})
case("err_math_wrong_system_refined_cell", b"\n\n4\n",
     {"TORVA.TRV": trv("Quartz lines read as rhombohedral", CU, 173.0, 5,
                       (4.913, 4.913, 5.405, 90, 90, 120), QUARTZ)})
case("err_math_negative_2theta_code5", b"\n\n5\n",
     {"TORVA.TRV": trv("A 2-theta typed with a minus sign", CU, 173.0, 7,
                       (5.43,) * 3 + (90,) * 3,
                       SI[:7] + [((4, 4, 0), -6.859)] + SI[8:])})
# A known zero error of 7e153 degrees: every Delta 2-theta is about -7e153,
# its square about 4.9e307, and the sum of the squares overflows at the
# fourth row of the table.
case("err_math_table_row_overflow", b"\n\n1\n7e153 0 0\n", {"TORVA.TRV": si_file()})
# Weights so large that the cofactors of the normal matrix, products of
# eight of its sums, are made from infinities: an invalid operation in the
# inversion (1e80 on every line, a zero error refined), and an overflow
# (weights from 1 to 3e114 on the reference cell, code 5).
case("err_math_inversion_invalid", b"\n\n3\n",
     {"TORVA.TRV": trv("Weights of 1e80", CU, 173.0, 7, (5.43,) * 3 + (90,) * 3,
                       SI, [1e80] * len(SI))})
case("err_math_inversion_overflow", b"\n\n5\n",
     {"TORVA.TRV": trv("Weights up to 3e114", CU, 173.0, 8, (5.43,) * 3 + (90,) * 3,
                       SI, [1.934e108, 1.0, 1.953e113, 1.802e114, 2.860e114, 1.971e106,
                            0.833e111, 1.0, 1.051e107, 2.099e109, 1.0])})
case("err_singular_weights_zero", b"\n\n2\n",
     {"TORVA.TRV": trv("Every weight 0", CU, 173.0, 7, (5.43,) * 3 + (90,) * 3,
                       SI, [0.0] * len(SI))})
case("err_singular_monoclinic_beta", b"\n\n2\n",
     {"TORVA.TRV": trv("No line with both h and l", CU, 173.0, 2,
                       (5.5, 7.0, 8.2, 90, 105, 90),
                       synth(mono_cell, [(1, 0, 0), (0, 1, 0), (0, 0, 1),
                                         (1, 1, 0), (0, 1, 1), (2, 0, 0),
                                         (0, 2, 1)], CU))})
case("err_singular_rhombohedral_alpha", b"\n\n2\n",
     {"TORVA.TRV": trv("Rhombohedral lines with kl + lh + hk = 0", CU, 173.0,
                       5, (5.0, 5.0, 5.0, 75, 75, 75),
                       synth(rh_cell, [(1, 0, 0), (0, 1, 0), (0, 0, 2),
                                       (2, 0, 0)], CU))})
case("err_singular_dependent_lines", b"\n\n2\n",
     {"TORVA.TRV": trv("h = k on every line", CU, 173.0, 3,
                       (4.9, 5.8, 7.1, 90, 90, 90),
                       [((1, 1, 0), 23.0), ((2, 2, 0), 47.0), ((0, 0, 1), 12.5),
                        ((1, 1, 1), 26.0), ((3, 3, 0), 73.0)])})
case("err_bad_repeat_count", b"\n\n2\n",
     {"TORVA.TRV": si_file() + b"1 1 1 0*28.4 1\n"})
case("err_bad_control_byte", b"\n\n2\n",
     {"TORVA.TRV": b"Control byte\n1.54\x01 173\n7\n5.43 5.43 5.43 90 90 90\n"})
case("err_bad_long_token", b"\n\n2\n",
     {"TORVA.TRV": b"Long token\n1.54 173\n7\n5.43 5.43 "
                   + b"5.4300000000000000000000000000000000000000000x"
                   + b" 90 90 90\n"})
case("err_integer_out_of_range", b"\n\n2\n",
     {"TORVA.TRV": b"Big code\n1.54 173\n2147483648\n5 5 5 90 90 90\n"})
case("err_header_eof_at_system", b"\n\n2\n",
     {"TORVA.TRV": b"Title\n1.54 173\n"})
case("err_input_is_directory", b"\n", {"TORVA.TRV/keep": b""})
case("err_console_eof_at_report_name", b"\n", {"TORVA.TRV": si_file()})
case("err_console_eof_at_constants", b"\n\n1\n", {"TORVA.TRV": si_file()})
case("err_report_folder_missing", b"\nnodir/r\n2\n", {"TORVA.TRV": si_file()})


def main():
    os.makedirs(DEST, exist_ok=True)
    for name, (stdin, files) in CASES.items():
        d = os.path.join(DEST, group_of(name), name)
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(os.path.join(d, "files"))
        with open(os.path.join(d, "stdin"), "wb") as f:
            f.write(stdin)
        for rel, data in files.items():
            p = os.path.join(d, "files", rel)
            os.makedirs(os.path.dirname(p), exist_ok=True)
            with open(p, "wb") as f:
                f.write(data)
    print("%d cases written to %s" % (len(CASES), DEST))


if __name__ == "__main__":
    main()

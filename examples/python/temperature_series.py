#!/usr/bin/env python3
"""A temperature series of alpha-quartz, from peak lists to cells, with the
cohencell module.

Eight simulated peak lists of quartz, -50 to +125 C, each the CSV a
profile-fitting program writes (two_theta, two_theta_esd, intensity) for the
lines a diffractometer would resolve, with the errors a real heating stage
gives: random 2-theta errors of the size of each peak's esd, a zero error,
and a specimen displacement that grows as the holder expands. Each list is
assigned h k l by cohencell.assign from one rough trial cell (the one the
README gives cohencell-assign for quartz, about 0.5 per cent off), and the .TRV it
writes is refined with code "auto" (the engine chooses the instrumental
correction by its F-tests); the cells go to a CSV file and a plot of a, c
and V against temperature with their esds and the published curves the
lists were made from.

    python3 examples/python/temperature_series.py [--out DIR]

DIR (default examples/python/quartz-series) receives the peak lists, the
.TRV files, the reports, quartz-series.csv and quartz-series.png. The
cohencell module must be importable: installed (pip install ./python), or
from the build tree with PYTHONPATH=build/python.

The cell. At 25 C, a = 4.91344 A and c = 5.40524 A (PDF 46-1045, the card of
examples/QUARTZ.TRV). Its thermal expansion, referred to 25 C, from the
critical analysis of the measurements of alpha-quartz between -50 and
+150 C by J. A. Kosinski, J. G. Gualtieri and A. Ballato, "Thermoelasticity
in quartz", ESA SP-340 (1992), p. 397:
    (a - a25) / a25 = 13.65e-6 dT + 11.02e-9 dT^2    (alpha_11)
    (c - c25) / c25 =  7.50e-6 dT +  8.00e-9 dT^2    (alpha_33)
with dT = T - 25 C. Their third-order terms (about 2e-11 per K^3) move a
and c by less than 1e-4 A over this range, below the esds, and are left
out.

The peaks. The engine's line generator lists every h k l of the cell up to
2-theta = 150 degrees (Cu K-alpha1), some 60 lines; 0 0 l with l not a
multiple of 3 is absent in P3(1)21 and P3(2)21 (International Tables A, the
3(1) screw axis) and is dropped, and so is any line within 0.08 degrees of
another, which a laboratory diffractometer would not resolve. Each peak's
intensity is a stand-in for the pattern's, its multiplicity times the
Lorentz-polarisation factor (1 + cos^2 2theta) / (sin^2 theta cos theta),
scaled to 100 for the strongest: quartz's structure factors are left out,
for nothing here depends on them but the esds. A fitted position's esd
goes as the inverse square root of the counts in the peak, so each esd is
    0.002 degrees * sqrt(100 / intensity), at most 0.010 degrees,
and the observed 2-theta is the Bragg angle plus
    a zero error of -0.012 degrees,
    the specimen displacement s: -(2 s cos(theta) / R) radians, R = 173 mm,
        s = 0.040 mm + 0.0004 mm/K (T - 25 C),
    a random error drawn from a normal law of that esd (a fixed seed),
rounded to 0.001 degrees as a peak list gives it.

What the module makes of it: cohencell.assign reads the esds and weights
each line of the .TRV by sigma0 / sigma, so the refined cell's esds are
those of the peaks' own errors; now and then it leaves out a line as an
outlier of that weighted fit, and says so. Code "auto" finds that the
instrumental terms improve every fit beyond doubt and refines both
(code 5) for every list: either each is needed beside the other, or the
data cannot tell them apart without raising the esds of the cell several-
fold; the reason printed says which. The refined cells lie within three
esds of the published curves (.ci/stages/55-python.sh checks it); over 150
noise draws of these lists (seeds 0 to 149, the eight temperatures in
turn), (refined - true) / esd had a standard deviation of 0.67 for a and
0.87 for c, and was at most 3.0.
"""

import argparse
import csv
import math
import pathlib
import sys

import numpy as np

import cohencell

WAVELENGTH = 1.5405929  # Cu K-alpha1, A
RADIUS = 173.0  # mm
A25, C25 = 4.91344, 5.40524  # A, at 25 C
TEMPERATURES = [-50, -25, 0, 25, 50, 75, 100, 125]  # C
ZERO_ERROR = -0.012  # degrees of 2-theta
SIGMA_STRONGEST = 0.002  # degrees: the esd of a peak of intensity 100
SIGMA_LARGEST = 0.010  # degrees: the esd of the weakest peaks
MAX_TWO_THETA = 150.0  # degrees
RESOLUTION = 0.08  # degrees: closer lines are not resolved
# The trial cell of every list, as the README gives it to cohencell-assign for quartz.
TRIAL_CELL = (4.94, 4.94, 5.38, 90, 90, 120)  # A, degrees
SPACE_GROUP = "P 31 2 1"  # alpha-quartz; P 32 2 1 has the same absences


def published_cell(t):
    """a and c (A) of alpha-quartz at t (C), from the expansion above."""
    dt = t - 25.0
    return A25 * (1 + 13.65e-6 * dt + 11.02e-9 * dt * dt), C25 * (1 + 7.50e-6 * dt + 8.00e-9 * dt * dt)


def hexagonal_volume(a, c):
    return math.sqrt(3.0) / 2.0 * a * a * c


def displacement(t):
    """The specimen displacement (mm) of the heating stage at t (C)."""
    return 0.040 + 0.0004 * (t - 25.0)


def resolved_lines(a, c):
    """(h, k, l, 2-theta, multiplicity) of the lines a diffractometer resolves."""
    lines = cohencell.generate_lines((a, a, c, 90, 90, 120), WAVELENGTH, MAX_TWO_THETA)
    kept = []
    for h, k, l, two_theta, multiplicity in zip(lines["h"], lines["k"], lines["l"], lines["two_theta"],
                                                lines["multiplicity"]):
        if h == 0 and k == 0 and l % 3 != 0:
            continue
        kept.append((int(h), int(k), int(l), float(two_theta), int(multiplicity)))
    two_theta = [x[3] for x in kept]
    return [x for i, x in enumerate(kept)
            if all(abs(x[3] - y) >= RESOLUTION for j, y in enumerate(two_theta) if j != i)]


def lorentz_polarisation(two_theta):
    theta = math.radians(two_theta / 2)
    return (1 + math.cos(2 * theta) ** 2) / (math.sin(theta) ** 2 * math.cos(theta))


def simulated_peaks(t, random):
    """The peak list at t (C): the CSV text of a profile fit."""
    a, c = published_cell(t)
    s = displacement(t)
    lines = resolved_lines(a, c)
    strength = [m * lorentz_polarisation(bragg) for _, _, _, bragg, m in lines]
    rows = ["two_theta,two_theta_esd,intensity"]
    for (_, _, _, bragg, _), raw in zip(lines, strength):
        intensity = 100.0 * raw / max(strength)
        esd = min(SIGMA_LARGEST, SIGMA_STRONGEST * math.sqrt(100.0 / intensity))
        theta = math.radians(bragg / 2)
        shift = ZERO_ERROR - math.degrees(2 * s * math.cos(theta) / RADIUS)
        observed = bragg + shift + random.normal(0.0, esd)
        rows.append(f"{observed:.3f},{esd:.4f},{intensity:.1f}")
    return "\n".join(rows) + "\n"


def main():
    parser = argparse.ArgumentParser(description="A temperature series of alpha-quartz from peak lists to cells "
                                                 "with cohencell.")
    parser.add_argument("--out", default=pathlib.Path(__file__).resolve().parent / "quartz-series",
                        help="folder for the files (default: quartz-series beside this script)")
    args = parser.parse_args()
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    random = np.random.default_rng(20240611)

    rows = []
    for t in TEMPERATURES:
        stem = f"QZ{t:+04d}C"
        peaks = out / f"{stem}.csv"
        peaks.write_text(simulated_peaks(t, random), encoding="ascii")
        title = f"alpha-quartz at {t:+d} C, simulated (Cu Ka1, zero -0.012, SSD {displacement(t):.3f} mm)"
        assignment = cohencell.assign(str(peaks), wavelength=WAVELENGTH, system=4, cell=TRIAL_CELL,
                                      space_group=SPACE_GROUP, radius=RADIUS, title=title)
        for kind, messages in (("warning", assignment.warnings), ("note", assignment.notes)):
            for message in messages:
                print(f"{kind}: {message}", file=sys.stderr)
        trv = out / f"{stem}.TRV"
        assignment.write_trv(trv)
        problem = assignment.problem
        problem.source = trv.name  # in messages and in the JSON and CIF, the file written
        result = cohencell.refine(problem, code="auto")
        trv.with_suffix(".OUT").write_bytes(result.report())
        for warning in result.warnings:
            print(f"warning: {warning}", file=sys.stderr)
        cell = result.cell
        written = int(assignment.peaks.written.sum())
        rows.append([t, cell.a.value, cell.a.esd, cell.c.value, cell.c.esd, cell.volume.value, cell.volume.esd,
                     result.correction.code, written, len(assignment.peaks)])
        print(f"{t:+4d} C  a = {cell.a}  c = {cell.c}  V = {cell.volume}  {written} of {len(assignment.peaks)} "
              f"peaks, code {result.correction.code}: {result.correction.reason}")

    table = out / "quartz-series.csv"
    with open(table, "w", newline="", encoding="ascii") as f:
        writer = csv.writer(f)
        writer.writerow(["T_C", "a_A", "a_esd_A", "c_A", "c_esd_A", "V_A3", "V_esd_A3", "code", "peaks_written",
                         "peaks"])
        writer.writerows([[repr(x) if isinstance(x, float) else x for x in row] for row in rows])
    plot(rows, out / "quartz-series.png")
    print(f"wrote {table} and {out / 'quartz-series.png'}")


def plot(rows, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    t = np.array([r[0] for r in rows], dtype=float)
    curve_t = np.linspace(t.min() - 5, t.max() + 5, 200)
    published = np.array([published_cell(x) for x in curve_t])
    curves = [published[:, 0], published[:, 1], hexagonal_volume(published[:, 0], published[:, 1])]
    labels = ["a (Å)", "c (Å)", "V (Å³)"]
    fig, axes = plt.subplots(3, 1, sharex=True, figsize=(6, 8))
    for i, (axis, curve, label) in enumerate(zip(axes, curves, labels)):
        values = np.array([r[1 + 2 * i] for r in rows])
        esds = np.array([r[2 + 2 * i] for r in rows])
        axis.plot(curve_t, curve, color="0.6", label="published expansion")
        axis.errorbar(t, values, yerr=esds, fmt="o", markersize=4, capsize=3, color="C0", label="refined (code auto), ±1 esd")
        axis.set_ylabel(label)
    axes[0].legend(loc="upper left", fontsize="small")
    axes[-1].set_xlabel("T (°C)")
    axes[0].set_title("α-quartz: simulated peak lists assigned and refined by cohencell")
    fig.tight_layout()
    fig.savefig(path, dpi=120)


if __name__ == "__main__":
    main()

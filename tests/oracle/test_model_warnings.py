#!/usr/bin/env python3
"""Hand-worked checks of the model's warnings (model_warnings.py) and of the
reader's trace they are built from."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cohencell_model as m  # noqa: E402
import model_warnings as mw  # noqa: E402

FIELDS = [(m.INT, "h"), (m.INT, "k"), (m.INT, "l"), (m.REAL, "2-theta"),
          (m.REAL, "the weight")]
BAD = []


def check(what, got, want):
    if got != want:
        BAD.append(what)
        print("%s:\n  got  %r\n  want %r" % (what, got, want))


def traced(text):
    """The values and the trace of one reflection read from `text`."""
    src = m.LineSource(m.split_lines(text.encode("latin-1")), "T.TRV")
    trace = mw.Trace(5)
    values = m.free_read(src, FIELDS, [0, 0, 0, m.ZERO, m.ZERO], trace)
    return values, trace


def layout(text):
    """The layout warnings of a file holding only reflections."""
    src = m.LineSource(m.split_lines(text.encode("latin-1")), "T.TRV")
    found = mw.LayoutWarnings("T.TRV", m.parse_real)
    n = 0
    while True:
        trace = mw.Trace(5)
        try:
            values = m.free_read(src, FIELDS, [0, 0, 0, m.ZERO, m.ZERO],
                                 trace)
        except m.EndOfInput:
            found.cut_off(n + 1, trace)
            return found.warnings()
        n += 1
        found.complete(n, values, trace)


def trace_checks():
    _, t = traced("\n1 2 3\n 28.441 , 1 7 8\n")
    check("lines of a read across lines", t.lines, [2, 2, 2, 3, 3])
    check("first and last line", (t.first_line, t.last_line), (2, 3))
    check("unread rest", t.unread(), " 7 8")
    _, t = traced("1 2 3 4 /9 9")
    check("slash ends the read", (t.slash, t.lines[4]), (True, 0))
    _, t = traced(",2 3 4 5")
    check("an empty first value", (t.first_line, t.lines[0]), (1, 0))
    _, t = traced("2*1 3 4 5, 6")
    check("repeat count", (t.lines, t.unread()), ([1] * 5, ", 6"))


def layout_checks():
    check("one reflection on its line", layout("1 1 1 28.4 1\n"), [])
    check("a slash hides what follows", layout("1 1 1 28.4 / 7\n"), [])
    check("a slash after the five values does not",
          len(layout("1 1 1 28.4 1 / 7\n")), 1)
    check("text that is no number", layout("1 1 1 28.4 1 x\n"), [])
    check("numbers_in", mw.numbers_in(" 7,x 1e3\t/ 5 2/ -.5", m.parse_real),
          "7 1e3 5 -.5")
    check("decimal comma", layout("3 1 1 56,120 1.0\n"),
          ["T.TRV line 1: reflection 1 (3 1 1) is read with 2-theta 56 and "
           "weight 120 and leaves 1.0 unread; a comma separates values, so "
           "56,120 is read as 56 and 120: write 56.120 with a decimal point"])
    check("extra numbers", layout("1 1 1 28.4 1 9\n"),
          ["T.TRV line 1: reflection 1 (1 1 1) is read with 2-theta 28.4 and "
           "weight 1 and leaves 9 unread; only five values are read from a "
           "reflection line: give each reflection a line of its own"])
    check("values from two further lines", layout("1\n1 1\n28.4 1\n"),
          ["T.TRV line 1: reflection 1 has 1 of its 5 values on line 1 and "
           "takes its k (1) and l (1) from line 2 and its 2-theta (28.4) and "
           "weight (1) from line 3: if a value is missing on line 1, every "
           "reflection after it is read out of step; give each reflection "
           "its five values h k l 2-theta weight on a line of its own"])
    many = layout("1 1 1 28.4\n" * 14)      # 7 reflections of two lines
    check("five named, then a count", len(many), 6)
    check("the count", many[-1],
          "T.TRV: 2 more reflection(s) read across lines or with numbers "
          "left unread (the first 5 are named above)")
    check("cut off", layout("1 1 1 28.4 1\n2 2\n\n")[-1],
          "T.TRV line 2: the file ends inside reflection 2, which has 2 of "
          "its 5 values, so it is not read; give it h k l 2-theta weight")
    check("nothing after the last reflection", layout("1 1 1 28.4 1\n\n"), [])


def trial_checks():
    tw = mw.trial_cell_warnings
    check("a cubic cell that is one", tw("C.TRV", 4, 7, [5.43] * 3 + [90] * 3),
          [])
    check("triclinic has no constraint", tw("C.TRV", 4, 1, [1, 2, 3, 4, 5, 6]),
          [])
    got = tw("Q.TRV", 4, 4, [4.91, 4.91, 5.4, 90, 90, 100])
    check("hexagonal gamma 100: sin 120 / sin 100 = 0.8794", got,
          ["Q.TRV line 4: the trial gamma = 100 breaks the hexagonal "
           "constraint gamma = 120; gamma = 100 on hexagonal axes: the lines "
           "are fitted on axes at 120 degrees but the cell is built at 100, "
           "so a and b come out wrong by a factor 0.8794 (sin 120 / sin "
           "gamma), and the volume with them; give the trial gamma = 120 for "
           "a hexagonal cell"])
    got = tw("Q.TRV", 4, 4, [4.91, 4.91, 5.4, 90, 90, 60])
    check("hexagonal gamma 60: the same lengths, another angle", got,
          ["Q.TRV line 4: the trial gamma = 60 breaks the hexagonal "
           "constraint gamma = 120; gamma = 60 on hexagonal axes: the cell is "
           "built at 60, which has the same lengths and volume as the 120 "
           "degrees the lines are fitted on, but the report gives gamma = 60 "
           "for the axes at 120 degrees; give the trial gamma = 120 for a "
           "hexagonal cell"])
    got = tw("O.TRV", 4, 3, [4, 5, 6, 90, 91, 90])
    check("orthorhombic beta", got,
          ["O.TRV line 4: the trial beta = 91 breaks the orthorhombic "
           "constraint beta = 90; beta is not refined, so the refined cell "
           "keeps beta near the trial's 91 and the refined lengths and the "
           "volume are computed with it; give the trial beta = 90 for an "
           "orthorhombic cell"])
    got = tw("Q.TRV", 4, 4, [4.91, 4.91, 5.4, 89, 90, 120])
    check("hexagonal alpha", got[0].split("; ")[1],
          "alpha is not refined: the report prints 90, but the refined "
          "lengths and the volume are computed with the trial's 89")
    check("monoclinic beta is free",
          tw("M.TRV", 4, 2, [4, 5, 6, 90, 100, 90]), [])


def cause_checks():
    check("a length", mw.trial_cell_cause([5, -1, 5, 90, 90, 90]),
          "the trial b = -1 is not a length")
    check("a cell", mw.trial_cell_cause([5, 5, 5, 60, 60, 60]), "")
    check("angles that do not meet",
          mw.trial_cell_cause([5, 5, 5, 30, 30, 61]).split(" cannot")[0],
          "the trial angles alpha, beta, gamma = 30, 30, 61")
    check("angles summing to 360",
          mw.trial_cell_cause([5, 5, 5, 120, 120, 120]) != "", True)
    # cos alpha* = P4 / (2 P1) = 3 / (2 * 0.5) = 3
    check("rhombohedral angle", mw.refined_cell_cause(5, [0, 0.5, 0.5, 0.5,
                                                          3, 3, 3]).startswith(
        "the refined rhombohedral angle is not a real angle (cos alpha* = 3,"),
        True)
    check("negative b*^2", mw.refined_cell_cause(3, [0, 1, -0.25, 1, 0, 0, 0]),
          "the refined b*^2 = -0.25 is not positive, so no real cell fits "
          "these lines: check the crystal-system code and the indices")
    check("no cause", mw.refined_cell_cause(7, [0, 1, 1, 1, 0, 0, 0]), "")


def name_checks():
    fw = mw.file_name_warnings
    check("a plain name", fw("SI", "SI      ", "SI.TRV", "input file"), [])
    check("blanks after 8", fw("SI        ", "SI      ", "SI.TRV", "input file"),
          [])
    check("an extension of its own", fw("A.B", "A.B     ", "A.B.OUT", "report"),
          ["the report name answer 'A.B' has an extension of its own, and "
           ".OUT is added to it, so the report is A.B.OUT"])
    check("long and ending in .trv",
          fw("QUARTZ.trv", "QUARTZ.t", "QUARTZ.t.TRV", "input file"),
          ["the input file name answer 'QUARTZ.trv' already ends in .trv and "
           "is longer than 8 characters: only 'QUARTZ.t' counts, and .TRV is "
           "added, so the input file is QUARTZ.t.TRV; type the name without "
           ".trv"])
    check("two matches", mw.case_matches_note(["a", "b", "c"]),
          "; 3 files match the name ignoring case (a, b and c), so none was "
          "opened: type the exact name of one of them")
    check("one match", mw.case_matches_note(["a"]), "")


def main():
    trace_checks()
    layout_checks()
    trial_checks()
    cause_checks()
    name_checks()
    print("warning checks: %s" % ("all passed" if not BAD
                                  else "%d failed" % len(BAD)))
    return 1 if BAD else 0


if __name__ == "__main__":
    sys.exit(main())

"""cohencell: refinement of unit-cell dimensions from indexed X-ray powder
lines by Cohen's linear least squares on 1/d^2, the engine of the cohencell
programs.

    import cohencell
    problem = cohencell.read_trv("examples/QUARTZ.TRV")
    result = cohencell.refine(problem, code="auto")
    print(result.cell.a, result.correction.code, result.correction.reason)
    open("QUARTZ.OUT", "wb").write(result.report())

Every output is exactly what the command line writes for the same input and
code: result.report() the bytes of `cohencell FILE.TRV --report R`,
result.to_json() and result.to_cif() the texts of --json and --cif, and
cohencell.diagnose(problem, result).text() what cohencell-diagnose prints,
and cohencell.assign(peaks, ...) the .TRV, table and JSON of cohencell-assign.
A failure raises cohencell.Error (a subclass per kind) with the command
line's message and exit status. docs/python.md describes the whole API.
"""

import numpy  # noqa: F401  (the per-line results are numpy arrays)

from ._errors import (Error, FileOpenError, FloatingPointError, InputError, ReportWriteError,
                      UnrefinableError)
from ._cohencell import (CORRECTION_CODES, CRYSTAL_SYSTEMS, ENGINE_VERSION, AssignedPeaks, Assignment,
                         Candidate, Cell, CellDimensions, Correction, Diagnosis, Instrument, Line, Lines,
                         NestedTest, Problem, Result, Sums, Value, assign, diagnose, generate_lines, read_trv,
                         refine)

__version__ = ENGINE_VERSION

# The classes are cohencell's, wherever the extension defines them.
for _cls in (AssignedPeaks, Assignment, Candidate, Cell, CellDimensions, Correction, Diagnosis, Instrument, Line,
             Lines, NestedTest, Problem, Result, Sums, Value):
    _cls.__module__ = __name__
del _cls

__all__ = [
    "CORRECTION_CODES", "CRYSTAL_SYSTEMS", "AssignedPeaks", "Assignment", "Candidate", "Cell",
    "CellDimensions", "Correction", "Diagnosis", "Error", "FileOpenError", "FloatingPointError", "InputError", "Instrument", "Line",
    "Lines", "NestedTest", "Problem", "ReportWriteError", "Result", "Sums", "UnrefinableError",
    "Value", "assign", "diagnose", "generate_lines", "read_trv", "refine",
]

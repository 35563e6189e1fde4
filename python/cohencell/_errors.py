"""The exceptions of cohencell: one class per kind of failure of the engine.

Every failure the command line reports is raised as an ``Error`` whose
``str()`` is the message exactly as ``cohencell FILE.TRV`` prints it on
standard error and whose ``status`` is the exit status it ends with (1, or 2
for a floating-point error).
"""

import builtins


class Error(Exception):
    """A failure of the engine.

    Attributes:
        message: the message, as the command line prints it (one line).
        status: the command line's exit status for it: 1, or 2 for a
            floating-point error.
        kind: "file_open", "input", "report_write", "unrefinable",
            "floating_point" or "other".
        file, file_line: the file and its line concerned, or None.
        reflection: the reflection concerned (1 to N), or None.
        quantity: for an unrefinable problem, the quantity no line
            determines ("a", "the zero error"), or None.
        floating_point: "invalid_operation", "division_by_zero" or
            "overflow" for a floating-point error, else None.
        step: the step a floating-point error stopped, or None.
        warnings: the warnings found before the failure (without
            "warning: ").
        report: for a failed refinement, the bytes of the report the command
            line leaves (its lines up to the failed step, CR LF), else None.
    """

    kind = "other"

    def __init__(self, message, *, status=1, kind=None, file=None, file_line=None, reflection=None,
                 quantity=None, floating_point=None, step=None, warnings=(), report=None):
        super().__init__(message)
        self.message = message
        self.status = status
        if kind is not None:
            self.kind = kind
        self.file = file
        self.file_line = file_line
        self.reflection = reflection
        self.quantity = quantity
        self.floating_point = floating_point
        self.step = step
        self.warnings = list(warnings)
        self.report = report

    def __str__(self):
        return self.message


class FileOpenError(Error):
    """A file cannot be opened or read, or the input file is empty."""

    kind = "file_open"


class InputError(Error, ValueError):
    """An invalid value, the end of the input inside a record, data refused as read."""

    kind = "input"


class ReportWriteError(Error):
    """A line of a report could not be written."""

    kind = "report_write"


class UnrefinableError(Error):
    """The lines cannot determine the refined parameters."""

    kind = "unrefinable"


class FloatingPointError(Error, builtins.FloatingPointError):
    """An invalid operation, a division by zero or an overflow (exit status 2)."""

    kind = "floating_point"

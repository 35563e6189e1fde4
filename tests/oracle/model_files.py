"""The model's console, input data file and report file (part of
cohencell_model)."""

import errno
import os
import stat

import model_warnings as mw
from model_arith import *  # noqa: F401,F403
from model_reader import *  # noqa: F401,F403

# --------------------------------------------------------------------------
# Console and files
# --------------------------------------------------------------------------

class Console:
    def __init__(self, data):
        self.src = LineSource(split_lines(data), "console input")
        self.out = []

    def say(self, text):
        if isinstance(text, str):
            text = text.encode("latin-1")
        self.out.append(text + b"\n")

    def ended(self, prompt):
        raise InputFailure("console input: input ended at the %s prompt"
                           % prompt)

    def read_name_answer(self, prompt):
        """The whole answer line and the 8 characters of it that count."""
        raw = self.src.next_line()
        if raw is None:
            self.ended(prompt)
        return raw, raw[:8].ljust(8, b" ")

    def read(self, fields, values, prompt):
        try:
            return free_read(self.src, fields, values)
        except EndOfInput:
            self.ended(prompt)


def _text(name):
    return name.decode("latin-1")


def read_input_file(name):
    """The whole input data file: the exact name, else (when no file has
    that name) a unique case-insensitive match in the same directory.  A
    failure names the file as typed and the system's reason."""
    shown = _text(name)
    if b"\0" in name:
        raise FileIOFailure("cannot open input file %s: the name holds a NUL "
                            "byte" % shown)
    try:
        fd = os.open(name, os.O_RDONLY)
    except OSError as exc:
        reason = exc.errno
        fd = None
        if reason == errno.ENOENT:
            folder, base = os.path.split(name)
            try:
                entries = os.listdir(folder or b".")
            except OSError:
                entries = []
            found = [e for e in entries if e.lower() == base.lower()]
            cut = name.rfind(b"/")
            shown_found = sorted(found) if cut < 0 else \
                sorted(name[:cut + 1] + e for e in found)
            if len(found) == 1:
                try:
                    fd = os.open(os.path.join(folder, found[0]), os.O_RDONLY)
                except OSError:
                    fd = None
        if fd is None:
            raise FileIOFailure("cannot open input file %s: %s%s"
                                % (shown, os.strerror(reason),
                                   mw.case_matches_note(
                                       [_text(f) for f in shown_found])
                                   if reason == errno.ENOENT else ""))
    chunks = []
    try:
        while True:
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            chunks.append(chunk)
    except OSError as exc:
        raise FileIOFailure("cannot read input file %s: %s"
                            % (shown, os.strerror(exc.errno)))
    finally:
        os.close(fd)
    return b"".join(chunks)


class ReportFile:
    """Opened without truncation; a regular file is emptied when the first
    line is written.  A line that cannot be written whole is cut off."""

    def __init__(self, name):
        self.name = _text(name)
        if b"\0" in name:
            raise FileIOFailure("cannot open report file %s: the name holds "
                                "a NUL byte" % self.name)
        try:
            self.fd = os.open(name, os.O_WRONLY | os.O_CREAT, 0o666)
        except OSError as exc:
            raise FileIOFailure("cannot open report file %s: %s"
                                % (self.name, os.strerror(exc.errno)))
        self.started = False

    def _regular(self):
        try:
            return stat.S_ISREG(os.fstat(self.fd).st_mode)
        except OSError:
            return False

    def write_line(self, text):
        if isinstance(text, str):
            text = text.encode("latin-1")
        if not self.started:
            if self._regular():
                try:
                    os.ftruncate(self.fd, 0)
                except OSError as exc:
                    raise ReportWriteFailure(
                        "cannot empty report file %s: %s"
                        % (self.name, os.strerror(exc.errno)))
            self.started = True
        data = text + b"\r\n"
        try:
            start = os.lseek(self.fd, 0, os.SEEK_CUR)
        except OSError:
            start = -1
        try:
            while data:
                k = os.write(self.fd, data)
                data = data[k:]
        except OSError as exc:
            if start >= 0 and self._regular():
                try:
                    os.ftruncate(self.fd, start)
                except OSError:
                    pass
            raise ReportWriteFailure("cannot write to report file %s: %s"
                                     % (self.name, os.strerror(exc.errno)))

    def close(self):
        try:
            os.close(self.fd)
        except OSError:
            pass


class Line:
    """A report line with pending positioning blanks."""

    def __init__(self, report):
        self.report = report
        self.buf = []
        self.pending = 0

    def skip(self, n):
        self.pending += n
        return self

    def text(self, s):
        self.buf.append(" " * self.pending + s)
        self.pending = 0
        return self

    def fixed(self, x, w, d):
        return self.text(format_fixed(x, w, d))

    def integer(self, n, w):
        return self.text(format_integer(n, w))

    def end(self):
        self.report.write_line("".join(self.buf))

// The limits on what a program reads from a file, and the one reader that
// keeps them: every input data file (.TRV) of cohencell, its command line
// and cohencell-diagnose, and every peak file of cohencell-assign.
//
// A file of these formats is small: a .TRV holds a title, three header
// records and at most 100 reflections (a few kB); a peak list of 100 000
// peaks is about 3 MB, a pdCIF with its whole measured pattern a few MB
// more. 64 MiB is ten times the largest of them and is read in well under a
// second; a file beyond it is a wrong file (a disk image, raw counts,
// /dev/zero) and is refused at once rather than read for minutes, or until
// memory runs out, and then refused. A line of these formats is a few
// hundred bytes (CIF 1.1 allows 2048), but the title line of a .TRV is read
// whatever its length and only its first 80 characters kept, and titles of
// 10 MB have always been read so; 16 MiB is above that and stops a file
// without line ends (binary data, /dev/zero) at its first 16 MiB.
//
// A regular file is measured (fstat) before anything of it is read; a pipe
// or a device, whose size is unknown, is read up to the limit and refused
// there. A line is the bytes up to an LF (a CR before it counts in).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "cohencell/files.hpp"
#include "../errors.hpp"
#include "../input/line_source.hpp"

namespace cohencell {


// A file or one of its lines beyond its limit. The message names the file
// (and the line) and the limit; `reason` is the same without the file's
// name, for a caller that names the file itself.
struct InputLimitError : InputError {
    InputLimitError(std::string message, std::string reasonText)
        : InputError(std::move(message)), reason(std::move(reasonText)) {}
    std::string reason;
};

// Counts the bytes of one file as they are read, block by block in the
// order of the file, against both limits.
class InputBudget {
public:
    // `name`: the file as messages name it; `kind`: "input file", "peak file".
    InputBudget(std::string name, std::string kind) : name_(std::move(name)), kind_(std::move(kind)) {}

    // Refuses (InputLimitError) a regular file whose size is beyond the
    // limit; says nothing of a pipe or a device, or when the size is unknown.
    void checkSize(std::FILE* file) const;
    // The same for bytes of a known size (held in memory).
    void checkSize(std::uint64_t size) const;
    // The next bytes read: throws InputLimitError once the file or the line
    // being read passes its limit.
    void take(std::string_view block);
    // The file is read again from its first byte.
    void restart();

private:
    [[noreturn]] void refuseLine() const;

    std::string name_, kind_;
    std::uint64_t total_ = 0;      // bytes taken since the start
    std::uint64_t lineBytes_ = 0;  // of the line being read, so far
    std::uint64_t lineNumber_ = 1; // of the line being read
};

// The lines of an input data file read within the limits (a FileLineSource
// whose every block goes through an InputBudget first).
class BoundedFileSource : public FileLineSource {
public:
    BoundedFileSource(std::FILE* file, const std::string& name, const std::string& kind)
        : FileLineSource(file, name), budget_(name, kind) {}
    const InputBudget& budget() const { return budget_; }

protected:
    std::size_t readBlock(char* buffer, std::size_t capacity) override;
    void streamRestarted() override { budget_.restart(); }

private:
    InputBudget budget_;
};

// The whole of an opened file within the limits (a peak file). Throws
// InputLimitError beyond them, InputError ("cannot read peak file X: ...")
// when the read fails.
std::string readWholeBoundedFile(std::FILE* file, const std::string& name, const std::string& kind);

}  // namespace cohencell

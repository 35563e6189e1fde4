// Opening the input data file by the name built from an answer or given on a
// command line. The exact name is tried first; failing that, a file in the
// same directory whose name matches it case-insensitively, and uniquely, is
// opened instead, since data from other systems often arrives as abc.trv.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "cohencell/cohencell.hpp"
#include "../input/line_source.hpp"
#include "bounded_input.hpp"

namespace cohencell {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// An opened input file as readInputFile takes it: the source of its lines.
// Where a stream is wanted (fstat, say), it is the stream itself.
class InputFileRef {
public:
    explicit InputFileRef(FileLineSource* lines) : lines_(lines) {}
    operator std::FILE*() const { return lines_ != nullptr ? lines_->file() : nullptr; }
    FileLineSource* lines() const { return lines_; }

private:
    FileLineSource* lines_;
};

// An input file opened for reading, with the source that reads its lines
// within the limits of bounded_input.hpp: what the test read of it stays
// there for the read proper, so that a file that fits one block is read from
// the disk once.
class InputFile {
public:
    InputFile() = default;
    InputFile(std::FILE* file, const std::string& name)
        : file_(file),
          lines_(file != nullptr ? std::make_unique<BoundedFileSource>(file, name, "input file") : nullptr) {}

    explicit operator bool() const { return file_ != nullptr; }
    InputFileRef get() const { return InputFileRef(lines_.get()); }

private:
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::unique_ptr<FileLineSource> lines_;
};

// Throws FileOpenError naming the file and the system's reason.
InputFile openInputFile(const std::string& path);

// Opens the file and reads its first line as a test; an empty or unreadable
// file, a regular file beyond kMaxInputFileBytes (measured before anything
// is read) and a first line beyond kMaxInputLineBytes are a FileOpenError
// ("cannot read input file X: ..."). Beyond the test read, a limit met is an
// InputLimitError of the read.
InputFile openAndTestInput(const std::string& path);

// Reads the whole file from its first line (title, header, reflections),
// naming it `name` in messages.
ReadOutcome readInputFile(InputFileRef file, const std::string& name, const CorrectionChoice& correction);

}  // namespace cohencell

// The results files a front end writes (the command line's report, JSON,
// CIF, a plot, a .TRV). Their names are checked before the run, so that two
// results meant for one file, a result meant for the input file, or a file
// that cannot be opened stop the run before anything is written; each is
// written to a new file beside it and renamed over it when complete, so a
// run that fails leaves it as it was.
#pragma once

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cohencell/cohencell.hpp"

namespace cohencell {

// A file argument meaning standard output.
inline constexpr std::string_view kStandardOutput = "-";

// The report written beside an input data file: a final ".TRV" (matched
// ignoring case) is replaced by ".OUT" (".out" when the extension was
// written in lower case), any other name gets ".OUT" appended. The command
// line's default and the name under which the web page offers the report.
std::string defaultReportPath(const std::string& input);

// True when the two names (neither "-") are one file: the same path once made
// absolute and normal with the symbolic links that exist resolved, or one
// file on disk (a hard link).
bool sameFile(const std::string& a, const std::string& b);

// Refuses (a FailureKind::Input failure) two of `outputs` that would go to
// one file, and, when `stdoutUsed` (a result goes to standard output), a
// named output that is the file behind standard output. "-" entries are
// skipped.
std::optional<Failure> checkDistinctOutputs(const std::vector<std::string>& outputs, bool stdoutUsed);

// Refuses (a FailureKind::Input failure) an output that is the opened input
// file `input` (named `inputName` as given), however either name was spelled.
std::optional<Failure> checkNotInput(std::FILE* input, const std::string& inputName,
                                     const std::vector<std::string>& outputs);

// A results file replaced whole. prepare() checks the target before the run
// (a directory, or a file that cannot be written, is refused) and creates a
// new file beside it, ".NAME.XXXXXX.tmp" in the target's folder (a symbolic
// link followed to its file); the results go there, and commit() renames it
// over the target in one step. So the target is at every moment the old file
// or a complete new one: two runs writing it at once, a run killed half-way
// or a disk that fills up never leave a mixture (a killed run may leave its
// temporary file). The new file takes the mode bits of the file it replaces;
// a file made afresh gets 0666 less the umask. Written in place instead, as
// before: a named pipe or a device (a trial open would hand a pipe's reader
// its end), a name that leads into /proc (/dev/stdout), and an existing file
// in a folder that takes no new file. An uncommitted temporary file is
// removed when the object goes.
class ReplacedFile {
public:
    explicit ReplacedFile(std::string path) : path_(std::move(path)) {}
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    const std::string& path() const { return path_; }
    // 0, or the errno value that says why the file cannot be written.
    int prepare();
    bool inPlace() const { return inPlace_; }
    // The target existed when prepare() looked.
    bool replacesAFile() const { return existed_; }
    // The temporary file's descriptor (-1 in place), kept by this object
    // until released; a releasing owner closes it before commit().
    int descriptor() const { return fd_; }
    int releaseDescriptor();
    // Puts the temporary file in the target's place (nothing in place); a
    // FailureKind::ReportWrite failure ("cannot write to X: reason").
    std::optional<Failure> commit();

private:
    void closeDescriptor();

    std::string path_;
    std::string target_;     // where the rename goes: the path, its symbolic links followed
    std::string temporary_;  // the file made by prepare(), until committed or removed
    int fd_ = -1;
    bool inPlace_ = false;
    bool existed_ = false;
};

// One results file. prepare() checks it before the run (ReplacedFile);
// write() writes the text after the run to the temporary file, to standard
// output for "-", or in place to a pipe or a device; commit() replaces the
// target. A run that fails before commit() leaves the target as it was and
// no new file behind. An empty path is a result not asked for: all three do
// nothing.
class ResultFile {
public:
    explicit ResultFile(std::string path) : path_(path), file_(std::move(path)) {}

    const std::string& path() const { return path_; }
    bool toStandardOutput() const { return path_ == kStandardOutput; }
    bool requested() const { return !path_.empty(); }

    // A FailureKind::ReportWrite failure (with the system's reason) when the
    // file cannot be written.
    std::optional<Failure> prepare();
    // Writes `text` to the file, or to `out` for "-"; a FailureKind::ReportWrite
    // failure with the reason when it cannot.
    std::optional<Failure> write(std::string_view text, std::ostream& out);
    // Replaces the target with what write() wrote.
    std::optional<Failure> commit();

private:
    std::string path_;
    ReplacedFile file_;
    bool written_ = false;
};

}  // namespace cohencell

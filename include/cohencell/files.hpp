// The files of the programs on the engine: an input data file opened and read
// within the limits, a problem read and refined from it as cohencell does,
// the report file the dialogue writes, a whole file of another kind (a peak
// list, a pattern) read within the limits, the standard streams, and how a
// failure ends a program.
//
// Errors are values here: nothing below throws for a file that cannot be
// opened or read, a value that is not a number or data that cannot be
// refined; each returns the Failure, and a front end turns it into its
// message and exit status once (endingOf).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "cohencell/correction_choice.hpp"

namespace cohencell {

// ---------------------------------------------------------------- limits

// What a program reads from one file. A .TRV holds a title, three header
// records and at most 100 reflections (a few kB), a peak list of 100 000
// peaks about 3 MB, a pdCIF with its measured pattern a few MB more: 64 MiB
// is ten times the largest, read in well under a second, and a file beyond
// it (a disk image, raw counts, /dev/zero) is refused before it is read. A
// line is a few hundred bytes, but a .TRV title is read whatever its length
// (titles of 10 MB have always been read); 16 MiB stops a file without line
// ends at its first 16 MiB.
inline constexpr std::uint64_t kMaxInputFileBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMaxInputLineBytes = std::uint64_t{16} << 20;

// ---------------------------------------------------------------- the input data file

class FileLineSource;  // the engine's reader of the lines of a file

// An input data file opened for reading, with the reader of its lines: what
// the test read of its first line read stays there for the read proper.
class InputFile {
public:
    InputFile();
    InputFile(std::FILE* file, const std::string& name);  // takes the stream
    ~InputFile();
    InputFile(InputFile&&) noexcept;
    InputFile& operator=(InputFile&&) noexcept;

    explicit operator bool() const { return file_ != nullptr; }
    std::FILE* stream() const { return file_; }  // for fstat and the like; the reader owns the reading
    FileLineSource* lines() const { return lines_.get(); }

private:
    std::FILE* file_ = nullptr;
    std::unique_ptr<FileLineSource> lines_;
};

struct InputOpening {
    InputFile file;
    std::optional<Failure> failure;  // FailureKind::FileOpen
};

// Opens `path` for reading: the exact name first, else the one file of its
// folder whose name matches it ignoring case (data from other systems often
// arrives as abc.trv). The failure names the file and the system's reason.
InputOpening openInputFile(const std::string& path);
// The same, and the first line read as a test (an empty or unreadable file,
// or one beyond the limits, is a FailureKind::FileOpen failure).
InputOpening openAndTestInput(const std::string& path);

// The same test read on the bytes of an input data file held in memory
// (a file a web page was given), named `name` in messages: bytes beyond the
// limit on a file's size or a first line beyond the limit on a line's, or
// no line at all (an empty file), are the FailureKind::FileOpen failure
// openAndTestInput gives a regular file of those bytes.
std::optional<Failure> testInputBytes(std::string_view bytes, const std::string& name);

// Reads the whole file from its first line (title, header, reflections),
// naming it `name` in messages.
ReadOutcome readInputFile(InputFile& file, const std::string& name, const CorrectionChoice& correction);

// ---------------------------------------------------------------- a file refined as cohencell does

using MessageHandler = std::function<void(const std::vector<std::string>&)>;

struct RefinementOptions {
    CorrectionChoice correction{CorrectionCode::None, {}};
    bool chooseCorrection = false;  // --code auto: codes 2-5 refined and one chosen (correction_choice.hpp)
    LineSink* report = nullptr;     // where the report's lines go; none: no report
    MessageHandler warn;            // warnings (without "warning: ") as they arise
    MessageHandler note;            // the note of a chosen correction (without "note: ")
};

struct FileRefinement {
    Problem problem;                    // once its header was read (headerRead)
    Result result;                      // once refined (refined), a failed refinement included
    std::vector<std::string> warnings;  // the reader's, then the refinement's
    bool headerRead = false;
    bool refined = false;
    std::optional<CorrectionSelection> selection;  // when the correction was chosen from the lines
    std::optional<Failure> failure;     // the run ended early: how
};

// Reads the opened file `name` and refines it. With a report sink, its first
// burst is written once the header has been read (for a chosen correction,
// once the code is known), and the sections the result holds after the
// refinement. A reflection that cannot be read ends the run after the first
// burst; the lines read before it are still corrected first, so that a
// failure among them, earlier in the file, is the one reported. A line the
// report could not take is a FailureKind::ReportWrite failure with the
// sink's reason. With a chosen correction, a file whose reflections cannot
// all be read has no choice made: the first burst names code 2.
FileRefinement refineInputFile(InputFile& file, const std::string& name, const RefinementOptions& options);

// The same from a problem already read (from bytes in memory, say).
FileRefinement refineReadProblem(ReadOutcome read, const RefinementOptions& options);

// ---------------------------------------------------------------- the report file

// The report as the dialogue writes it. The file is opened without
// truncation, so that an existing report survives a run that ends before
// writing anything; it is cut to length zero just before its first line.
// The lines of a burst (the report writers flush at the end of each) go to
// the file with CR LF in one write; a write that fails part-way is cut back
// to its last whole line, so the file holds exactly the whole lines that
// fitted. Opened on a descriptor (openDescriptor), it writes there instead.
class ReportFile : public LineSink {
public:
    ReportFile() = default;
    ~ReportFile() override;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Opens (creating when absent) for writing; a FailureKind::FileOpen failure.
    std::optional<Failure> open(const std::string& path);
    // Writes to the descriptor `fd`, opened already (a temporary file that
    // takes the place of `path` when complete), naming `path` in messages;
    // close() closes it.
    void adopt(int fd, const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    void close();

    // Holds one line and CR LF for the next flush; false when the file is not
    // open, with the reason in failure().
    bool writeLine(std::string_view text) override;
    // Writes the held lines; false when it cannot, with the reason in failure().
    bool flush() override;
    // "cannot write to report file X: No space left on device"
    std::string failure() const override { return error_; }
    // Lines in the file (held lines count once flushed).
    int linesWritten() const { return lines_; }

private:
    bool fail(const std::string& what);
    // Makes room for `size` bytes held (a line is copied in with its CR LF).
    void reserveHeld(std::size_t size);
    int fd_ = -1;
    std::string path_;
    std::string error_;
    int lines_ = 0;                 // in the file
    std::unique_ptr<char[]> held_;  // lines not yet written, each with CR LF
    std::size_t heldSize_ = 0;
    std::size_t heldCapacity_ = 0;
    int heldLines_ = 0;
    bool regular_ = false;  // a regular file (known from the first flush), which can be cut
    long long offset_ = 0;  // where the next write goes: the bytes written since the open
};

// ---------------------------------------------------------------- other input files

struct FileBytes {
    std::string bytes;
    std::optional<Failure> failure;  // FailureKind::Input: beyond the limits, or the read failed
};

// The whole of an opened file (a peak list, a pattern) within the limits,
// named `name` in messages as a file of `kind` ("peak file").
FileBytes readBoundedFile(std::FILE* file, const std::string& name, const std::string& kind);

// Opens `path` for reading in binary; a FailureKind::FileOpen failure names
// it as a file of `kind` with the system's reason.
struct OpenedFile {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};
    std::optional<Failure> failure;
};
OpenedFile openForReading(const std::string& path, const std::string& kind);

// ---------------------------------------------------------------- standard streams and endings

// Standard output takes bytes as they are: a report written there keeps its
// CR LF (on Windows the console stream would make each LF a CR LF).
void useBinaryStandardOutput();
// A standard stream closed when the program starts (`>&-`) is held by
// /dev/null opened the wrong way round, so that writing to it still fails
// and no file the program opens takes its number. Nothing on Windows.
void holdClosedStandardStreams();

// How a program ends for a failure: its one line and its exit status, the
// same for every program on the engine.
struct Ending {
    std::string message;              // one line, without its line end
    std::optional<FailureKind> kind;
    int status = kExitFailure;
};
Ending endingOf(const Failure& failure);

// A normal end whose console output could not be written is a failure:
// says so on `err` (`what`) and returns kExitFailure; otherwise `status`.
int checkConsoleWritten(int status, std::ostream& out, std::ostream& err, const char* what);

}  // namespace cohencell

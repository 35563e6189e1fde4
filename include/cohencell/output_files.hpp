// The results files a front end writes beside its report (JSON, CIF, a plot).
// Their names are checked before the run, so that two results meant for one
// file, a result meant for the input file, or a file that cannot be opened
// stop the run before anything is written; a file made for a run that then
// fails is taken away again.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cohencell {

// A file argument meaning standard output.
inline constexpr std::string_view kStandardOutput = "-";

// True when the two names (neither "-") are one file: the same path once made
// absolute and normal with the symbolic links that exist resolved, or one
// file on disk (a hard link).
bool sameFile(const std::string& a, const std::string& b);

// Refuses (InputError) two of `outputs` that would go to one file, and, when
// `stdoutUsed` (a result goes to standard output), a named output that is the
// file behind standard output. "-" entries are skipped.
void checkDistinctOutputs(const std::vector<std::string>& outputs, bool stdoutUsed);

// Refuses (InputError) an output that is the opened input file `input`
// (named `inputName` as given), however either name was spelled.
void checkNotInput(std::FILE* input, const std::string& inputName, const std::vector<std::string>& outputs);

// One results file. prepare() opens it before the run without cutting it
// (creating it when absent); write() cuts it and writes the text after the
// run; a file that prepare() created and nothing was written to is removed
// when the object goes, so a run that fails leaves no new file behind and an
// old one as it was. Pipes and devices are only opened by write(). An empty
// path is a result not asked for: both do nothing.
class ResultFile {
public:
    explicit ResultFile(std::string path) : path_(std::move(path)) {}
    ~ResultFile();
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    const std::string& path() const { return path_; }
    bool toStandardOutput() const { return path_ == kStandardOutput; }
    bool requested() const { return !path_.empty(); }

    // Throws ReportWriteError (with the system's reason) when the file
    // cannot be opened for writing.
    void prepare();
    // Writes `text` to the file, or to `out` for "-"; throws ReportWriteError
    // with the reason when it cannot.
    void write(std::string_view text, std::ostream& out);

private:
    std::string path_;
    std::string made_;  // the file prepare() created, until something is written
};

}  // namespace cohencell

#include "run_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "errors.hpp"
#include "files/ending.hpp"
#include "files/input_lookup.hpp"
#include "files/refine_file.hpp"
#include "files/report_file.hpp"
#include "writers/cif.hpp"
#include "writers/json.hpp"

namespace cohencell::cli {
namespace {

// The report on standard output (--report -), with the file's CR LF.
class StreamSink : public LineSink {
public:
    explicit StreamSink(std::ostream& out) : out_(out) {}
    bool writeLine(std::string_view line) override {
        out_.write(line.data(), static_cast<std::streamsize>(line.size()));
        out_ << "\r\n";
        return static_cast<bool>(out_);
    }
    std::string failure() const override { return "cannot write the report to standard output"; }

private:
    std::ostream& out_;
};

// Where the report goes: the file, opened as the dialogue opens it (created
// when absent, an existing one cut only when the first line is written), or
// standard output.
class ReportTarget {
public:
    ReportTarget(const std::string& path, std::ostream& out) : path_(path), stream_(out) {}
    void open() {
        if (path_ != kStdout) file_.open(path_);
    }
    LineSink& sink() { return path_ == kStdout ? static_cast<LineSink&>(stream_) : file_; }
    void close() {
        if (path_ != kStdout) file_.close();
    }

private:
    std::string path_;
    ReportFile file_;
    StreamSink stream_;
};

void printWarnings(const std::vector<std::string>& warnings, const CommandLineOptions& o, std::ostream& err) {
    if (o.quiet) return;
    for (const std::string& w : warnings) err << "warning: " << w << '\n';
}

// Writes a results file, or to standard output for "-".
void writeOutput(const std::string& path, const std::string& text, std::ostream& out) {
    if (path == kStdout) {
        out << text;
        out.flush();
        if (!out) throw ReportWriteError("cannot write to standard output");
        return;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) throw ReportWriteError("cannot open " + path + " for writing: " + std::strerror(errno));
    file << text;
    file.close();
    if (!file) throw ReportWriteError("cannot write to " + path + ": " + std::strerror(errno));
}

std::vector<std::string> outputFiles(const CommandLineOptions& o) {
    std::vector<std::string> files;
    for (const std::optional<std::string>& path : {std::optional<std::string>(o.report), o.json, o.cif}) {
        if (path && *path != kStdout) files.push_back(*path);
    }
    return files;
}

// Refuses two results that would go to one file.
void checkDistinctOutputs(const CommandLineOptions& o) {
    const std::vector<std::string> files = outputFiles(o);
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            std::error_code ignored;
            if (files[i] == files[j] || std::filesystem::equivalent(files[i], files[j], ignored)) {
                throw InputError("two results would go to the same file " + files[i]);
            }
        }
    }
}

// Refuses to write over the input file, however its name was found.
void checkNotInput(std::FILE* input, const CommandLineOptions& o) {
    struct stat in {};
    if (::fstat(::fileno(input), &in) != 0) return;
    for (const std::string& path : outputFiles(o)) {
        struct stat out {};
        if (::stat(path.c_str(), &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino) {
            throw InputError("refusing to write " + path + " over the input file " + o.input);
        }
    }
}

// The run of the dialogue with the names and the code given: the input is
// tested before the report is opened, and then refineInputFile does what the
// dialogue does.
void refineToReport(const CommandLineOptions& o, ReportTarget& report, std::vector<std::string>& warnings,
                    Problem& problem, Result& result, std::ostream& err) {
    const InputFile input = openAndTestInput(o.input);
    checkNotInput(input.get(), o);
    report.open();
    FileRefinement run = refineInputFile(input.get(), o.input, o.correction, &report.sink(),
                                         [&](const std::vector<std::string>& found) { printWarnings(found, o, err); });
    warnings = std::move(run.warnings);
    problem = std::move(run.problem);
    result = std::move(run.result);
    report.close();
}

}  // namespace

int runFile(const CommandLineOptions& o, std::ostream& out, std::ostream& err) {
    ReportTarget report(o.report, out);
    int status = kExitNormal;
    try {
        Problem problem;
        Result result;
        std::vector<std::string> warnings;
        checkDistinctOutputs(o);
        refineToReport(o, report, warnings, problem, result, err);
        const std::string version = engineVersion();
        if (o.json) {
            const writers::JsonSource source{o.input, version, warnings};
            writeOutput(*o.json, writers::formatJson(writers::resultsJson(problem, result, source)), out);
        }
        if (o.cif) {
            const writers::CifSource source{writers::cifBlockName(o.input), version};
            writeOutput(*o.cif, writers::formatCif(problem, result, source), out);
        }
    } catch (...) {
        const Ending ending = currentEnding();
        err << ending.message << '\n';
        status = ending.status;
    }
    status = checkConsoleWritten(status, out, err, "cannot write to standard output");
    err.flush();
    return status;
}

}  // namespace cohencell::cli

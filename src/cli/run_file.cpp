#include "run_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "errors.hpp"
#include "files/input_lookup.hpp"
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
    void check(bool written) const {
        if (written) return;
        throw ReportWriteError(path_ == kStdout ? "cannot write the report to standard output" : file_.error());
    }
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
// tested before the report is opened, the report's first burst follows the
// header, and a reflection that cannot be read leaves that burst as the
// whole report (a failure among the lines before it, earlier in the file,
// being the one reported).
void refineToReport(const CommandLineOptions& o, ReportTarget& report, std::vector<std::string>& warnings,
                    Problem& problem, Result& result, std::ostream& err) {
    const InputFile input = openAndTestInput(o.input);
    checkNotInput(input.get(), o);
    report.open();
    ReadOutcome read = readInputFile(input.get(), o.input, o.correction);
    printWarnings(read.warnings, o, err);
    warnings = read.warnings;
    if (!read.headerComplete) throw CohencellError(*read.failure);
    problem = std::move(read.problem);
    report.check(writeReportHeader(report.sink(), problem));
    if (read.failure) {
        Result corrected;
        const std::optional<Failure> earlier = correctObservations(problem, corrected);
        throw CohencellError(earlier ? *earlier : *read.failure);
    }
    result = refine(problem);
    report.check(writeReportResults(report.sink(), problem, result));
    printWarnings(result.warnings, o, err);
    warnings.insert(warnings.end(), result.warnings.begin(), result.warnings.end());
    if (result.failure) throw CohencellError(*result.failure);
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
    } catch (const CohencellError& e) {
        err << e.what() << '\n';
        status = exitStatusOf(e.failure);
    } catch (const std::bad_alloc&) {
        err << "out of memory" << '\n';
        status = kExitFailure;
    } catch (const std::exception& e) {
        err << e.what() << '\n';
        status = kExitFailure;
    }
    out.flush();
    if (!out && status == kExitNormal) {
        err << "cannot write to standard output" << '\n';
        status = kExitFailure;
    }
    err.flush();
    return status;
}

}  // namespace cohencell::cli

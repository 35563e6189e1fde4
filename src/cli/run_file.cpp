#include "run_file.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "errors.hpp"
#include "files/ending.hpp"
#include "files/input_lookup.hpp"
#include "files/output_files.hpp"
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

// Where the report goes: standard output, or a new file that takes the
// place of the report file when the run ends (ReplacedFile), its lines
// written as the dialogue writes them; a pipe or a device is written in
// place, opened as the dialogue opens its report.
class ReportTarget {
public:
    ReportTarget(const std::string& path, std::ostream& out) : path_(path), replaced_(path), stream_(out) {}
    void open() {
        if (path_ == kStandardOutput) return;
        const int reason = replaced_.prepare();
        if (reason != 0) throw FileOpenError("cannot open report file " + path_ + ": " + std::strerror(reason));
        if (replaced_.inPlace()) {
            file_.open(path_);
        } else {
            file_.adopt(replaced_.releaseDescriptor(), path_);
        }
    }
    LineSink& sink() { return path_ == kStandardOutput ? static_cast<LineSink&>(stream_) : file_; }
    // The report written, whole or up to a failure of the refinement, takes
    // the file's place. As in the dialogue, a run that wrote no line leaves
    // an existing file as it was and makes an empty one where there was none.
    void commit() {
        if (path_ == kStandardOutput) return;
        file_.close();
        if (file_.linesWritten() > 0 || !replaced_.replacesAFile()) replaced_.commit();
    }

private:
    std::string path_;
    ReplacedFile replaced_;
    ReportFile file_;
    StreamSink stream_;
};

void printWarnings(const std::vector<std::string>& warnings, const CommandLineOptions& o, std::ostream& err) {
    if (o.quiet) return;
    for (const std::string& w : warnings) err << "warning: " << w << '\n';
}

std::vector<std::string> outputFiles(const CommandLineOptions& o) {
    std::vector<std::string> files{o.report};
    if (o.json) files.push_back(*o.json);
    if (o.cif) files.push_back(*o.cif);
    return files;
}

// The run of the dialogue with the names and the code given: the input is
// tested and the results files opened before the report is, and then
// refineInputFile does what the dialogue does.
void refineToReport(const CommandLineOptions& o, ReportTarget& report, ResultFile& json, ResultFile& cif,
                    std::vector<std::string>& warnings, Problem& problem, Result& result,
                    std::optional<CorrectionSelection>& selection, std::ostream& err) {
    const InputFile input = openAndTestInput(o.input);
    checkNotInput(input.get(), o.input, outputFiles(o));
    json.prepare();
    cif.prepare();
    report.open();
    const auto warn = [&](const std::vector<std::string>& found) { printWarnings(found, o, err); };
    const auto note = [&](const std::vector<std::string>& notes) {
        if (o.quiet) return;
        for (const std::string& n : notes) err << "note: " << n << '\n';
    };
    FileRefinement run = o.chooseCorrection
                             ? refineInputFileChoosing(input.get(), o.input, &report.sink(), warn, note)
                             : refineInputFile(input.get(), o.input, o.correction, &report.sink(), warn);
    selection = std::move(run.selection);
    warnings = std::move(run.warnings);
    problem = std::move(run.problem);
    result = std::move(run.result);
}

}  // namespace

int runFile(const CommandLineOptions& o, std::ostream& out, std::ostream& err) {
    ReportTarget report(o.report, out);
    int status = kExitNormal;
    try {
        Problem problem;
        Result result;
        std::vector<std::string> warnings;
        const std::vector<std::string> outputs = outputFiles(o);
        checkDistinctOutputs(outputs, std::find(outputs.begin(), outputs.end(), kStandardOutput) != outputs.end());
        ResultFile json(o.json.value_or("")), cif(o.cif.value_or(""));  // "": not asked for
        std::optional<CorrectionSelection> selection;
        try {
            refineToReport(o, report, json, cif, warnings, problem, result, selection, err);
        } catch (const CohencellError& e) {
            // The report of a failed refinement (its lines up to the failure,
            // as the dialogue writes them) is the run's output; one that
            // could not be written is not.
            if (e.failure.kind != FailureKind::ReportWrite) {
                try {
                    report.commit();
                } catch (const CohencellError& failed) {
                    err << failed.what() << '\n';
                }
            }
            throw;
        }
        // Both texts are made before either is written, and every file is
        // written before any takes its place.
        const std::string version = engineVersion();
        std::string jsonText, cifText;
        if (o.json) {
            writers::JsonSource source{o.input, version, warnings};
            if (selection) source.selection = &*selection;
            jsonText = writers::formatJson(writers::resultsJson(problem, result, source));
        }
        if (o.cif) {
            writers::CifSource source{writers::cifBlockName(o.input), version};
            if (selection) source.selection = &*selection;
            cifText = writers::formatCif(problem, result, source);
        }
        json.write(jsonText, out);
        cif.write(cifText, out);
        report.commit();
        json.commit();
        cif.commit();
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

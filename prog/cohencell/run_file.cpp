#include "run_file.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cohencell/files.hpp"
#include "cohencell/output_files.hpp"
#include "cohencell/writers.hpp"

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
    std::optional<Failure> open() {
        if (path_ == kStandardOutput) return std::nullopt;
        const int reason = replaced_.prepare();
        if (reason != 0) {
            Failure f;
            f.kind = FailureKind::FileOpen;
            f.message = "cannot open report file " + path_ + ": " + std::strerror(reason);
            f.file = path_;
            return f;
        }
        if (replaced_.inPlace()) return file_.open(path_);
        file_.adopt(replaced_.releaseDescriptor(), path_);
        return std::nullopt;
    }
    LineSink& sink() { return path_ == kStandardOutput ? static_cast<LineSink&>(stream_) : file_; }
    // The report written, whole or up to a failure of the refinement, takes
    // the file's place. As in the dialogue, a run that wrote no line leaves
    // an existing file as it was and makes an empty one where there was none.
    std::optional<Failure> commit() {
        if (path_ == kStandardOutput) return std::nullopt;
        file_.close();
        if (file_.linesWritten() > 0 || !replaced_.replacesAFile()) return replaced_.commit();
        return std::nullopt;
    }

private:
    std::string path_;
    ReplacedFile replaced_;
    ReportFile file_;
    StreamSink stream_;
};

std::vector<std::string> outputFiles(const CommandLineOptions& o) {
    std::vector<std::string> files{o.report};
    if (o.json) files.push_back(*o.json);
    if (o.cif) files.push_back(*o.cif);
    return files;
}

// The run of the dialogue with the names and the code given: the input is
// tested and the results files opened before the report is, and then the
// file is refined as the dialogue refines it.
std::optional<Failure> runOnFiles(const CommandLineOptions& o, std::ostream& out, std::ostream& err) {
    const std::vector<std::string> outputs = outputFiles(o);
    const bool toStdout = std::find(outputs.begin(), outputs.end(), kStandardOutput) != outputs.end();
    if (std::optional<Failure> f = checkDistinctOutputs(outputs, toStdout)) return f;
    InputOpening input = openAndTestInput(o.input);
    if (input.failure) return input.failure;
    if (std::optional<Failure> f = checkNotInput(input.file.stream(), o.input, outputs)) return f;
    ResultFile json(o.json.value_or("")), cif(o.cif.value_or(""));  // "": not asked for
    ReportTarget report(o.report, out);
    for (ResultFile* file : {&json, &cif})
        if (std::optional<Failure> f = file->prepare()) return f;
    if (std::optional<Failure> f = report.open()) return f;

    RefinementOptions options;
    options.correction = o.correction;
    options.chooseCorrection = o.chooseCorrection;
    options.report = &report.sink();
    options.warn = [&](const std::vector<std::string>& found) {
        if (o.quiet) return;
        for (const std::string& w : found) err << "warning: " << w << '\n';
    };
    options.note = [&](const std::vector<std::string>& notes) {
        if (o.quiet) return;
        for (const std::string& n : notes) err << "note: " << n << '\n';
    };
    const FileRefinement run = refineInputFile(input.file, o.input, options);
    if (run.failure) {
        // The report of a failed refinement (its lines up to the failure, as
        // the dialogue writes them) is the run's output; one that could not
        // be written is not.
        if (run.failure->kind != FailureKind::ReportWrite) {
            if (std::optional<Failure> f = report.commit()) err << f->message << '\n';
        }
        return run.failure;
    }
    // Both texts are made before either is written, and every file is
    // written before any takes its place.
    const std::string version = engineVersion();
    const CorrectionSelection* selection = run.selection ? &*run.selection : nullptr;
    std::string jsonText, cifText;
    if (o.json) {
        jsonText = writers::resultsJsonText(run.problem, run.result,
                                            writers::JsonSource{o.input, version, run.warnings, selection});
    }
    if (o.cif) {
        cifText = writers::formatCif(run.problem, run.result,
                                     writers::CifSource{writers::cifBlockName(o.input), version, selection});
    }
    if (std::optional<Failure> f = json.write(jsonText, out)) return f;
    if (std::optional<Failure> f = cif.write(cifText, out)) return f;
    if (std::optional<Failure> f = report.commit()) return f;
    if (std::optional<Failure> f = json.commit()) return f;
    return cif.commit();
}

}  // namespace

int runFile(const CommandLineOptions& o, std::ostream& out, std::ostream& err) {
    int status = kExitNormal;
    if (const std::optional<Failure> failure = runOnFiles(o, out, err)) {
        const Ending ending = endingOf(*failure);
        err << ending.message << '\n';
        status = ending.status;
    }
    status = checkConsoleWritten(status, out, err, "cannot write to standard output");
    err.flush();
    return status;
}

}  // namespace cohencell::cli

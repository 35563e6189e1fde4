#include "run.hpp"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "../errors.hpp"
#include "../fp_check.hpp"
#include "../report/sections.hpp"
#include "input_lookup.hpp"
#include "refinement.hpp"
#include "run_state.hpp"

namespace cohencell {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Opens the input file, reads its first line as a test and rewinds it.
std::unique_ptr<std::FILE, FileCloser> openAndTestInput(const FileName& name) {
    std::unique_ptr<std::FILE, FileCloser> file(openInputFile(name.path));
    FileLineSource test(file.get(), name.path);
    std::string title;
    bool read = false;
    try {
        read = readTitle(test, title);
    } catch (const InputError&) {
        throw FileOpenError("cannot read input file " + name.path + ": " + test.failureReason());
    }
    if (!read) throw FileOpenError("cannot read input file " + name.path + ": the file is empty");
    test.rewind();
    return file;
}

void writeFirstBurst(RunState& s, ReportFile& report) {
    writeTitleBlock(report, s.header.title);
    writeHeadingBlock(report);
    writeRefinementCodeBlock(report, s.correction.code);
    writeCrystalSystemBlock(report, s.header.crystalSystem);
    writeWavelengthBlock(report, s.header.wavelength);
    writeTrialCellBlock(report, s.header.crystalSystem, s.header.trialCell);
}

void runSteps(RunState& s, LineSource& console, std::ostream& out, ReportFile& report) {
    writeBanner(out);
    s.inputName = askInputFileName(console, out);
    const auto input = openAndTestInput(s.inputName);

    s.reportName = askReportFileName(console, out);
    report.open(s.reportName.path);
    confirmReportFile(out, s.reportName);

    askCorrectionCode(console, out, s.correction);

    FileLineSource data(input.get(), s.inputName.path);
    readHeader(data, s.header);
    writeFirstBurst(s, report);

    readReflectionList(s, data);
    data.rewind();

    checkDegreesOfFreedom(s);
    refineAndReport(s, &report);
}

}  // namespace

int runProgram(std::istream& in, std::ostream& out, std::ostream& err) {
    clearFloatingPointFlags();
    auto state = std::make_unique<RunState>();
    RunState& s = *state;
    s.pi = 4.0 * std::atan(1.0);
    StreamLineSource console(in, "console input");
    ReportFile report;
    int status = kExitNormal;
    try {
        runSteps(s, console, out, report);
        report.close();
        out << "Stop - Program terminated." << '\n';
    } catch (const FileOpenError& e) {
        out << " File I/O Error" << '\n';
        err << e.what() << '\n';
        status = kExitFailure;
    } catch (const FloatingPointError& e) {
        err << e.what() << '\n';
        status = kExitFloatingPoint;
    } catch (const std::bad_alloc&) {
        err << "out of memory" << '\n';
        status = kExitFailure;
    } catch (const std::exception& e) {
        // Input errors, a failed report write, data that cannot be refined.
        err << e.what() << '\n';
        status = kExitFailure;
    }
    out.flush();
    if (!out && status == kExitNormal) {
        err << "cannot write the console messages to standard output" << '\n';
        status = kExitFailure;
    }
    err.flush();
    clearFloatingPointFlags();
    return status;
}

}  // namespace cohencell

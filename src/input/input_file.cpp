#include "input_file.hpp"

#include <array>
#include <cstdlib>

#include "../errors.hpp"
#include "../labels.hpp"
#include "free_format.hpp"

namespace cohencell {
namespace {

[[noreturn]] void headerEnded(const LineSource& source, const char* expected) {
    throw InputError(source.name() + ": the file ends inside the header (after line " +
                     std::to_string(source.lineNumber()) + "), where " + expected + " should follow");
}

std::string lineLabel(const LineSource& source) {
    return fileLineLabel(source.name(), source.lineNumber());
}

}  // namespace

bool readTitle(LineSource& source, std::string& title) {
    std::string line;
    if (!source.nextLine(line)) return false;
    if (line.size() > kTitleLength) line.resize(kTitleLength);
    line.resize(kTitleLength, ' ');
    title = line;
    return true;
}

void readHeader(LineSource& source, InputHeader& header) {
    if (!readTitle(source, header.title)) headerEnded(source, "the title");

    const std::array radius = {
        FreeField::ofReal(header.wavelength, "the wavelength"),
        FreeField::ofReal(header.radius, "the diffractometer radius"),
    };
    if (readFreeFormat(source, radius) == ReadResult::EndOfInput) {
        headerEnded(source, "the wavelength and the diffractometer radius");
    }

    const std::array system = {FreeField::ofInteger(header.crystalSystem, "the crystal-system code")};
    if (readFreeFormat(source, system) == ReadResult::EndOfInput) {
        headerEnded(source, "the crystal-system code");
    }
    if (header.crystalSystem < 1 || header.crystalSystem > 8) {
        throw InputError(lineLabel(source) + ": crystal-system code must be 1 to 8, got " +
                         std::to_string(header.crystalSystem));
    }

    CellDimensions& cell = header.trialCell;
    const std::array trial = {
        FreeField::ofReal(cell.a, "a of the trial cell"),     FreeField::ofReal(cell.b, "b of the trial cell"),
        FreeField::ofReal(cell.c, "c of the trial cell"),     FreeField::ofReal(cell.alpha, "alpha of the trial cell"),
        FreeField::ofReal(cell.beta, "beta of the trial cell"), FreeField::ofReal(cell.gamma, "gamma of the trial cell"),
    };
    if (readFreeFormat(source, trial) == ReadResult::EndOfInput) {
        headerEnded(source, "the six trial cell dimensions");
    }
}

void readReflections(LineSource& source, std::vector<ObservedLine>& lines) {
    while (true) {
        ObservedLine line;
        const std::string of = " of reflection " + std::to_string(lines.size() + 1);
        const std::array fields = {
            FreeField::ofInteger(line.h, "h" + of),
            FreeField::ofInteger(line.k, "k" + of),
            FreeField::ofInteger(line.l, "l" + of),
            FreeField::ofReal(line.twoThetaObs, "the observed 2-theta" + of),
            FreeField::ofReal(line.weight, "the weight" + of),
        };
        if (readFreeFormat(source, fields) == ReadResult::EndOfInput) break;
        if (lines.size() == static_cast<std::size_t>(kMaxReflections)) {
            throw InputError(lineLabel(source) + ": more than " + std::to_string(kMaxReflections) +
                             " reflection lines; the program holds at most " + std::to_string(kMaxReflections) +
                             ", so the file is refused as a whole");
        }
        for (const std::int32_t index : {line.h, line.k, line.l}) {
            if (std::abs(static_cast<std::int64_t>(index)) > kMaxMillerIndex) {
                throw InputError(lineLabel(source) + ": Miller index " + std::to_string(index) + " of reflection " +
                                 std::to_string(lines.size() + 1) + " is too large (at most " +
                                 std::to_string(kMaxMillerIndex) + " in magnitude)");
            }
        }
        line.sourceLine = source.lineNumber();
        lines.push_back(line);
    }
}

void readProblemFrom(LineSource& source, ReadOutcome& outcome) {
    Problem& p = outcome.problem;
    p.source = source.name();
    try {
        InputHeader header;
        readHeader(source, header);
        p.title = header.title;
        p.wavelength = header.wavelength;
        p.radius = header.radius;
        p.crystalSystem = header.crystalSystem;
        p.trialCell = header.trialCell;
        outcome.headerComplete = true;
        readReflections(source, p.lines);
    } catch (const CohencellError& e) {
        outcome.failure = e.failure;
        if (outcome.failure->file.empty()) outcome.failure->file = source.name();
        if (outcome.failure->fileLine == 0) outcome.failure->fileLine = source.lineNumber();
    }
}

}  // namespace cohencell

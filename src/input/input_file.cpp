#include "input_file.hpp"

#include <array>
#include <cstdlib>

#include "../errors.hpp"
#include "../fp_check.hpp"
#include "free_format.hpp"

namespace cohencell {
namespace {

[[noreturn]] void headerEnded(const LineSource& source, const char* expected) {
    throw InputError(source.name() + ": the file ends inside the header (after line " +
                     std::to_string(source.lineNumber()) + "), where " + expected + " should follow");
}

std::string lineLabel(const LineSource& source) {
    return source.name() + " line " + std::to_string(source.lineNumber());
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

int readReflections(LineSource& source, const KnownCorrection& correction, LineTable<Reflection>& table,
                    InstrumentCoefficients& coefficients) {
    int count = 0;
    while (true) {
        Reflection line;
        const std::string of = " of reflection " + std::to_string(count + 1);
        const std::array fields = {
            FreeField::ofInteger(line.h, "h" + of),
            FreeField::ofInteger(line.k, "k" + of),
            FreeField::ofInteger(line.l, "l" + of),
            FreeField::ofReal(line.twoThetaObs, "the observed 2-theta" + of),
            FreeField::ofReal(line.weight, "the weight" + of),
        };
        if (readFreeFormat(source, fields) == ReadResult::EndOfInput) break;
        if (count == kMaxReflections) {
            throw InputError(lineLabel(source) + ": more than " + std::to_string(kMaxReflections) +
                             " reflection lines; the program holds at most " + std::to_string(kMaxReflections) +
                             ", so the file is refused as a whole");
        }
        for (const std::int32_t index : {line.h, line.k, line.l}) {
            if (std::abs(static_cast<std::int64_t>(index)) > kMaxMillerIndex) {
                throw InputError(lineLabel(source) + ": Miller index " + std::to_string(index) + " of reflection " +
                                 std::to_string(count + 1) + " is too large (at most " +
                                 std::to_string(kMaxMillerIndex) + " in magnitude)");
            }
        }
        line.twoThetaCor = line.twoThetaObs;
        correctTwoTheta(correction, line, coefficients);
        checkFloatingPoint("the 2-theta correction of reflection " + std::to_string(count + 1) + " (" +
                           lineLabel(source) + ")" +
                           (correction.radius == 0.0 ? ": the diffractometer radius is 0" : ""));
        if (line.twoThetaCor == 0.0) {
            throw InputError(lineLabel(source) + ": the corrected 2-theta of reflection " +
                             std::to_string(count + 1) + " is 0, which gives an infinite d-spacing");
        }
        line.theta = line.twoThetaCor / 2.0;
        table[++count] = line;
    }
    return count;
}

}  // namespace cohencell

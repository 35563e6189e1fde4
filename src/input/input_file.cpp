/*
 * Turns the input data file into a title, header values and a list of reflections, all drawn from
 * one LineSource that only moves forward, so the records must be read in file order. The two Held
 * functions do the work under floating-point flags their caller already holds: readHeader and
 * readReflections each take a holder of their own, while readProblemFrom spans both stages with
 * one. Bad input is thrown as InputError from the inner functions; readProblemFrom alone catches
 * it and stores it in the outcome beside whatever was read.
 */
#include "input_file.hpp"

#include <array>
#include <cstdlib>

#include "../errors.hpp"
#include "../labels.hpp"
#include "free_format.hpp"
#include "read_warnings.hpp"

namespace cohencell {
namespace {

// A failed nextLine does not advance the line number, so the message names the last line that
// exists.
[[noreturn]] void headerEnded(const LineSource& source, const char* expected) {
    throw InputError(source.name() + ": the file ends inside the header (after line " +
                     std::to_string(source.lineNumber()) + "), where " + expected + " should follow");
}

// Called after a read has finished, so a record spread over several lines is labelled with the
// line it ended on.
std::string lineLabel(const LineSource& source) {
    return fileLineLabel(source.name(), source.lineNumber());
}

}  // namespace

bool readTitle(LineSource& source, std::string& title) {
    std::string_view line;
    if (!source.nextLine(line)) return false;
    // The view may point into the source's buffer, so the text is copied here, before another read
    // can invalidate it.
    title.assign(line.substr(0, kTitleLength));
    title.resize(kTitleLength, ' ');
    return true;
}

namespace {

// With `warnings`, the header's warnings (a byte-order mark, a wavelength that
// is not positive) are added as soon as their record is read.
void readHeaderHeld(LineSource& source, InputHeader& header, const HeldConversionFlags& held,
                    std::vector<std::string>* warnings = nullptr) {
    if (!readTitle(source, header.title)) headerEnded(source, "the title");
    if (warnings != nullptr && startsWithByteOrderMark(header.title)) {
        warnings->push_back(byteOrderMarkWarning(source.name()));
    }

    const std::array radius = {
        FreeField::ofReal(header.wavelength, "the wavelength"),
        FreeField::ofReal(header.radius, "the diffractometer radius"),
    };
    ReadTrace trace;
    if (readFreeFormat(source, radius, &trace, held) == ReadResult::EndOfInput) {
        headerEnded(source, "the wavelength and the diffractometer radius");
    }
    if (warnings != nullptr) {
        std::string text = wavelengthWarning(source.name(), trace.fieldLine()[0], header.wavelength);
        if (!text.empty()) warnings->push_back(std::move(text));
    }

    const std::array system = {FreeField::ofInteger(header.crystalSystem, "the crystal-system code")};
    if (readFreeFormat(source, system, nullptr, held) == ReadResult::EndOfInput) {
        headerEnded(source, "the crystal-system code");
    }
    // readProblemFrom dereferences the same lookup without testing it and relies on this check.
    if (!crystalSystemFromCode(header.crystalSystem)) {
        throw InputError(lineLabel(source) + ": crystal-system code must be 1 to 8, got " +
                         std::to_string(header.crystalSystem));
    }

    CellDimensions& cell = header.trialCell;
    const std::array trial = {
        FreeField::ofReal(cell.a, "a of the trial cell"),     FreeField::ofReal(cell.b, "b of the trial cell"),
        FreeField::ofReal(cell.c, "c of the trial cell"),     FreeField::ofReal(cell.alpha, "alpha of the trial cell"),
        FreeField::ofReal(cell.beta, "beta of the trial cell"), FreeField::ofReal(cell.gamma, "gamma of the trial cell"),
    };
    if (readFreeFormat(source, trial, nullptr, held) == ReadResult::EndOfInput) {
        headerEnded(source, "the six trial cell dimensions");
    }
}

// Hands the layout warnings over also when a read fails part-way.
struct WarningsOnExit {
    // Held by reference: the warnings object must be declared before this one, so that it is
    // destroyed after it.
    const ReflectionLayoutWarnings& found;
    std::vector<std::string>* to;
    ~WarningsOnExit() {
        if (to != nullptr) found.appendTo(*to);
    }
};

void readReflectionsHeld(LineSource& source, std::vector<ObservedLine>& lines, std::vector<std::string>* warnings,
                         const HeldConversionFlags& held) {
    // The limit is tested before each push_back, so this one reservation suffices and the vector
    // does not reallocate while it fills.
    if (lines.capacity() < static_cast<std::size_t>(kMaxReflections)) lines.reserve(kMaxReflections);
    ReflectionLayoutWarnings layout(source.name());
    const WarningsOnExit handOver{layout, warnings};
    ReadTrace trace;
    while (true) {
        // Fresh for each record: an empty value then keeps the member's initial value, not the
        // previous reflection's.
        ObservedLine line;
        const int number = static_cast<int>(lines.size()) + 1;
        const std::array fields = {
            FreeField::ofInteger(line.h, "h", number),
            FreeField::ofInteger(line.k, "k", number),
            FreeField::ofInteger(line.l, "l", number),
            FreeField::ofReal(line.twoThetaObs, "the observed 2-theta", number),
            FreeField::ofReal(line.weight, "the weight", number),
        };
        // Reached both at a clean end and in the middle of a record; either way the partly filled
        // line is dropped.
        if (readFreeFormat(source, fields, &trace, held) == ReadResult::EndOfInput) {
            layout.cutOff(static_cast<int>(lines.size()) + 1, trace);
            break;
        }
        // Tested only after a complete record was read, so a file with exactly kMaxReflections
        // passes and the next full record is refused.
        if (lines.size() == static_cast<std::size_t>(kMaxReflections)) {
            throw InputError(lineLabel(source) + ": more than " + std::to_string(kMaxReflections) +
                             " reflection lines; the program holds at most " + std::to_string(kMaxReflections) +
                             ", so the file is refused as a whole");
        }
        for (const std::int32_t index : {line.h, line.k, line.l}) {
            // Widened first because the magnitude of -2147483648 does not fit in 32 bits.
            if (std::abs(static_cast<std::int64_t>(index)) > kMaxMillerIndex) {
                throw InputError(lineLabel(source) + ": Miller index " + std::to_string(index) + " of reflection " +
                                 std::to_string(lines.size() + 1) + " is too large (at most " +
                                 std::to_string(kMaxMillerIndex) + " in magnitude)");
            }
        }
        line.sourceLine = source.lineNumber();
        lines.push_back(line);
        // The line is already stored, so size() is its own number, counted from 1.
        layout.complete(static_cast<int>(lines.size()), line, trace);
    }
}

}  // namespace

void readHeader(LineSource& source, InputHeader& header) {
    const HeldConversionFlags held;
    readHeaderHeld(source, header, held);
}

void readReflections(LineSource& source, std::vector<ObservedLine>& lines, std::vector<std::string>* warnings) {
    const HeldConversionFlags held;
    readReflectionsHeld(source, lines, warnings, held);
}

void readProblemFrom(LineSource& source, ReadOutcome& outcome) {
    // No arithmetic of the run happens while a file is read: the flags are
    // held once over all its numbers.
    const HeldConversionFlags held;
    Problem& p = outcome.problem;
    p.source = source.name();
    try {
        InputHeader header;
        readHeaderHeld(source, header, held, &outcome.warnings);
        // Copied only once all four records are accepted; a header that fails leaves these fields
        // as they were.
        p.title = header.title;
        p.wavelength = header.wavelength;
        p.radius = header.radius;
        p.crystalSystem = *crystalSystemFromCode(header.crystalSystem);
        p.trialCell = header.trialCell;
        // Taken before the reflections are read, while the source still stands on the trial cell's
        // last line.
        p.trialCellLine = source.lineNumber();
        outcome.headerComplete = true;
        // Fills p.lines directly, so reflections read before a failure stay in the outcome.
        readReflectionsHeld(source, p.lines, &outcome.warnings, held);
    } catch (const CohencellError& e) {
        outcome.failure = e.failure;
        // A file or line already set by the thrower is kept; otherwise the place where reading
        // stopped is used.
        if (outcome.failure->file.empty()) outcome.failure->file = source.name();
        if (outcome.failure->fileLine == 0) outcome.failure->fileLine = source.lineNumber();
    }
}

}  // namespace cohencell

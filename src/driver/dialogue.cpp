/*
 * Holds the console dialogue: it prints the banner and prompts, reads the answers from a
 * LineSource and turns them into file names and a correction choice. File names follow a fixed
 * eight-character rule in buildFileName, and fileNameWarnings explains afterwards when that rule
 * gives a name the user may not expect. Input that ends at a prompt raises an InputError naming
 * the prompt. refinementMode maps the chosen code to the number used for the refinement mode.
 */
#include "dialogue.hpp"

#include <array>
#include <cctype>

#include "../errors.hpp"
#include "../input/free_format.hpp"
#include "version.hpp"

namespace cohencell {
namespace {

// The number of typed characters that count in a file name. The padded default name and the
// wording of the warnings repeat this length, so they must change with it.
constexpr std::size_t kAnswerLength = 8;

void say(std::ostream& out, const char* line) { out << line << '\n'; }

[[noreturn]] void endedAt(const LineSource& console, const char* prompt) {
    throw InputError(console.name() + ": input ended at the " + prompt + " prompt");
}

// The prompts are written without flushing, so the flush here makes them visible before the
// program waits for an answer.
std::string readAnswerLine(LineSource& console, std::ostream& out, const char* prompt) {
    out.flush();
    std::string line;
    if (!console.nextLine(line)) endedAt(console, prompt);
    return line;
}

}  // namespace

// Builds three forms of the answer: "sample" gives answer "sample" padded to eight characters,
// built as that plus ".TRV" and four blanks, and path "sample.TRV". Leading blanks use up the
// eight characters: two blanks and "quartz1" give the path "quartz.TRV".
FileName buildFileName(const std::string& typedLine, const std::string& extension) {
    FileName name;
    name.typed = typedLine;
    name.answer = typedLine.substr(0, kAnswerLength);
    name.answer.resize(kAnswerLength, ' ');
    // Looks only at the eight characters kept, so text that starts after eight blanks also gives
    // the default. Replacing a blank answer here guarantees that the searches below find a
    // character.
    if (name.answer.find_first_not_of(' ') == std::string::npos) name.answer = "TORVA   ";
    name.built = name.answer + extension + "    ";
    const std::size_t first = name.answer.find_first_not_of(' ');
    const std::size_t last = name.answer.find_last_not_of(' ');
    // Only the outer blanks are removed; "my data" becomes "my data.TRV".
    name.path = name.answer.substr(first, last - first + 1) + extension;
    return name;
}

namespace {

std::string withoutBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Only the text is raised to upper case, so `end` has to be given in capitals; ".trv" then matches
// ".TRV".
bool endsWithIgnoringCase(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(text[text.size() - end.size() + i])));
        if (a != end[i]) return false;
    }
    return true;
}

}  // namespace

// Returns either nothing or a single sentence put together from the conditions that apply.
// "sample.TRV" is cut to "sample.T", so the path becomes "sample.T.TRV" and the advice is to type
// the name without ".TRV". "abc.TRV" is not cut, but still becomes "abc.TRV.TRV".
std::vector<std::string> fileNameWarnings(const FileName& name, const std::string& what) {
    const std::string typed = withoutBlanks(name.typed);
    // Blanks and tabs beyond the eighth character lose nothing, so they do not count as a cut.
    const bool cut = name.typed.size() > kAnswerLength &&
                     name.typed.find_first_not_of(" \t", kAnswerLength) != std::string::npos;
    std::string extension;
    for (const char* e : {".TRV", ".OUT"}) {
        // Taken from the typed text rather than from the list, so the message repeats the user's
        // own spelling, such as ".trv".
        if (endsWithIgnoringCase(typed, e)) extension = typed.substr(typed.size() - 4);
    }
    const bool dotted = extension.empty() && typed.find('.') != std::string::npos;
    if (!cut && extension.empty() && !dotted) return {};
    // Relies on the added extension being four characters long, as ".TRV" and ".OUT" are.
    const std::string added = name.path.substr(name.path.size() - 4);
    std::string text = "the " + what + " name answer '" + typed + "'";
    if (!extension.empty()) text += " already ends in " + extension + (cut ? " and" : ",");
    if (dotted) text += " has an extension of its own" + std::string(cut ? " and" : ",");
    if (cut) {
        text += " is longer than 8 characters: only '" + withoutBlanks(name.answer) + "' counts, and " + added +
                " is added";
    } else {
        text += " and " + added + " is added to it";
    }
    text += ", so the " + what + " is " + name.path;
    if (!extension.empty()) {
        text += "; type the name without " + extension;
    } else if (cut) {
        text += "; give the file a name of at most 8 characters before " + added;
    }
    return {text};
}

std::int32_t refinementMode(CorrectionCode code) {
    // Codes 1 to 5 become -1, 0, 1, 4 and 2. The two replacements must stay in this order: code 5
    // starts as 3 and becomes 2, and if that came first the other test would turn it into 4, the
    // mode of code 4.
    std::int32_t mode = codeOf(code) - 2;
    if (mode == 2) mode = 4;
    if (mode == 3) mode = 2;
    return mode;
}

void writeBanner(std::ostream& out) {
    say(out, " Least-Squares Refinement of Cell Dimensions from Powder Data");
    say(out, " by the Cohen Method");
    out << " cohencell " << kVersion << '\n';
    say(out, " Unit-cell refinement from indexed powder lines");
    say(out, " Results are only as good as the indexing");
}

FileName askInputFileName(LineSource& console, std::ostream& out) {
    say(out, "Input Data Filename (Extension must be .TRV)");
    say(out, "Default: TORVA.TRV");
    return buildFileName(readAnswerLine(console, out, "input file-name"), ".TRV");
}

FileName askReportFileName(LineSource& console, std::ostream& out) {
    say(out, "Output Data Filename (Extension will be .OUT)");
    say(out, "Existing file will be overwritten!");
    say(out, "Default: TORVA.OUT");
    return buildFileName(readAnswerLine(console, out, "report file-name"), ".OUT");
}

void confirmReportFile(std::ostream& out, const FileName& report) {
    say(out, " ");
    say(out, " ");
    out << "Opening file " << report.built << " for output" << '\n';
}

// Shows the menu again until the number read is a known code, starting from the code already in
// `choice`. The constants are asked for only with code 1; for the other codes choice.constants is
// left as it was.
void askCorrectionCode(LineSource& console, std::ostream& out, CorrectionChoice& choice) {
    std::int32_t typed = codeOf(choice.code);
    // The field is tied to `typed`, so each read in the loop changes the variable that the loop
    // condition tests.
    const std::array code = {FreeField::ofInteger(typed, "the correction code")};
    do {
        say(out, " Input Instrumental Correction Codes");
        say(out, "   1: Correct TwoTheta Values for known Zero Error, etc");
        say(out, "   2: No Instrumental Correction");
        say(out, "   3: Include Zero Error");
        say(out, "   4: Include SSD");
        say(out, "   5: Include Zero Error & SSD");
        say(out, " ");
        out.flush();
        if (readFreeFormat(console, code) == ReadResult::EndOfInput) endedAt(console, "correction-code");
    } while (!correctionCodeFromCode(typed));
    // The loop ends only when the conversion succeeds, so the same conversion has a value here.
    choice.code = *correctionCodeFromCode(typed);

    if (choice.code == CorrectionCode::KnownConstants) {
        say(out, " Correction data for obs. TwoTheta values:");
        say(out, " Input Zero Error, SSD (mm) & mu (1/mm)");
        out.flush();
        // The fields refer to the caller's constants, so the numbers are stored straight into
        // `choice` with no copying back.
        InstrumentConstants& k = choice.constants;
        const std::array constants = {
            FreeField::ofReal(k.zeroError, "the zero error"),
            FreeField::ofReal(k.ssd, "the SSD"),
            FreeField::ofReal(k.mu, "mu"),
        };
        if (readFreeFormat(console, constants) == ReadResult::EndOfInput) {
            endedAt(console, "zero-error, SSD and mu");
        }
    }
}

}  // namespace cohencell

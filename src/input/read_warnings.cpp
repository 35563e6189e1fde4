/*
 * Turns the layout of reflection records and two header mistakes into warning text, without
 * rejecting any input. After a reflection is read, complete() compares the lines its values came
 * from with what was left unread and composes at most one warning, which NamedReflections either
 * stores or only counts. cutOff() keeps its text apart, so appendTo() can put it after the named
 * warnings and their count. In the helpers and in wavelengthWarning an empty string means there is
 * nothing to report.
 */
#include "read_warnings.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "../labels.hpp"

namespace cohencell {
namespace {

// Indexed by field number: the order must match the cases of valueText and the entries of
// trace.fieldLine().
constexpr std::array<const char*, 5> kFieldNames = {"h", "k", "l", "2-theta", "weight"};

// Ten significant digits without trailing zeros, so 47.300 is shown as 47.3; the longest such text
// fits the buffer easily.
std::string shortest(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
}

std::string lineText(int line) { return "line " + std::to_string(line); }

std::string valueText(const ObservedLine& read, std::size_t field) {
    switch (field) {
        case 0: return std::to_string(read.h);
        case 1: return std::to_string(read.k);
        case 2: return std::to_string(read.l);
        case 3: return shortest(read.twoThetaObs);
        default: return shortest(read.weight);
    }
}

// "its weight (3) from line 9" or "its l (0) from line 9 and its 2-theta (2) and weight (1) from line 10"
std::string borrowed(const ObservedLine& read, const ReadTrace& trace) {
    std::vector<std::string> parts;
    int current = 0;
    std::vector<std::string> names;
    // Closes the group of fields gathered from one line; with no names gathered it adds nothing,
    // so the first call in the loop is harmless.
    auto flush = [&] {
        if (!names.empty()) parts.push_back("its " + listedInProse(names) + " from " + lineText(current));
        names.clear();
    };
    for (std::size_t f = 0; f < trace.fieldLine().size() && f < kFieldNames.size(); ++f) {
        const int line = trace.fieldLine()[f];
        if (line == 0 || line == trace.firstLine) continue;
        if (line != current) flush();
        current = line;
        names.push_back(std::string(kFieldNames[f]) + " (" + valueText(read, f) + ")");
    }
    // No change of line follows the last group, so it is closed here.
    flush();
    return listedInProse(parts);
}

int valuesOn(const ReadTrace& trace, int line) {
    int n = 0;
    for (const int l : trace.fieldLine()) n += l == line ? 1 : 0;
    return n;
}

// The cast matters: std::isdigit is undefined for a negative char, which a non-ASCII byte can be.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The first "33,153" of a line: a decimal comma, which the reader takes as a
// separator; empty when the line has no comma between two digits.
std::string decimalComma(std::string_view text, std::string& before, std::string& after) {
    // The bounds keep both neighbours of the comma inside the text, so a comma at either end is
    // never examined.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] != ',' || !isDigit(text[i - 1]) || !isDigit(text[i + 1])) continue;
        std::size_t start = i;
        while (start > 0 && (isDigit(text[start - 1]) || text[start - 1] == '-' || text[start - 1] == '+')) --start;
        std::size_t end = i + 1;
        while (end < text.size() && isDigit(text[end])) ++end;
        before = text.substr(start, i - start);
        after = text.substr(i + 1, end - i - 1);
        return std::string(text.substr(start, end - start));
    }
    return {};
}

}  // namespace

std::string numbersIn(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == ',')) ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t' && text[pos] != ',') ++pos;
        // Only separators were left at the end of the text.
        if (pos == start) break;
        const std::string_view token = text.substr(start, pos - start);
        double value = 0.0;
        // Words that are not reals are dropped, and so is a token containing a slash; "2,0 abc
        // 47.300" gives "2 0 47.300", each number spelled as in the input.
        if (token.find('/') == std::string_view::npos && parseReal(token, value)) {
            if (!out.empty()) out += ' ';
            out += token;
        }
    }
    return out;
}

bool startsWithByteOrderMark(std::string_view title) { return title.starts_with("\xEF\xBB\xBF"); }

std::string byteOrderMarkWarning(const std::string& source) {
    return source + " line 1: the file starts with a UTF-8 byte-order mark (the bytes EF BB BF), which is read as "
           "the first 3 of the title's " + std::to_string(kTitleLength) + " characters: the report shows them before "
           "the title and keeps only the title's first " + std::to_string(kTitleLength - 3) + " characters; save the "
           "file as plain text without a byte-order mark";
}

// Bragg's law, lambda = 2 d sin theta: the observed 1/d^2 of a line is
// (2 sin theta / lambda)^2, and the calculated 2-theta is 2 arcsin(lambda / 2d).
std::string wavelengthWarning(const std::string& source, int line, double wavelength) {
    // NaN fails the first test and positive infinity the second, so both are reported.
    if (wavelength > 0.0 && std::isfinite(wavelength)) return {};
    std::string text = fileLineLabel(source, line) + ": the wavelength is read as " + shortest(wavelength) +
                       ", but a wavelength is a positive number of Angstrom";
    if (wavelength < 0.0 && std::isfinite(wavelength)) {
        return text + "; the observed 1/d^2 = (2 sin theta / lambda)^2 takes only its size, so the cell is refined "
               "as for " + shortest(-wavelength) + ", but the calculated 2-theta values of the report, 2 arcsin(lambda "
               "/ 2d), come out negative; give the wavelength without the minus sign";
    }
    if (wavelength == 0.0) text += "; the observed 1/d^2 = (2 sin theta / lambda)^2 divides by it";
    // Zero, NaN and the infinities end here; only zero gets the extra clause.
    return text + "; give the wavelength of the radiation (1.540598 for Cu K-alpha1)";
}

void ReflectionLayoutWarnings::complete(int reflection, const ObservedLine& read, const ReadTrace& trace) {
    // Most reflections stand on a line of their own with nothing after them.
    const bool oneLine = trace.lastLine == trace.firstLine;
    const std::string_view rest = trace.unread();
    // Leaves before any string is built; text after a closing slash is not held against the
    // reflection.
    if (oneLine && (trace.endedBySlash || rest.find_first_not_of(" \t") == std::string_view::npos)) return;
    const std::string taken = borrowed(read, trace);
    // A record may end on a later line without taking a value from it, so a borrowed value is
    // required too.
    const bool spans = trace.lastLine != trace.firstLine && !taken.empty();
    const std::string unread = trace.endedBySlash ? std::string() : numbersIn(trace.unread());
    if (!spans && unread.empty()) return;
    // Asked only once a warning is certain, because a refusal is counted; asked before the text is
    // composed, so a warning past the limit costs no formatting.
    if (!named_.nameNext()) return;
    const std::string r = "reflection " + std::to_string(reflection);
    std::string text = source_ + " " + lineText(trace.firstLine) + ": " + r;
    if (spans) {
        text += " has " + std::to_string(valuesOn(trace, trace.firstLine)) + " of its 5 values on " +
                lineText(trace.firstLine) + " and takes " + taken;
        if (!unread.empty()) {
            text += ", whose rest (" + unread + ") is not read: the reflection on " + lineText(trace.lastLine) +
                    " is lost";
        } else {
            text += ": if a value is missing on " + lineText(trace.firstLine) +
                    ", every reflection after it is read out of step";
        }
        text += "; give each reflection its five values h k l 2-theta weight on a line of its own";
    } else {
        text += " (" + std::to_string(read.h) + " " + std::to_string(read.k) + " " + std::to_string(read.l) +
                ") is read with 2-theta " + shortest(read.twoThetaObs) + " and weight " + shortest(read.weight) +
                " and leaves " + unread + " unread";
        std::string before, after;
        // For "1 0 1 20,5 1" the reader takes 2-theta 20 and weight 5 and leaves 1 unread; the
        // comma found here explains why, and the advice becomes 20.5.
        const std::string comma = decimalComma(trace.line, before, after);
        if (!comma.empty()) {
            text += "; a comma separates values, so " + comma + " is read as " + before + " and " + after +
                    ": write " + before + "." + after + " with a decimal point";
        } else {
            text += "; only five values are read from a reflection line: give each reflection a line of its own";
        }
    }
    named_.name(std::move(text));
}

void ReflectionLayoutWarnings::cutOff(int reflection, const ReadTrace& trace) {
    int given = 0;
    int last = 0;
    for (const int line : trace.fieldLine()) {
        if (line != 0) {
            ++given;
            // Ends as the line of the last field that got a value, which is where the warning
            // points.
            last = line;
        }
    }
    // The file ended before this reflection had any value, so nothing was cut off.
    if (given == 0) return;
    cutOff_ = source_ + " " + lineText(last) + ": the file ends inside reflection " + std::to_string(reflection) +
              ", which has " + std::to_string(given) + " of its 5 values, so it is not read; give it h k l 2-theta "
              "weight";
}

bool NamedReflections::nameNext() {
    // Only name() makes shown_ grow, so a true answer must be followed by it or the limit is not
    // kept.
    if (static_cast<int>(shown_.size()) < kReflectionWarningsShown) return true;
    ++hidden_;
    return false;
}

void NamedReflections::appendTo(std::vector<std::string>& warnings, const std::string& source) const {
    warnings.insert(warnings.end(), shown_.begin(), shown_.end());
    // With eight warnings, five are stored and hidden_ is 3, giving one closing line; with five or
    // fewer there is none.
    if (hidden_ == 0) return;
    warnings.push_back((source.empty() ? std::string() : source + ": ") + std::to_string(hidden_) +
                       " more reflection(s) " + kind_ + " (the first " + std::to_string(kReflectionWarningsShown) +
                       " are named above)");
}

void ReflectionLayoutWarnings::appendTo(std::vector<std::string>& warnings) const {
    named_.appendTo(warnings, source_);
    if (!cutOff_.empty()) warnings.push_back(cutOff_);
}

}  // namespace cohencell

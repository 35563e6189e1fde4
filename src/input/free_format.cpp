#include "free_format.hpp"

#include <algorithm>
#include <charconv>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "../errors.hpp"
#include "../labels.hpp"
#include "../platform/fp_flags.hpp"

namespace cohencell {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool endsValue(char c) { return isBlank(c) || c == ',' || c == '/'; }

// The text as found, cut when long, with control bytes made visible.
std::string quoted(std::string_view token) {
    constexpr std::size_t kShown = 40;
    std::string shown = "'";
    for (std::size_t i = 0; i < token.size() && i < kShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(token[i]);
        if (c < 0x20 || c == 0x7f) {
            static const char kHex[] = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 0xf];
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (token.size() <= kShown) return shown + "'";
    return shown + "...' (" + std::to_string(token.size()) + " characters)";
}

// Rewrites a real of valid form for strtod (mantissa, 'e', exponent);
// false when the form is invalid.
bool normalReal(std::string_view text, std::string& normal) {
    normal.clear();
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) normal.push_back(text[pos++]);
    int mantissaDigits = 0;
    for (; pos < text.size() && isDigit(text[pos]); ++pos, ++mantissaDigits) normal.push_back(text[pos]);
    if (pos < text.size() && text[pos] == '.') {
        normal.push_back(text[pos++]);
        for (; pos < text.size() && isDigit(text[pos]); ++pos, ++mantissaDigits) normal.push_back(text[pos]);
    }
    if (mantissaDigits == 0) return false;
    if (pos == text.size()) return true;
    const char c = text[pos];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
        ++pos;
    } else if (c != '+' && c != '-') {
        return false;
    }
    normal.push_back('e');
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) normal.push_back(text[pos++]);
    int exponentDigits = 0;
    for (; pos < text.size() && isDigit(text[pos]); ++pos, ++exponentDigits) normal.push_back(text[pos]);
    return exponentDigits > 0 && pos == text.size();
}

// A text of the right form whose value does not fit its type.
bool outOfRange(const FreeField& field, std::string_view token) {
    if (field.integer != nullptr) {
        const std::size_t first = (!token.empty() && (token[0] == '+' || token[0] == '-')) ? 1 : 0;
        return token.size() > first && token.find_first_not_of("0123456789", first) == std::string_view::npos;
    }
    std::string normal;
    return normalReal(token, normal);
}

[[noreturn]] void invalidValue(const LineSource& source, const FreeField& field, std::string_view token) {
    const char* expected = field.integer != nullptr ? "an integer" : "a real number";
    const char* range = field.integer != nullptr ? " (beyond the range of a 32-bit integer)"
                                                 : " (beyond the range of a double)";
    throw InputError(fileLineLabel(source.name(), source.lineNumber()) + ": expected " + expected +
                     " for " + field.description() + ", found " + quoted(token) +
                     (outOfRange(field, token) ? range : ""));
}

void assign(const LineSource& source, const FreeField& field, std::string_view token) {
    bool valid = field.integer != nullptr ? parseInteger(token, *field.integer) : parseReal(token, *field.real);
    if (!valid) invalidValue(source, field, token);
}

}  // namespace

std::string FreeField::description() const {
    std::string text(name);
    if (reflection > 0) text += " of reflection " + std::to_string(reflection);
    return text;
}

bool parseInteger(std::string_view text, std::int32_t& value) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    if (pos == text.size()) return false;
    std::int64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        if (!isDigit(text[pos])) return false;
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<std::int32_t>::max()) return false;
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

bool parseReal(std::string_view text, double& value) {
    std::string normal;
    if (!normalReal(text, normal)) return false;
    // Converting text is not arithmetic of the run: its overflow or inexact
    // flags must not reach the floating-point watch. Those it raises are
    // cleared again, those raised before stay. (Kept as a bit set, not with
    // fesetexceptflag: MinGW-w64 writes that into the trap mask.)
    const int saved = std::fetestexcept(FE_ALL_EXCEPT);
    double converted = 0.0;
    bool done = false;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    // std::from_chars and strtod both round correctly to the nearest double;
    // from_chars takes no sign '+' and leaves values beyond the range (or
    // below it) to strtod, whose results there the program has always used.
    const char* first = normal.data();
    const char* last = first + normal.size();
    if (first != last && *first == '+') ++first;
    const std::from_chars_result r = std::from_chars(first, last, converted, std::chars_format::general);
    done = r.ec == std::errc() && r.ptr == last;
#endif
    if (!done) converted = std::strtod(normal.c_str(), nullptr);
    const int raised = std::fetestexcept(FE_ALL_EXCEPT) & ~saved;
    if (raised != 0) platform::clearFlags(raised);
    if (!std::isfinite(converted)) return false;  // beyond the range of a double
    value = converted;
    return true;
}

ReadResult readFreeFormat(LineSource& source, std::span<const FreeField> fields, ReadTrace* trace) {
    // The line being read lives in the trace when there is one.
    std::string localLine;
    std::string& line = trace != nullptr ? trace->line : localLine;
    if (trace != nullptr) {
        trace->lines.fill(0);
        trace->fields = std::min(fields.size(), kMaxReadFields);
        trace->firstLine = trace->lastLine = 0;
        trace->endedBySlash = false;
        trace->unreadFrom = 0;
        line.clear();
    }
    auto took = [&](std::size_t field) {
        if (trace == nullptr) return;
        if (field < kMaxReadFields) trace->lines[field] = source.lineNumber();
        if (trace->firstLine == 0) trace->firstLine = source.lineNumber();
    };
    auto finish = [&](std::size_t pos, bool slash) {
        if (trace == nullptr) return;
        trace->lastLine = source.lineNumber();
        trace->endedBySlash = slash;
        trace->unreadFrom = pos;
    };
    std::size_t next = 0;
    bool afterComma = true;  // a comma before the first value is an empty value
    std::size_t pos = 0;
    while (next < fields.size()) {
        if (!source.nextLine(line)) return ReadResult::EndOfInput;
        pos = 0;
        while (next < fields.size()) {
            while (pos < line.size() && isBlank(line[pos])) ++pos;
            if (pos == line.size()) break;  // a line end separates like a blank
            const char c = line[pos];
            if (c == ',') {
                if (afterComma) {
                    if (trace != nullptr && trace->firstLine == 0) trace->firstLine = source.lineNumber();
                    ++next;  // empty value
                }
                afterComma = true;
                ++pos;
                continue;
            }
            if (c == '/') {
                finish(pos + 1, true);
                return ReadResult::Complete;
            }
            const std::size_t start = pos;
            while (pos < line.size() && !endsValue(line[pos])) ++pos;
            const std::string_view token = std::string_view(line).substr(start, pos - start);
            afterComma = false;

            const std::size_t star = token.find('*');
            if (star == std::string_view::npos) {
                assign(source, fields[next], token);
                took(next);
                ++next;
                continue;
            }
            std::int32_t repeat = 0;
            const std::string_view count = token.substr(0, star);
            const bool countValid = !count.empty() && count[0] != '+' && count[0] != '-' &&
                                    parseInteger(count, repeat) && repeat > 0;
            if (!countValid) {
                throw InputError(fileLineLabel(source.name(), source.lineNumber()) +
                                 ": expected a repeat count (a positive integer before '*') for " +
                                 fields[next].description() + ", found " + quoted(token));
            }
            const std::string_view repeated = token.substr(star + 1);
            for (std::int32_t r = 0; r < repeat && next < fields.size(); ++r, ++next) {
                if (!repeated.empty()) {
                    assign(source, fields[next], repeated);
                    took(next);
                }
            }
        }
    }
    finish(pos, false);
    return ReadResult::Complete;
}

}  // namespace cohencell

/*
 * Reads values separated by blanks, commas or line ends into a list of typed fields, taking as
 * many lines as the fields need. On SSE2 targets a line of 16 to 64 bytes without comma, slash or
 * '*' is split by means of a bit mask; other lines go byte by byte, and both ways hand each value
 * to assign(). The next field and the memory of a pending comma carry over from line to line, so
 * the two ways can alternate within one read. A value that does not convert ends the read with an
 * InputError naming the line and the field.
 */
#include "free_format.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "../errors.hpp"
#include "../labels.hpp"
#include "number_text.hpp"

namespace cohencell {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool endsValue(char c) { return isBlank(c) || c == ',' || c == '/'; }

// The text as found, cut when long, with control bytes made visible.
std::string quoted(std::string_view token) {
    constexpr std::size_t kShown = 40;
    std::string shown = "'";
    for (std::size_t i = 0; i < token.size() && i < kShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(token[i]);
        // The byte is taken as unsigned so that those from 0x80 up are not negative and pass
        // through unchanged; an escape byte is shown as \x1b.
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

// A text of the right form whose value does not fit its type.
bool outOfRange(const FreeField& field, std::string_view token) {
    // Called once conversion has failed, so a sign and digits alone can only mean a number too
    // large: 99999999999 counts as out of range, while 12a or a lone + does not.
    if (field.integer != nullptr) {
        const std::size_t first = (!token.empty() && (token[0] == '+' || token[0] == '-')) ? 1 : 0;
        return token.size() > first && token.find_first_not_of("0123456789", first) == std::string_view::npos;
    }
    return hasRealForm(token);
}

[[noreturn]] void invalidValue(const LineSource& source, const FreeField& field, std::string_view token) {
    const char* expected = field.integer != nullptr ? "an integer" : "a real number";
    const char* range = field.integer != nullptr ? " (beyond the range of a 32-bit integer)"
                                                 : " (beyond the range of a double)";
    throw InputError(fileLineLabel(source.name(), source.lineNumber()) + ": expected " + expected +
                     " for " + field.description() + ", found " + quoted(token) +
                     (outOfRange(field, token) ? range : ""));
}

// A field is an integer when its `integer` pointer is set; otherwise `real` is dereferenced and
// must not be null.
void assign(const LineSource& source, const FreeField& field, std::string_view token) {
    bool valid = field.integer != nullptr ? parseInteger(token, *field.integer) : convertRealUnheld(token, *field.real);
    if (!valid) invalidValue(source, field, token);
}

#if defined(__SSE2__)
// A line of 16 to 64 bytes, 16 at a time (the last 16 read again where the
// line is not a multiple of 16 long, so that nothing outside it is read):
// its blanks (space, tab) as bits, bit i for byte i and every bit past the
// line set, and whether it holds a comma, a slash or a '*' (which only the
// byte-by-byte reading handles).
struct BlankMask {
    std::uint64_t blanks = 0;
    bool plain = false;
};

// The size must be 16 to 64: a shorter line would make size - 16 wrap round, and a longer one
// would need more bits than the mask has.
BlankMask blankMask(std::string_view line) {
    const std::size_t size = line.size();
    std::uint64_t blanks = 0;
    unsigned special = 0;
    auto chunk = [&](std::size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at));
        const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
        const __m128i other = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')),
                                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('/'))),
                                           _mm_cmpeq_epi8(v, _mm_set1_epi8('*')));
        blanks |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(blank))} << at;
        special |= static_cast<unsigned>(_mm_movemask_epi8(other));
    };
    std::size_t at = 0;
    for (; at + 16 <= size; at += 16) chunk(at);
    // For 20 bytes the second chunk starts at 4, not 16; bytes 4 to 15 are seen twice, which is
    // harmless because their bits are combined with OR.
    if (at < size) chunk(size - 16);
    BlankMask mask;
    // Setting the bits past the end makes the line end look like a blank, so a last value stops
    // there. Shifting a 64-bit number by 64 is undefined, hence the separate case for a full line.
    mask.blanks = size == 64 ? blanks : blanks | (~std::uint64_t{0} << size);
    mask.plain = special == 0;
    return mask;
}
#endif

}  // namespace

std::string FreeField::description() const {
    std::string text(name);
    // Reflections count from 1; with 0 or less the name stands alone.
    if (reflection > 0) text += " of reflection " + std::to_string(reflection);
    return text;
}

ReadResult readFreeFormat(LineSource& source, std::span<const FreeField> fields, ReadTrace* trace) {
    // Lives until the whole read is over, so it spans every conversion made by the overload below,
    // which itself never uses the argument.
    const HeldConversionFlags held;
    return readFreeFormat(source, fields, trace, held);
}

ReadResult readFreeFormat(LineSource& source, std::span<const FreeField> fields, ReadTrace* trace,
                          const HeldConversionFlags& /*held*/) {
    // The line being read lives in the trace when there is one.
    std::string_view localLine;
    // A reference, so each nextLine also updates trace->line, and the caller can find the unread
    // rest of the last line there from unreadFrom on.
    std::string_view& line = trace != nullptr ? trace->line : localLine;
    if (trace != nullptr) {
        trace->lines.fill(0);
        trace->fields = std::min(fields.size(), kMaxReadFields);
        trace->firstLine = trace->lastLine = 0;
        trace->endedBySlash = false;
        trace->unreadFrom = 0;
        line = {};
    }
    // An entry of `lines` left at 0 means that no value was assigned to that field; fields past
    // kMaxReadFields are read but not recorded.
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
    // With no fields at all no line is taken and the read is complete at once.
    while (next < fields.size()) {
        // Fields filled before the input ran out keep their new values; finish() is not called, so
        // lastLine stays 0 in the trace.
        if (!source.nextLine(line)) {
            line = {};
            return ReadResult::EndOfInput;
        }
        pos = 0;
#if defined(__SSE2__)
        // A line of 16 to 64 bytes of values and blanks only: each value runs
        // from a byte that is not a blank to the next blank, found from the
        // mask.
        if (line.size() >= 16 && line.size() <= 64) {
            const BlankMask mask = blankMask(line);
            if (mask.plain) {
                // In a line holding "10 20.5" and then blanks up to 16 bytes, bits 0, 1 and 3 to 6
                // are set: the first value is bytes 0 to 1 (end 2), the second bytes 3 to 6 (end
                // 7), and then no bit is left.
                std::uint64_t values = ~mask.blanks;
                while (next < fields.size() && values != 0) {
                    const int start = std::countr_zero(values);
                    const std::uint64_t blanksAfter = mask.blanks >> start;
                    // No blank bit remains only when the value runs to byte 63 of a 64-byte line;
                    // the count of trailing zeros would then be 64 and the end would overshoot.
                    const int end = blanksAfter == 0 ? 64 : start + std::countr_zero(blanksAfter);
                    // Needed here too: after this line, a comma opening the next one only
                    // separates and does not stand for an empty value.
                    afterComma = false;
                    assign(source, fields[next],
                           line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
                    took(next);
                    ++next;
                    pos = static_cast<std::size_t>(end);
                    // Clears the bits of the value just read; an end of 64 is set apart because a
                    // shift by 64 is undefined.
                    values = end == 64 ? 0 : values & (~std::uint64_t{0} << end);
                }
                // The line is used up or the fields are full; the outer condition tells which, and
                // the byte loop must not read the line again.
                continue;
            }
        }
#endif
        while (next < fields.size()) {
            while (pos < line.size() && isBlank(line[pos])) ++pos;
            if (pos == line.size()) break;  // a line end separates like a blank
            const char c = line[pos];
            if (c == ',') {
                // In "1,,3" the first comma only ends the 1, the second skips a field, which keeps
                // its old value, and 3 goes to the third. The state outlasts the line end, so "1,"
                // followed by a line ",3" reads the same.
                if (afterComma) {
                    if (trace != nullptr && trace->firstLine == 0) trace->firstLine = source.lineNumber();
                    ++next;  // empty value
                }
                afterComma = true;
                ++pos;
                continue;
            }
            // Fields not yet reached keep their old values. A slash after the last field's value
            // is not seen, since the loop has ended by then, and endedBySlash stays false.
            if (c == '/') {
                finish(pos + 1, true);
                return ReadResult::Complete;
            }
            const std::size_t start = pos;
            // Only the first '*' splits the value: 3*2*5 is a count of 3 and the text 2*5, which
            // then fails to convert.
            std::size_t star = std::string_view::npos;  // the first '*' of the value
            for (; pos < line.size() && !endsValue(line[pos]); ++pos) {
                if (line[pos] == '*' && star == std::string_view::npos) star = pos - start;
            }
            const std::string_view token = line.substr(start, pos - start);
            afterComma = false;

            if (star == std::string_view::npos) {
                assign(source, fields[next], token);
                took(next);
                ++next;
                continue;
            }
            std::int32_t repeat = 0;
            const std::string_view count = token.substr(0, star);
            // The empty test comes first because count[0] is read next; *5, +2*5 and 0*5 are all
            // refused.
            const bool countValid = !count.empty() && count[0] != '+' && count[0] != '-' &&
                                    parseInteger(count, repeat) && repeat > 0;
            if (!countValid) {
                throw InputError(fileLineLabel(source.name(), source.lineNumber()) +
                                 ": expected a repeat count (a positive integer before '*') for " +
                                 fields[next].description() + ", found " + quoted(token));
            }
            const std::string_view repeated = token.substr(star + 1);
            // 3*1.5 fills three fields, and 2* passes over two and leaves them as they were. A
            // count larger than the fields left is cut short without an error.
            for (std::int32_t r = 0; r < repeat && next < fields.size(); ++r, ++next) {
                if (!repeated.empty()) {
                    assign(source, fields[next], repeated);
                    took(next);
                }
            }
        }
    }
    // `pos` is just past the last value or comma used, so anything after it on the line is left
    // unread and unchecked.
    finish(pos, false);
    return ReadResult::Complete;
}

}  // namespace cohencell

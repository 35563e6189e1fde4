// Fuzz target for the free-format reader alone. The first input byte chooses
// the list of variables of each read (1 to 8 of them, integers or reals, by
// its bits); the rest is the text, read read after read until it ends or an
// invalid value stops it. Properties:
//  - parseInteger accepts exactly an optional sign and decimal digits whose
//    value fits in 32 bits, and then gives that value;
//  - every list of values that a read produced, written back out in a
//    canonical form (%d, %.17g, separated by commas, or by blanks and tabs
//    after some leading blanks), reads back as one complete read of one
//    line giving exactly the same values.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "errors.hpp"
#include "input/free_format.hpp"
#include "input/line_source.hpp"

using cohencell::FreeField;
using cohencell::ReadResult;

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "FUZZ PROPERTY VIOLATED: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

struct Values {
    std::vector<std::int32_t> integers;
    std::vector<double> reals;
};

std::vector<FreeField> fieldsFor(unsigned shape, Values& v) {
    const std::size_t count = 1 + (shape & 7u);
    v.integers.assign(count, 0);
    v.reals.assign(count, 0.0);
    std::vector<FreeField> fields;
    static constexpr const char* kIntegers[] = {"integer 1", "integer 2", "integer 3", "integer 4",
                                                "integer 5", "integer 6", "integer 7", "integer 8"};
    static constexpr const char* kReals[] = {"real 1", "real 2", "real 3", "real 4",
                                             "real 5", "real 6", "real 7", "real 8"};
    for (std::size_t i = 0; i < count; ++i) {
        const bool integer = ((shape >> 3) >> (i % 5)) & 1u;
        fields.push_back(integer ? FreeField::ofInteger(v.integers[i], kIntegers[i])
                                 : FreeField::ofReal(v.reals[i], kReals[i]));
    }
    return fields;
}

bool sameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// Independent statement of what an integer is.
void checkInteger(const std::string& text) {
    std::int32_t parsed = 0;
    const bool accepted = cohencell::parseInteger(text, parsed);
    std::size_t start = (!text.empty() && text[0] == '+') ? 1 : 0;
    // from_chars takes a leading '-' but not '+', and not both.
    bool wellFormed = start < text.size() && !(start == 1 && text.size() > 1 && text[1] == '-');
    std::int32_t expected = 0;
    if (wellFormed) {
        const char* first = text.data() + start;
        const char* last = text.data() + text.size();
        if (*first == '-' && first + 1 == last) wellFormed = false;
        const auto [ptr, ec] = std::from_chars(first, last, expected);
        wellFormed = wellFormed && ec == std::errc() && ptr == last;
    }
    if (accepted != wellFormed) fail("parseInteger('" + text + "') accepted=" + std::to_string(accepted));
    if (accepted && parsed != expected) fail("parseInteger('" + text + "') gave " + std::to_string(parsed));
}

std::string canonical(const std::vector<FreeField>& fields, const char* separator = ",") {
    std::string line;
    char buffer[64];
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += separator;
        if (fields[i].integer != nullptr) {
            std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(*fields[i].integer));
        } else {
            std::snprintf(buffer, sizeof buffer, "%.17g", *fields[i].real);
        }
        line += buffer;
    }
    return line;
}

// The values of a read written back out, separated by commas or (so that a
// line of 16 to 64 bytes is read from the mask of its blanks) by blanks and
// tabs after `lead` blanks, read back as one read of one line.
void checkRoundTrip(unsigned shape, const Values& original, const std::vector<FreeField>& fields,
                    const char* separator, std::size_t lead) {
    const std::string line = std::string(lead, ' ') + canonical(fields, separator);
    Values again;
    const auto fieldsAgain = fieldsFor(shape, again);
    // Start from other values, so that a variable the read leaves alone shows.
    for (auto& x : again.integers) x = 7;
    for (auto& x : again.reals) x = 7.0;
    std::istringstream text(line + "\nnext line\n");
    cohencell::StreamLineSource source(text, "round trip");
    ReadResult result{};
    try {
        result = cohencell::readFreeFormat(source, fieldsAgain);
    } catch (const cohencell::InputError& e) {
        fail("canonical line '" + line + "' refused: " + e.what());
    }
    if (result != ReadResult::Complete || source.lineNumber() != 1) fail("canonical line '" + line + "' not one read");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].integer != nullptr ? again.integers[i] != original.integers[i]
                                         : !sameBits(again.reals[i], original.reals[i])) {
            fail("canonical line '" + line + "' reads back differently at value " + std::to_string(i + 1));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned shape = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Every blank-, comma- or slash-separated piece, as an integer.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || std::strchr(" \t,/*\n\r", text[i]) != nullptr) {
            if (i > start) checkInteger(text.substr(start, i - start));
            start = i + 1;
        }
    }

    std::istringstream in(text);
    cohencell::StreamLineSource source(in, "fuzz input");
    Values values;
    const auto fields = fieldsFor(shape, values);
    for (int reads = 0; reads < 10000; ++reads) {
        try {
            if (cohencell::readFreeFormat(source, fields) == ReadResult::EndOfInput) break;
        } catch (const cohencell::InputError&) {
            break;  // an invalid value ends the reading, as it ends a run
        }
        for (const double x : values.reals) {
            if (!std::isfinite(x)) fail("a read produced a non-finite real");
        }
        checkRoundTrip(shape, values, fields, ",", 0);
        checkRoundTrip(shape, values, fields, (reads & 1) != 0 ? " \t" : " ", static_cast<std::size_t>(reads % 40));
    }
    return 0;
}

// List-directed ("free format") reading of numbers, as used for records 2
// onwards of the input data file and for the numeric console answers.
//
// One read fills a fixed list of variables, starting at the beginning of the
// next line and going on to further lines as needed (blank lines are passed
// over); the rest of its last line is then discarded. Values are separated by
// a comma, by blanks or tabs, or by a line end; blanks next to a comma belong
// to that one separator. An empty value (",," or a comma before the first
// value) leaves its variable unchanged, a slash ends the read at once, and
// r*v stands for r copies of v (r* for r empty values). Integers are an
// optional sign and digits; reals may add a decimal point and an exponent
// introduced by E, D or directly by its sign (1.5E2 = 1.5d2 = 1.5+2 = 150).
#pragma once

#include <cstdint>
#include <span>
#include <array>
#include <string>
#include <string_view>

#include "cohencell/numbers.hpp"
#include "line_source.hpp"

namespace cohencell {

// One variable of a read. Its name in messages ("the crystal-system code",
// "h of reflection 3") is put together only when a message needs it.
struct FreeField {
    std::int32_t* integer = nullptr;  // exactly one of the two targets is set
    double* real = nullptr;
    std::string_view name;            // "the weight"; must outlive the read
    int reflection = 0;               // > 0: the name goes on " of reflection N"

    static FreeField ofInteger(std::int32_t& target, std::string_view name, int reflection = 0) {
        return FreeField{&target, nullptr, name, reflection};
    }
    static FreeField ofReal(double& target, std::string_view name, int reflection = 0) {
        return FreeField{nullptr, &target, name, reflection};
    }
    std::string description() const;
};

enum class ReadResult { Complete, EndOfInput };

inline constexpr std::size_t kMaxReadFields = 8;  // the most variables one read fills

// Where one read found its values, for warnings about the layout of a file.
// The last line of the read is a view of the source's bytes: the trace is
// to be looked at before the next read from the same source.
struct ReadTrace {
    std::array<int, kMaxReadFields> lines{};  // per field: the line its value came from (0: left as it was)
    std::size_t fields = 0;                   // fields of the read
    int firstLine = 0;            // the first line the read took a value or separator from
    int lastLine = 0;             // the line the read ended on
    bool endedBySlash = false;
    std::string_view line;        // the whole last line, valid until the next read from the source
    std::size_t unreadFrom = 0;   // where the discarded rest of the last line begins

    std::span<const int> fieldLine() const { return {lines.data(), fields}; }
    std::string_view unread() const {
        return unreadFrom < line.size() ? std::string_view(line).substr(unreadFrom) : std::string_view();
    }
};

// Holds the floating-point exception flags over a stretch of number
// reading: the flags its conversions raise (inexact, mostly) are cleared
// again when it ends, those raised before it stay. One holder over a whole
// file tests the flags twice, instead of twice for every number; nothing
// between its conversions may be arithmetic whose flags are watched.
class HeldConversionFlags {
public:
    HeldConversionFlags();
    ~HeldConversionFlags();
    HeldConversionFlags(const HeldConversionFlags&) = delete;
    HeldConversionFlags& operator=(const HeldConversionFlags&) = delete;

private:
    int before_;
};

// Throws InputError for a value that is not a valid number of its kind or
// does not fit it; returns EndOfInput when the source ends before the read is
// complete (the variables filled so far keep their new values).
// With `trace`, records which line each value came from and what was left unread.
// A read leaves the floating-point flags as it found them.
ReadResult readFreeFormat(LineSource& source, std::span<const FreeField> fields, ReadTrace* trace = nullptr);
// The same within a stretch whose flags the caller holds.
ReadResult readFreeFormat(LineSource& source, std::span<const FreeField> fields, ReadTrace* trace,
                          const HeldConversionFlags& held);

// Parsing of one value text; false when invalid or out of range. parseReal
// leaves the floating-point flags as it found them.
bool parseInteger(std::string_view text, std::int32_t& value);
bool parseReal(std::string_view text, double& value);

}  // namespace cohencell

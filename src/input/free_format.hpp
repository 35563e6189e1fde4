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
#include <string>
#include <vector>

#include "line_source.hpp"

namespace cohencell {

struct FreeField {
    std::int32_t* integer = nullptr;  // exactly one of the two targets is set
    double* real = nullptr;
    std::string description;          // named in messages: "the crystal-system code"

    static FreeField ofInteger(std::int32_t& target, std::string description) {
        return FreeField{&target, nullptr, std::move(description)};
    }
    static FreeField ofReal(double& target, std::string description) {
        return FreeField{nullptr, &target, std::move(description)};
    }
};

enum class ReadResult { Complete, EndOfInput };

// Where one read found its values, for warnings about the layout of a file.
struct ReadTrace {
    std::vector<int> fieldLine;  // per field: the line its value came from (0: left as it was)
    int firstLine = 0;           // the first line the read took a value or separator from
    int lastLine = 0;            // the line the read ended on
    bool endedBySlash = false;
    std::string unread;          // the rest of the last line after the read's values, as discarded
    std::string line;            // the whole last line
};

// Throws InputError for a value that is not a valid number of its kind or
// does not fit it; returns EndOfInput when the source ends before the read is
// complete (the variables filled so far keep their new values).
// With `trace`, records which line each value came from and what was left unread.
ReadResult readFreeFormat(LineSource& source, std::span<const FreeField> fields, ReadTrace* trace = nullptr);

// Parsing of one value text, exposed for tests; false when invalid or out of range.
bool parseInteger(const std::string& text, std::int32_t& value);
bool parseReal(const std::string& text, double& value);

}  // namespace cohencell

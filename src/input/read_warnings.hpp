// Warnings about the layout of the reflection records: a reflection whose
// five values come from more than one line, numbers left unread after a
// reflection's values, a last reflection cut off by the end of the file;
// and about the header: a byte-order mark read into the title, a wavelength
// that is not positive.
// None of these is an error (the free-format rules define what is read);
// each is a likely typing mistake that changes the result without a word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "free_format.hpp"

namespace cohencell {

// At most this many reflections are named; the rest are counted.
inline constexpr int kReflectionWarningsShown = 5;

// Warnings of one kind about reflections: the first kReflectionWarningsShown
// named, the rest counted in one line, "T.TRV: 3 more reflection(s) <kind>
// (the first 5 are named above)".
class NamedReflections {
public:
    explicit NamedReflections(const char* kind) : kind_(kind) {}
    // True when the next warning is to be named; otherwise it is counted.
    bool nameNext();
    // A warning to name, after nameNext() said so.
    void name(std::string text) { shown_.push_back(std::move(text)); }
    // Named or counted.
    void add(std::string text) {
        if (nameNext()) name(std::move(text));
    }
    void appendTo(std::vector<std::string>& warnings, const std::string& source) const;

private:
    const char* kind_;
    std::vector<std::string> shown_;
    int hidden_ = 0;
};

class ReflectionLayoutWarnings {
public:
    explicit ReflectionLayoutWarnings(std::string source) : source_(std::move(source)) {}

    // After reflection `reflection` (1..N) was read completely.
    void complete(int reflection, const ObservedLine& read, const ReadTrace& trace);
    // After the file ended inside reflection `reflection`.
    void cutOff(int reflection, const ReadTrace& trace);
    // The warnings, with the count of those not shown, in file order.
    void appendTo(std::vector<std::string>& warnings) const;

private:
    std::string source_;
    NamedReflections named_{"read across lines or with numbers left unread"};
    std::string cutOff_;
};

// The first line of a file that starts with the UTF-8 byte-order mark
// EF BB BF; `title` is the title as read (the mark is kept in it).
bool startsWithByteOrderMark(std::string_view title);
std::string byteOrderMarkWarning(const std::string& source);

// A wavelength that is not a positive number, read on `line`; empty for a
// positive one.
std::string wavelengthWarning(const std::string& source, int line, double wavelength);

// The numbers among the free-format values of `text` ("2 0 47.300"); empty when none.
std::string numbersIn(std::string_view text);

}  // namespace cohencell

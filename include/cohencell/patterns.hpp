// Measured patterns from the files instruments and programs write, in the
// library cohencell::patterns (the engine's findPeaks() takes what they
// read). Text and pdCIF are read in every build; PANalytical XRDML and the
// binary formats of Bruker, Philips, Rigaku and Sietronics (through xylib)
// in native builds on Linux, where their libraries are.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "cohencell/peaks.hpp"

namespace cohencell {

// A file that is not a pattern of a known format, or a broken one; the
// message names the file and, where known, the line or element.
class PatternReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The formats readPattern knows in this build, for messages and --help.
std::string knownPatternFormats();

// Reads the bytes of a pattern file named `name` in messages. The format is
// recognised from the content alone (the XML root element, a CIF data block
// with powder data names, magic bytes or first keywords, else text), never
// from the name's extension.
Pattern readPattern(std::string_view bytes, const std::string& name);

}  // namespace cohencell

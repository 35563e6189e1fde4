// Helpers shared by the unit tests: a line source over a string.
#pragma once

#include <sstream>
#include <string>

#include "input/line_source.hpp"

namespace cohencell::testing_support {

// Owns its text so that a test can build the source in one expression.
class TextSource {
public:
    explicit TextSource(const std::string& text, const std::string& name = "TEST.TRV")
        : stream_(text), source_(stream_, name) {}
    StreamLineSource& source() { return source_; }

private:
    std::istringstream stream_;
    StreamLineSource source_;
};

}  // namespace cohencell::testing_support

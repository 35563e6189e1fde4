// Helpers shared by the unit tests: a line source over a string, and a
// check of an error and its message.
#pragma once

#include <gtest/gtest.h>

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

// Runs `action`, which must throw `Error` with `part` in its message.
template <typename Error, typename Action>
void expectErrorContaining(Action action, const std::string& part, const std::string& context) {
    try {
        action();
        ADD_FAILURE() << "no error for " << context << " (expected: " << part << ")";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
}

}  // namespace cohencell::testing_support

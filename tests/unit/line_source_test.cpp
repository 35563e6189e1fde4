// Line splitting of the input sources: LF ends a line, a CR before it is
// dropped, and end-of-file marks (bytes 26 and 0) after the last line are
// not data — a last line made only of them is no line at all.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "input/line_source.hpp"

namespace {

std::vector<std::string> linesOf(const std::string& bytes) {
    std::istringstream in(bytes);
    cohencell::StreamLineSource source(in, "test");
    std::vector<std::string> lines;
    std::string line;
    while (source.nextLine(line)) lines.push_back(line);
    return lines;
}

struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(LineSource, SplitsLinesAndDropsEndOfFileMarks) {
    const Case cases[] = {
        {"empty source", "", {}},
        {"CR LF and a last line without LF", "a\r\nb", {"a", "b"}},
        {"blank lines are lines", "\n\n", {"", ""}},
        {"only an end-of-file mark", "\x1a", {}},
        {"only a mark and a NUL", std::string("\x1a\0", 2), {}},
        {"mark after the last line", "a\nb\n\x1a", {"a", "b"}},
        {"mark at the end of the last line", "a\nb\x1a", {"a", "b"}},
        {"a mark inside a line is data", "a\x1a" "b\n", {"a\x1a" "b"}},
        {"a mark before a line end is data", "\x1a\n", {"\x1a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.lines, linesOf(c.bytes)) << c.what;
}

}  // namespace

// Splitting a source into lines: LF or CR LF endings, a last line without LF,
// and end-of-file marks (bytes 26 and 0) after the last line that are no data.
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
    std::vector<std::string> expected;
    std::string bytes;
};

TEST(LineSource, SplitsLinesAndDropsEndMarks) {
    const std::string eofMark(1, '\x1a');
    const std::string nul(1, '\0');
    const Case cases[] = {
        {{}, ""},
        {{""}, "\n"},
        {{"a", "b"}, "a\nb"},
        {{"a", "b"}, "a\r\nb\r\n"},
        {{"a", "b"}, "a\nb" + eofMark},
        {{"a"}, "a\r\n" + eofMark},
        {{"a"}, "a\n" + eofMark + nul},
        // A file holding nothing but end marks holds no line (the test read of an empty file).
        {{}, eofMark + nul},
        {{}, eofMark},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, linesOf(c.bytes)) << "bytes of length " << c.bytes.size();
    }
}

}  // namespace

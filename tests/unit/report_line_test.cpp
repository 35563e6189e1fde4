// The report line: blanks held back until text follows, numbers formatted in
// place, and a line longer than the line's own buffer (no report line is)
// built on the heap with the same text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/format.hpp"
#include "report/report_line.hpp"

namespace cohencell {
namespace {

class Lines : public LineSink {
public:
    bool writeLine(std::string_view line) override {
        lines.emplace_back(line);
        return true;
    }
    std::vector<std::string> lines;
};

TEST(ReportLine, HoldsBlanksBackAndFormatsInPlace) {
    Lines sink;
    ReportLine(sink).skipBlanks(2).putText("a =").putFixed(-0.0625, 7, 3).skipBlanks(1).putInteger(-12, 4).skipBlanks(5).endLine();
    ReportLine(sink).skipBlanks(3).endLine();
    ASSERT_EQ(2u, sink.lines.size());
    EXPECT_EQ("  a =  -.063  -12", sink.lines[0]);
    EXPECT_EQ("", sink.lines[1]);
}

TEST(ReportLine, ALongLineMovesToTheHeapWithTheSameText) {
    Lines sink;
    std::string expected;
    ReportLine line(sink);
    for (int i = 0; i < 60; ++i) {
        line.skipBlanks(1).putFixed(i * 1.25, 7, 3).putText(",");
        expected += ' ';
        expected += formatFixed(i * 1.25, 7, 3);
        expected += ',';
    }
    line.putInteger(42, 5).endLine();
    expected += formatInteger(42, 5);
    ASSERT_EQ(1u, sink.lines.size());
    EXPECT_EQ(expected, sink.lines[0]);
    EXPECT_GT(expected.size(), 192u);
    // The object is reusable after a line, and back on its own buffer.
    line.putText("next").endLine();
    EXPECT_EQ("next", sink.lines.back());
}

}  // namespace
}  // namespace cohencell

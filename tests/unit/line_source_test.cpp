// Line splitting of the input sources: LF ends a line, a CR before it is
// dropped, and end-of-file marks (bytes 26 and 0) after the last line are
// not data — a last line made only of them is no line at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <unistd.h>

#include <thread>
#endif

#include "../e2e/process.hpp"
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

// The lines of bytes without end-of-file marks, split by hand: at each LF,
// one CR before it dropped; no line after a final LF.
std::vector<std::string> splitAtLf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t lf = bytes.find('\n', start);
        if (lf == std::string::npos) lf = bytes.size();
        std::string line = bytes.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = lf + 1;
    }
    return lines;
}

// Every line, taken alternately as a copy and as a view.
std::vector<std::string> allLines(cohencell::LineSource& source) {
    std::vector<std::string> lines;
    while (true) {
        if (lines.size() % 2 == 0) {
            std::string_view view;
            if (!source.nextLine(view)) break;
            lines.emplace_back(view);
        } else {
            std::string copy;
            if (!source.nextLine(copy)) break;
            lines.push_back(copy);
        }
    }
    return lines;
}

constexpr std::size_t kBlock = 64 * 1024;  // what FileLineSource reads at a time

// A file gives the same lines in one block or in several, with a line or a
// CR LF cut by the end of a block, and again from its first line after a
// rewind, the first line only read or all of them.
TEST(FileLineSource, LinesAcrossBlocksAndAfterARewind) {
    std::string oneBlock;
    while (oneBlock.size() < kBlock) oneBlock += std::string(1023, 'a') + "\n";
    const Case cases[] = {
        {"small file", "title\r\n1 2\n3", splitAtLf("title\r\n1 2\n3")},
        {"exactly one block", oneBlock, splitAtLf(oneBlock)},
        {"one byte more than a block", oneBlock + "z", splitAtLf(oneBlock + "z")},
        {"CR LF cut by the end of the block", std::string(kBlock - 1, 'b') + "\r\nnext\n",
         {std::string(kBlock - 1, 'b'), "next"}},
        {"a line longer than two blocks", std::string(2 * kBlock + 5, 'c') + "\nend",
         {std::string(2 * kBlock + 5, 'c'), "end"}},
        {"end-of-file mark in the second block", std::string(kBlock + 10, 'd') + "\n\x1a",
         {std::string(kBlock + 10, 'd')}},
    };
    testing_support::TempDir dir;
    for (const Case& c : cases) {
        const std::filesystem::path path = dir.path() / "LINES.TRV";
        testing_support::writeFile(path, c.bytes);
        std::FILE* file = std::fopen(path.string().c_str(), "rb");
        ASSERT_NE(nullptr, file);
        cohencell::FileLineSource source(file, "LINES.TRV");
        std::string first;
        ASSERT_TRUE(source.nextLine(first)) << c.what;
        EXPECT_EQ(c.lines.front(), first) << c.what;
        source.rewind();
        EXPECT_EQ(c.lines, allLines(source)) << c.what;
        source.rewind("AGAIN.TRV");
        EXPECT_EQ(c.lines, allLines(source)) << c.what;
        EXPECT_EQ("AGAIN.TRV", source.name());
        EXPECT_EQ(static_cast<int>(c.lines.size()), source.lineNumber()) << c.what;
        std::fclose(file);
    }
}

// What the first block holds of a file that fits in it is all the second
// pass needs: it reads nothing more from the disk (the file replaced in
// between shows it), while a larger file is read again.
TEST(FileLineSource, ASmallFileIsReadFromTheDiskOnce) {
    testing_support::TempDir dir;
    for (const std::size_t size : {std::size_t{20}, kBlock + 20}) {
        const std::filesystem::path path = dir.path() / "ONCE.TRV";
        testing_support::writeFile(path, "first\n" + std::string(size, 'x') + "\n");
        std::FILE* file = std::fopen(path.string().c_str(), "rb");
        ASSERT_NE(nullptr, file);
        cohencell::FileLineSource source(file, "ONCE.TRV");
        std::string line;
        while (source.nextLine(line)) {
        }
        testing_support::writeFile(path, "other\n");
        source.rewind();
        ASSERT_TRUE(source.nextLine(line));
        EXPECT_EQ(size < kBlock ? "first" : "other", line) << size;
        std::fclose(file);
    }
}

#ifndef _WIN32
// A pipe cannot seek: after its first line was read as a test, starting over
// hands out the first block again and reads on from the pipe, so every line
// comes once, in order (a file given as <(...) on a shell's command line).
TEST(FileLineSource, APipeStartsOverWithoutASeek) {
    std::string bytes = "title line\n";
    for (int i = 0; bytes.size() < 3 * kBlock; ++i) bytes += "line " + std::to_string(i) + "\n";
    int ends[2];
    ASSERT_EQ(0, ::pipe(ends));
    std::thread writer([&] {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(ends[1], bytes.data() + at, bytes.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(ends[1]);
    });
    std::FILE* file = ::fdopen(ends[0], "rb");
    ASSERT_NE(nullptr, file);
    cohencell::FileLineSource source(file, "PIPE");
    std::string first;
    ASSERT_TRUE(source.nextLine(first));
    EXPECT_EQ("title line", first);
    source.rewind();
    EXPECT_EQ(splitAtLf(bytes), allLines(source));
    writer.join();
    std::fclose(file);
}
#endif

}  // namespace

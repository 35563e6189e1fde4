// End to end: cohencell-diagnose against cohencell on the same files, and the
// plot checked as XML and as a rendered picture.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../e2e/process.hpp"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::runBinaryWithArguments;

namespace {

using testing_support::splitLines;

// The refined-cell lines (a, b, c; their errors; angles; their errors; volume).
std::vector<std::string> refinedCellLines(const std::string& text, const std::string& heading) {
    // The heading must match a whole line exactly; without it the result is empty. The lines come
    // back in the order of the text, and the search stops at five so that a later table cannot add
    // to them.
    const std::vector<std::string> lines = splitLines(text);
    std::vector<std::string> found;
    const auto start = std::find(lines.begin(), lines.end(), heading);
    if (start == lines.end()) return found;
    for (auto it = start; it != lines.end() && found.size() < 5; ++it) {
        for (const char* prefix : {" a     = ", " Std. Errors in a", " Alpha = ", " Std. Errors in Alpha", " Volume = "}) {
            // rfind at position 0 tests whether the line starts with the prefix. The small a and
            // the capital A keep the two Std. Errors prefixes apart, so no line is taken twice.
            if (it->rfind(prefix, 0) == 0) found.push_back(*it);
        }
    }
    return found;
}

std::string trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    // A blank string must leave here, because substr throws when its start is npos.
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Every golden case that ends normally with a plain answer for the code (and
// three constants for code 1): cohencell's report and the diagnosis show the
// same refined cell, digit for digit.
TEST(DiagnoseBinaries, RefinedCellEqualsTheCohencellReport) {
    int compared = 0;
    for (const auto& group : fs::directory_iterator(GOLDEN_ROOT)) {
        if (!group.is_directory()) continue;
        for (const auto& entry : fs::directory_iterator(group.path())) {
            const fs::path dir = entry.path();
            if (!fs::exists(dir / "stdin") || trim(readFile(dir / "expected" / "status")) != "0") continue;
            // The answers are read by position: the file name first, the code third and, for code
            // 1, the constants fourth.
            const std::vector<std::string> answers = splitLines(readFile(dir / "stdin"));
            if (answers.size() < 3) continue;
            const std::string code = trim(answers[2]);
            if (code.size() != 1 || code[0] < '1' || code[0] > '5') continue;
            std::vector<std::string> constants;
            if (code == "1") {
                if (answers.size() < 4) continue;
                std::istringstream words(answers[3]);
                for (std::string w; words >> w;) constants.push_back(w);
                // The diagnosis takes the constants as separate arguments, so only blanks may part
                // them: 0.02 0.1 5 gives three words, while 0.02,0.1,5 gives one and the case is
                // skipped.
                if (constants.size() != 3 || answers[3].find_first_of(",/") != std::string::npos) continue;
            }
            const std::string name = trim(answers[0]).empty() ? "TORVA" : trim(answers[0]);
            // The input and report names are built from the bare name by adding .TRV and .OUT, so
            // a name with a dot in it is left out.
            if (name.find('.') != std::string::npos || !fs::exists(dir / "files" / (name + ".TRV"))) continue;
            const std::string trv = readFile(dir / "files" / (name + ".TRV"));

            testing_support::TempDir work;
            testing_support::writeFile(work.path() / (name + ".TRV"), trv);
            // Both programs run in the same directory on the same input; the code and constants
            // answered at the console here become options below. This run must come first, because
            // its .OUT file is read back for the comparison.
            const auto report = testing_support::runBinary(COHENCELL_BINARY, work.path(), readFile(dir / "stdin"));
            ASSERT_EQ(0, report.status) << dir << report.err;
            std::vector<std::string> args{name + ".TRV", "--code", code};
            if (code == "1") {
                args.insert(args.end(), {"--zero", constants[0], "--ssd", constants[1], "--mu", constants[2]});
            }
            const auto diagnosis = runBinaryWithArguments(DIAGNOSE_BINARY, args, work.path(), "");
            ASSERT_EQ(0, diagnosis.status) << dir << diagnosis.err;

            const auto expected = refinedCellLines(readFile(work.path() / (name + ".OUT")), " Refined Cell Dimensions");
            const auto actual = refinedCellLines(diagnosis.out, "Refined cell (the same values as the cohencell report)");
            EXPECT_EQ(expected, actual) << dir;
            // Two empty lists are equal too, so only a case that really showed a cell counts; the
            // minimum at the end keeps the test from passing with nothing compared.
            if (!expected.empty()) ++compared;
        }
    }
    EXPECT_GE(compared, 10) << "too few golden cases compared";
}

// Minimal PNG reader for what rsvg-convert writes: 8-bit RGB or RGBA, not
// interlaced. Returns the pixels as RGBA rows.
struct Picture {
    // A width of 0 is how readPng reports a picture it cannot read; the caller's check for 800
    // then fails.
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

unsigned be32(const std::string& s, std::size_t at) {
    // PNG numbers have their highest byte first: 0, 0, 3, 32 gives 3 * 256 + 32 = 800. The casts
    // keep a byte above 127 from turning negative, and the caller must have four bytes left at
    // this place.
    return (static_cast<unsigned char>(s[at]) << 24) | (static_cast<unsigned char>(s[at + 1]) << 16) |
           (static_cast<unsigned char>(s[at + 2]) << 8) | static_cast<unsigned char>(s[at + 3]);
}

int paeth(int a, int b, int c) {
    // Picks the neighbour nearest to a + b - c, with ties going to a, then b: for 10, 20, 12 the
    // estimate is 18, the distances are 8, 2 and 6, and b wins.
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

Picture readPng(const std::string& png) {
    Picture pic;
    if (png.size() < 33 || png.compare(1, 3, "PNG") != 0) return pic;
    std::string idat;
    int colourType = 0, depth = 0, interlace = 0;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const unsigned length = be32(png, at);
        const std::string type = png.substr(at + 4, 4);
        if (type == "IHDR") {
            pic.width = be32(png, at + 8);
            pic.height = be32(png, at + 12);
            depth = static_cast<unsigned char>(png[at + 16]);
            colourType = static_cast<unsigned char>(png[at + 17]);
            interlace = static_cast<unsigned char>(png[at + 20]);
        } else if (type == "IDAT") {
            // The compressed stream may be split over several IDAT chunks and unpacks only when
            // they are joined in order.
            idat += png.substr(at + 8, length);
        }
        // Length, type and checksum take 4 bytes each beside the data, so an IHDR at 8 with 13
        // bytes of data leads to 33.
        at += 12 + length;
    }
    const unsigned channels = colourType == 6 ? 4 : colourType == 2 ? 3 : 0;
    if (depth != 8 || channels == 0 || interlace != 0) return Picture{};
    const std::size_t stride = pic.width * channels;
    // Each row has a filter byte before its pixels: 800 RGBA pixels make 3200 + 1 bytes.
    std::vector<unsigned char> raw((stride + 1) * pic.height);
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
        rawSize != raw.size()) {
        return Picture{};
    }
    std::vector<unsigned char> prev(stride, 0), cur(stride);
    for (unsigned y = 0; y < pic.height; ++y) {
        const unsigned char filter = raw[y * (stride + 1)];
        const unsigned char* line = &raw[y * (stride + 1) + 1];
        for (std::size_t x = 0; x < stride; ++x) {
            // The neighbours are the bytes one pixel to the left, above, and above left, with
            // zeros outside the picture. They must be restored bytes, which is why prev takes over
            // cur after each row.
            const int a = x >= channels ? cur[x - channels] : 0, b = prev[x], c = x >= channels ? prev[x - channels] : 0;
            const int predictor = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? paeth(a, b, c) : 0;
            // The sum wraps at 256, as the filters require: 200 + 100 gives 44.
            cur[x] = static_cast<unsigned char>(line[x] + predictor);
        }
        for (unsigned x = 0; x < pic.width; ++x) {
            for (unsigned k = 0; k < 4; ++k) pic.rgba.push_back(k < channels ? cur[x * channels + k] : 255);
        }
        prev = cur;
    }
    return pic;
}

bool haveCommand(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The plot of the spoiled silicon set: well-formed XML, and rendered by
// rsvg-convert to an 800 x 500 picture with drawing on it and the flagged
// line in red.
TEST(DiagnoseBinaries, PlotIsWellFormedAndRenders) {
    testing_support::TempDir work;
    testing_support::writeFile(work.path() / "SPOILED.TRV", readFile(fs::path(SOURCE_ROOT) / "examples" / "SPOILED.TRV"));
    const auto run = runBinaryWithArguments(DIAGNOSE_BINARY, {"SPOILED.TRV", "--svg", "plot.svg"}, work.path(), "");
    ASSERT_EQ(0, run.status) << run.err;
    const std::string svg = readFile(work.path() / "plot.svg");
    ASSERT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find(">5 1 1</text>"), std::string::npos) << "the flagged line carries its indices";

    // The skip comes after the text checks, so these still count without the two tools.
    if (!haveCommand("xmllint") || !haveCommand("rsvg-convert")) {
        GTEST_SKIP() << "xmllint or rsvg-convert missing (CI installs libxml2-utils and librsvg2-bin)";
    }
    const std::string dir = work.path().string();
    EXPECT_EQ(0, std::system(("xmllint --noout '" + dir + "/plot.svg'").c_str()));
    ASSERT_EQ(0, std::system(("rsvg-convert -o '" + dir + "/plot.png' '" + dir + "/plot.svg'").c_str()));
    const Picture pic = readPng(readFile(work.path() / "plot.png"));
    ASSERT_EQ(800u, pic.width);
    ASSERT_EQ(500u, pic.height);
    std::size_t dark = 0, red = 0, opaque = 0;
    for (std::size_t i = 0; i + 3 < pic.rgba.size(); i += 4) {
        const int r = pic.rgba[i], g = pic.rgba[i + 1], b = pic.rgba[i + 2], a = pic.rgba[i + 3];
        if (a > 200) ++opaque;
        // No pixel can count as both dark and red, and the gap between the limits leaves out the
        // mixed colours at smoothed edges.
        if (a > 200 && r < 100 && g < 100 && b < 100) ++dark;
        if (a > 200 && r > 180 && g < 90 && b < 90) ++red;
    }
    // 800 * 500 is 400000 pixels, so more than 2000 must be dark.
    const std::size_t total = static_cast<std::size_t>(pic.width) * pic.height;
    EXPECT_EQ(total, opaque) << "the background is painted";
    EXPECT_GT(dark, total / 200) << "axes, ticks, labels and markers are drawn";
    EXPECT_GT(red, 50u) << "the flagged marker is drawn in red";
}

}  // namespace

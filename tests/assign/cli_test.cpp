// cohencell-assign as a command: its options, its messages and statuses,
// and the peaks it must not assign (a Kalpha2 partner, a peak between two
// lines), run on the real binary.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "../e2e/process.hpp"

namespace {

using testing_support::readFile;
using testing_support::runBinaryWithArguments;
using testing_support::splitLines;
using testing_support::TempDir;
using testing_support::writeFile;

// Silicon, SRM 640e certificate 2-theta (Cu Kalpha1 1.5405929 A), with the
// Kalpha2 partner of 1 1 1 added: by Bragg's law with
// lambda(Kalpha2)/lambda(Kalpha1) = 1.5444274/1.5405929, 2-theta = 28.5131.
const char* const kSilicon = "28.441 100\n28.5131 50\n47.300 55\n56.120 30\n69.126 6\n76.372 11\n88.025 12\n";

// The complete command line of a run that succeeds. Its order matters to the tests that edit it:
// the peak file stands first, so args[0] can be swapped, and -o with its file name stands last, so
// the pair can be cut off. --lattice=F is a single element, while --system and 7 are two.
std::vector<std::string> siliconArgs() {
    return {"si.xy", "--wavelength", "1.5405929", "--system", "7", "--cell", "5.45", "5.45", "5.45", "90", "90", "90",
            "--lattice=F", "-o", "SI.TRV"};
}

// The arguments without -o: each test names its own results.
std::vector<std::string> siliconArgsWithoutOutput() {
    std::vector<std::string> args = siliconArgs();
    // Drops the last two elements, -o and SI.TRV, which is why that pair must stay at the end of
    // siliconArgs.
    args.resize(args.size() - 2);
    return args;
}

// A fresh directory holding the silicon list as si.xy. The table-driven tests make one for each
// case, so a result found on disk comes from that case's run and not from the one before.
struct Fixture {
    TempDir dir;
    Fixture() { writeFile(dir.path() / "si.xy", kSilicon); }
    // Results are looked up under the same directory that is passed here, so the bare names in the
    // arguments, such as si.xy and SI.TRV, are relative to it.
    testing_support::RunResult run(const std::vector<std::string>& args) {
        return runBinaryWithArguments(ASSIGN_BINARY, args, dir.path(), "");
    }
};

TEST(AssignCommand, HelpAndVersionGoToStandardOutput) {
    Fixture f;
    const auto help = f.run({"--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_NE(std::string::npos, help.out.find("--tolerance"));
    EXPECT_NE(std::string::npos, help.out.find("--space-group"));
    EXPECT_EQ("", help.err);
    const auto version = f.run({"--version"});
    EXPECT_EQ(0, version.status);
    // Position 0 asks that the output start with the program's name; the version text after it is
    // left open, so a new version does not break the test.
    EXPECT_EQ(0u, version.out.find("cohencell-assign "));
    EXPECT_EQ("", version.err);
}

// One wrong command line: replace holds either a lone peak-file name or options with their values,
// and message is a piece of the first line expected on standard error.
struct UsageCase { std::vector<std::string> replace; const char* message; };

TEST(AssignCommand, UsageErrorsAreOneLineOnStandardErrorWithStatus1) {
    const UsageCase cases[] = {
        {{"--system", "9"}, "--system must be a crystal-system code 1 to 7"},
        {{"--lattice=Q"}, "--lattice must be one of P A B C I F R"},
        {{"--space-group", "P 63/m m c"}, "--space-group P 63/m m c needs the cell of crystal-system code 4, not 7"},
        {{"--space-group", "Q 9"}, "--space-group: no space group is called 'Q 9'"},
        {{"--lattice", "R"}, "--lattice R is the obverse R lattice on hexagonal axes (--system 4)"},
        {{"--space-group", "F m -3 m", "--lattice", "I"}, "--lattice I contradicts the space group F m -3 m"},
        {{"--code", "6"}, "--code must be 1 to 5 or auto, not 6"},
        {{"--tolerance=-1"}, "--tolerance must lie between 0 and 5 degrees"},
        {{"--frobnicate"}, "cohencell-assign: "},
        {{"missing.xy"}, "cohencell-assign: cannot read peak file missing.xy"},
        {{"--title", "--json", "x.json"}, "--title needs a value, got the option --json"},  // no file "--json"
    };
    for (const UsageCase& c : cases) {
        Fixture f;
        std::vector<std::string> args = siliconArgs();
        // A single argument that does not start with -- is taken as the peak file and replaces
        // si.xy, which siliconArgs puts first. This is the path of missing.xy.
        if (c.replace.size() == 1 && c.replace[0].rfind("--", 0) != 0) {
            args[0] = c.replace[0];
        } else {
            // Each option once: the case's in place of the usual one.
            for (std::size_t i = 0; i < c.replace.size(); ++i) {
                const std::string& given = c.replace[i];
                // Elements that do not start with -- are values, such as 9 after --system. They
                // have no entry of their own to remove and are added together with their option
                // below.
                if (given.rfind("--", 0) != 0) continue;
                // Without an equals sign find returns npos and substr keeps the whole string, so
                // --tolerance=-1 gives --tolerance and --system stays --system. The same cut is
                // made on the usual arguments, so --lattice R also finds --lattice=F.
                const std::string name = given.substr(0, given.find('='));
                for (std::size_t j = 0; j < args.size(); ++j) {
                    if (args[j].substr(0, args[j].find('=')) != name) continue;
                    // An option written with = fills one element, otherwise the option and its
                    // value fill two: --lattice=F loses one element, --system 7 loses two. This
                    // count suits options with one value; --cell has six, so a case that replaces
                    // --cell would need a larger count here.
                    const bool inlineValue = args[j].find('=') != std::string::npos;
                    args.erase(args.begin() + static_cast<std::ptrdiff_t>(j),
                               args.begin() + static_cast<std::ptrdiff_t>(j + (inlineValue ? 1 : 2)));
                    // siliconArgs gives each option once, so the search can stop, and it must not
                    // go on with positions that the erase has shifted.
                    break;
                }
            }
            args.insert(args.end(), c.replace.begin(), c.replace.end());
        }
        const auto r = f.run(args);
        EXPECT_EQ(1, r.status) << c.message;
        // One line; a mistake of the options themselves is followed by the
        // usage line and where to look.
        std::vector<std::string> lines = splitLines(r.err);
        // Both shapes of error end in the same check: three lines must be the message, the usage
        // line and the pointer to --help, and are then cut to the message. Two lines, or four, are
        // not cut and fail the count below.
        if (lines.size() == 3) {
            EXPECT_EQ(0u, lines[1].find("Usage: cohencell-assign PEAKS")) << r.err;
            EXPECT_EQ("Try 'cohencell-assign --help' for more information.", lines[2]) << r.err;
            lines.resize(1);
        }
        EXPECT_EQ(1u, lines.size()) << r.err;
        EXPECT_NE(std::string::npos, lines.front().find(c.message)) << r.err;
        EXPECT_EQ("", r.out) << c.message;
    }
    Fixture f;
    // Here --cell is left out altogether, which the replacing loop cannot express. A plain list of
    // positions gives no cell of its own, so the message has to ask for the option by name.
    const auto noCell = f.run({"si.xy", "--wavelength", "1.5405929", "--system", "7", "-o", "SI.TRV"});
    EXPECT_EQ(1, noCell.status);
    EXPECT_NE(std::string::npos, noCell.err.find("--cell"));
}

// The output options to append to the silicon arguments, and a piece of the one-line refusal they
// must cause.
struct RefusedOutputs { std::vector<std::string> outputs; const char* message; };

TEST(AssignCommand, RefusesResultsOverThePeakFileOrOverEachOtherAndWritesNothing) {
    // "@" stands for the absolute path of the run's directory; link.xy is a
    // symbolic link to the peak file; old.TRV exists before the run.
    const RefusedOutputs cases[] = {
        {{"-o", "si.xy"}, "refusing to write si.xy over the input file si.xy"},
        {{"-o", "./si.xy"}, "refusing to write ./si.xy over the input file si.xy"},
        {{"-o", "@/si.xy"}, "over the input file si.xy"},
        {{"-o", "link.xy"}, "refusing to write link.xy over the input file si.xy"},
        {{"-o", "SI.TRV", "--json", "si.xy"}, "refusing to write si.xy over the input file si.xy"},
        {{"-o", "-", "--json", "./si.xy"}, "refusing to write ./si.xy over the input file si.xy"},
        {{"-o", "old.TRV", "--json", "old.TRV"}, "two results would go to the same file old.TRV"},
        {{"-o", "old.TRV", "--json", "@/old.TRV"}, "two results would go to the same file"},
        {{"-o", "-", "--json", "-"}, "-o - and --json - would both go to standard output"},
    };
    for (const RefusedOutputs& c : cases) {
        Fixture f;
        // A relative link target is resolved from the directory of the link, so link.xy leads to
        // the si.xy beside it, and writing to the link would overwrite the peak file.
        std::filesystem::create_symlink("si.xy", f.dir.path() / "link.xy");
        writeFile(f.dir.path() / "old.TRV", "the results of an earlier run\n");
        // Taken after the link and old.TRV are in place, so that a difference found after the run
        // is the program's doing.
        const auto before = testing_support::filesIn(f.dir.path());
        std::vector<std::string> args = siliconArgsWithoutOutput();
        // Copied rather than referenced because the text may be changed: with the directory
        // /tmp/x, @/si.xy becomes /tmp/x/si.xy. Such a path names the peak file in other words, so
        // comparing the two names as text would not reveal the clash.
        for (std::string o : c.outputs) {
            if (o[0] == '@') o = f.dir.path().string() + o.substr(1);
            args.push_back(o);
        }
        const auto r = f.run(args);
        EXPECT_EQ(1, r.status) << c.message;
        // The prefix with its colon and space is 18 characters long, and it must open the message.
        EXPECT_EQ("cohencell-assign: ", r.err.substr(0, 18)) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        EXPECT_EQ(1u, splitLines(r.err).size()) << r.err;
        EXPECT_EQ("", r.out) << c.message;
        EXPECT_EQ(before, testing_support::filesIn(f.dir.path())) << c.message;
    }
}

TEST(AssignCommand, WritesTheTrvToStandardOutputForADash) {
    Fixture f;
    // The first run writes SI.TRV in the ordinary way and serves as the reference. The second run
    // uses the same directory, input and cell, and differs in where its results go.
    ASSERT_EQ(0, f.run(siliconArgs()).status);
    std::vector<std::string> args = siliconArgsWithoutOutput();
    args.insert(args.end(), {"-o", "-", "--json", "si.json"});
    const auto r = f.run(args);
    ASSERT_EQ(0, r.status) << r.err;
    // Equality of the whole text shows that the report, which an ordinary run prints to standard
    // output, is not mixed into the .TRV when that goes there.
    EXPECT_EQ(readFile(f.dir.path() / "SI.TRV"), r.out);
    // The dash must not be taken as a file name.
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "-"));
    EXPECT_TRUE(std::filesystem::exists(f.dir.path() / "si.json"));
}

TEST(AssignCommand, TakesOnlySixCellValuesGivenOnce) {
    // Seven values, five values, three values, and six values given twice, the first time with the
    // first value joined by =. The number of elements differs from case to case (8, 6, 4 and 13),
    // so cell.size() in a failure message tells which one failed.
    const std::vector<std::vector<std::string>> cells = {
        {"--cell", "1", "5.45", "5.45", "5.45", "90", "90", "90"},
        {"--cell", "5.45", "5.45", "5.45", "90", "90"},
        {"--cell", "5.45", "5.45", "5.45"},
        {"--cell=5.45", "5.45", "5.45", "90", "90", "90", "--cell", "5.45", "5.45", "5.45", "90", "90", "90"},
    };
    for (const auto& cell : cells) {
        Fixture f;
        std::vector<std::string> args = {"si.xy", "--wavelength", "1.5405929", "--system", "7", "--lattice=F", "-o", "SI.TRV"};
        args.insert(args.end(), cell.begin(), cell.end());
        const auto r = f.run(args);
        EXPECT_EQ(1, r.status) << cell.size();
        EXPECT_NE(std::string::npos, r.err.find("--cell")) << r.err;
        EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "SI.TRV")) << cell.size();
    }
}

struct TitleCase { std::string title, firstLine; };  // firstLine empty: refused

TEST(AssignCommand, WritesTheTitleAsOneLineOfAtMost80BytesOfWholeCharacters) {
    // The limit counts bytes, not characters. 79 x and the two-byte letter make 81, so the letter
    // goes as a whole and 79 bytes remain. 78 x and the letter make exactly 80, so the letter
    // stays and the z after it is dropped.
    const std::string x78(78, 'x'), x79(79, 'x');
    // e-acute is the two bytes C3 A9: after 79 bytes it does not fit whole.
    const TitleCase cases[] = {
        {"silicon\nline two", ""},
        {"silicon\r", ""},
        {"tab\there", ""},
        {x79 + "\xC3\xA9", x79},
        {x78 + "\xC3\xA9" + "z", x78 + "\xC3\xA9"},
    };
    for (const TitleCase& c : cases) {
        Fixture f;
        std::vector<std::string> args = siliconArgs();
        args.insert(args.end(), {"--title", c.title});
        const auto r = f.run(args);
        // Line feed, carriage return and tab are refused with no file written, whereas a title
        // that is merely too long is shortened and the run succeeds.
        if (c.firstLine.empty()) {
            EXPECT_EQ(1, r.status) << c.title;
            EXPECT_NE(std::string::npos, r.err.find("--title must be one line")) << r.err;
            EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "SI.TRV")) << c.title;
            continue;
        }
        ASSERT_EQ(0, r.status) << r.err;
        const auto lines = splitLines(readFile(f.dir.path() / "SI.TRV"));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(c.firstLine, lines[0]);
        // The wavelength line must follow directly, which shows that the title filled one line and
        // no more.
        EXPECT_EQ("1.5405929 173.00", lines[1]);
    }
}

TEST(AssignCommand, LeavesAKAlpha2PartnerOutAndSaysWhatItIs) {
    Fixture f;
    const auto r = f.run(siliconArgs());
    ASSERT_EQ(0, r.status) << r.err;
    // The message counts peaks from 1, so peak 1 is the line at 28.441; in the JSON below the
    // partner itself has index 1 because arrays start at 0.
    EXPECT_NE(std::string::npos, r.out.find("unassigned: Cu K-alpha2 of peak 1")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("iteration 1:")) << r.out;
    const std::string trv = readFile(f.dir.path() / "SI.TRV");
    EXPECT_EQ(std::string::npos, trv.find("28.5131")) << trv;
    // Four header lines, then one line for each of the seven peaks except the Kalpha2 partner.
    EXPECT_EQ(4u + 6u, splitLines(trv).size()) << trv;
    // --json - puts the JSON alone on standard output.
    std::vector<std::string> args = siliconArgs();
    // -o SI.TRV is still among the arguments, so the .TRV goes to its file. The parse below would
    // throw if any report text stood beside the JSON.
    args.insert(args.end(), {"--json", "-"});
    const auto json = f.run(args);
    ASSERT_EQ(0, json.status) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ("unassigned", doc["peaks"][1]["status"]);
    EXPECT_EQ("Cu K-alpha2 of peak 1", doc["peaks"][1]["hint"]);
    EXPECT_EQ("plain columns", doc["peak_format"]);
    // The trial cell is 5.45 A, so a value this close to 5.431179 has to come from the refinement.
    EXPECT_NEAR(5.431179, doc["refined_cell"]["a"]["value"].get<double>(), 0.0001);
}

TEST(AssignCommand, WritesAPeakBetweenTwoLinesWithWeightZeroAndBothCandidates) {
    // Quartz PDF 46-1045: 2 0 3 at 68.142 and the unlisted 3 0 1 at 68.31
    // degrees (Bragg's law, card cell) both lie within a 0.2 degree window.
    TempDir dir;
    // The peak in question is the tenth and last, hence peaks[9] below.
    writeFile(dir.path() / "q.xy", "20.860\n26.640\n36.544\n39.465\n40.301\n42.450\n50.138\n59.961\n67.744\n68.142\n");
    const auto r = runBinaryWithArguments(ASSIGN_BINARY,
                                          {"q.xy", "--wavelength", "1.540598", "--system", "4", "--cell", "4.91", "4.91",
                                           "5.40", "90", "90", "120", "--tolerance", "0.2", "--keep-ambiguous", "-o",
                                           "Q.TRV", "--json", "q.json"},
                                          dir.path(), "");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("ambiguous: 2 0 3 (")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(" or 3 0 1 (")) << r.out;
    const std::string trv = readFile(dir.path() / "Q.TRV");
    // Weight 0.0 keeps the line in the file. --keep-ambiguous is what gets such a peak written at
    // all; the indices are those of the first candidate.
    EXPECT_NE(std::string::npos, trv.find("   2   0   3   68.14200 0.0")) << trv;
    const auto json = nlohmann::json::parse(readFile(dir.path() / "q.json"));
    const auto& peak = json["peaks"][9];
    EXPECT_EQ("ambiguous", peak["status"]);
    EXPECT_EQ(2u, peak["candidates"].size());
    EXPECT_EQ((std::vector<int>{2, 0, 3}), peak["hkl"].get<std::vector<int>>());
    EXPECT_TRUE(json["figures_of_merit"].contains("de_wolff"));
    EXPECT_TRUE(json["figures_of_merit"]["smith_snyder"].contains("possible_lines"));
    // The weight-0 line does not keep cohencell from reading the file.
    const auto refined = testing_support::runBinary(COHENCELL_BINARY, dir.path(), "Q\nQ\n2\n");
    EXPECT_EQ(0, refined.status) << refined.err;
}

TEST(AssignCommand, SaysWhenItReadsAFallingListAsD) {
    // A 2-theta list sorted by falling intensity reads as d, and nothing
    // fits: the warning says first how the list was read.
    TempDir dir;
    // The reading hangs on the two ends of the list: 56.120 is above 47.300, although 28.441 to
    // 47.300 rises in between. As d-spacings these values are far longer than the longest spacing
    // of a 5.45 A cube, 5.45 A, so no peak fits.
    writeFile(dir.path() / "si.xy", "56.120 30\n28.441 100\n47.300 55\n");
    const auto r = runBinaryWithArguments(ASSIGN_BINARY,
                                          {"si.xy", "--wavelength", "1.5405929", "--system", "7", "--cell", "5.45", "5.45",
                                           "5.45", "90", "90", "90", "-o", "SI.TRV"},
                                          dir.path(), "");
    EXPECT_EQ(1, r.status);
    const auto lines = splitLines(r.err);
    // Exactly two lines, the warning before the error, so the reader learns how the list was read
    // before learning that it failed.
    ASSERT_EQ(2u, lines.size()) << r.err;
    EXPECT_EQ("warning: si.xy: the positions fall from the first to the last: read as d-spacings (Angstrom)", lines[0]);
    EXPECT_EQ(0u, lines[1].find("cohencell-assign: 0 of 3 peaks match exactly one line of the trial cell")) << lines[1];
}

// A list that matches nothing, and the advice that must close the error message.
struct ReadingCase { const char* list; const char* hint; };

TEST(AssignCommand, SaysHowAPlainListWasReadWhenNothingFits) {
    // Silicon's 1 1 1, 2 2 0 and 3 1 1: 2-theta sorted by falling intensity
    // (read as d), and their d (3.1357, 1.9202, 1.6375 A) rising (read as 2-theta).
    const ReadingCase cases[] = {
        {"56.120 30\n28.441 100\n47.300 55\n",
         "; the positions were read as d because they fall from the first to the last: if they are 2-theta, sort them "
         "by rising angle"},
        {"1.6375\n1.9202\n3.1357\n", "; the positions were read as 2-theta: if they are d-spacings (Angstrom), give --d-spacings"},
    };
    for (const ReadingCase& c : cases) {
        Fixture f;
        // Overwrites the silicon list that Fixture has just written, so siliconArgs can be used
        // unchanged.
        writeFile(f.dir.path() / "si.xy", c.list);
        const auto r = f.run(siliconArgs());
        EXPECT_EQ(1, r.status) << c.list;
        const auto lines = splitLines(r.err);
        ASSERT_FALSE(lines.empty());
        const std::string& last = lines.back();
        EXPECT_EQ(0u, last.find("cohencell-assign: 0 of 3 peaks match exactly one line")) << last;
        // The hint must end the line: its last occurrence has to start at the line's length less
        // its own, for example at 70 for a hint of 30 characters in a line of 100.
        EXPECT_EQ(last.size() - std::string(c.hint).size(), last.rfind(c.hint)) << last;
    }
}

TEST(AssignCommand, RefusesAFileOfNoKnownFormatNamingTheFormats) {
    TempDir dir;
    writeFile(dir.path() / "notes.txt", "Sample 7, quartz\nrun on Tuesday\n");
    // Wavelength, system, cell and output are all given, so the content of the file is the one
    // thing left to complain about.
    const auto r = runBinaryWithArguments(ASSIGN_BINARY,
                                          {"notes.txt", "--wavelength", "1.540598", "--system", "4", "--cell", "4.91", "4.91",
                                           "5.40", "90", "90", "120", "-o", "Q.TRV"},
                                          dir.path(), "");
    EXPECT_EQ(1, r.status);
    for (const char* name : {"plain columns", "CSV", "Fityk", "pdCIF"}) EXPECT_NE(std::string::npos, r.err.find(name)) << r.err;
}

}  // namespace

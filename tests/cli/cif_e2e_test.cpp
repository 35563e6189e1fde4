// The CIF of every shipped example and valid golden case: it passes
// `gemmi validate`, reads back with gemmi's parser, and agrees with the
// report the same run wrote (each number within the roundings of the two).
#include <gtest/gtest.h>

#include <gemmi/cif.hpp>
#include <gemmi/numb.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../e2e/process.hpp"
#include "cli_support.hpp"

namespace fs = std::filesystem;
namespace cif = gemmi::cif;
using testing_support::readFile;
using testing_support::TempDir;

namespace {

// Half a unit of the last digit of a number as written ("4.9134(2)": 0.00005).
double halfUnit(const std::string& text) {
    // With no parenthesis, find gives npos and substr keeps the whole text, so a plain "90" or
    // "101.235" goes the same way as a number with an esd.
    const std::string digits = text.substr(0, text.find('('));
    const auto point = digits.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(digits.size() - point - 1);
    const auto open = text.find('(');
    if (open != std::string::npos && point == std::string::npos) {
        // 1230(30): the esd's zeros say the place.
        const std::string esd = text.substr(open + 1, text.size() - open - 2);
        // For "1230(30)" the esd text is "30", whose last nonzero digit is at index 0: 2 - 0 - 1 =
        // 1 zero, so the number is rounded to tens and half a unit is 5.
        const auto zeros = esd.size() - esd.find_last_not_of('0') - 1;
        return 0.5 * std::pow(10.0, static_cast<double>(zeros));
    }
    return 0.5 * std::pow(10.0, -decimals);
}

// The esd of "4.9134(2)" as a number: 0.0002.
double esdOf(const std::string& text) {
    const auto open = text.find('(');
    if (open == std::string::npos) return 0.0;
    // stod stops at the closing parenthesis, so "2)" reads as 2.
    const double digits = std::stod(text.substr(open + 1));
    const auto point = text.find('.');
    if (point == std::string::npos || point > open) return digits;
    // The esd counts units of the value's last place. In "4.9134(2)" the point is at 1 and the
    // parenthesis at 6, which leaves 4 decimals and gives 2 * 10^-4. Without a point, as in
    // "1230(30)", the digits are already the esd.
    return digits * std::pow(10.0, -static_cast<double>(open - point - 1));
}

// A CIF number and a report number agree when their rounding intervals meet.
void expectAgree(const std::string& cifText, const std::string& printed, const std::string& what) {
    // A field with asterisks holds no number to compare, and stod would throw on it.
    if (printed.find('*') != std::string::npos) return;
    const double value = cif::as_number(cifText);
    const auto point = printed.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(printed.size() - point - 1);
    const double reportHalf = 0.5 * std::pow(10.0, -decimals);
    // For 4.9134(2) against a printed 4.913 the limit is 0.00005 + 0.0005. The 1e-12 absorbs
    // binary rounding when a difference falls right on the limit. If gemmi finds no number, as for
    // "?", the value is NaN and the comparison fails.
    EXPECT_LE(std::fabs(value - std::stod(printed)), halfUnit(cifText) + reportHalf + 1e-12)
        << what << ": CIF " << cifText << ", report " << printed;
}

// The esd is rounded at the same decimal place as its value, so halfUnit of the whole CIF text
// serves for it too. A text without an esd counts as 0 here.
void expectEsdAgrees(const std::string& cifText, const std::string& printed, const std::string& what) {
    if (printed.find('*') != std::string::npos) return;
    const auto point = printed.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(printed.size() - point - 1);
    EXPECT_LE(std::fabs(esdOf(cifText) - std::stod(printed)), halfUnit(cifText) + 0.5 * std::pow(10.0, -decimals) + 1e-12)
        << what << " esd: CIF " << cifText << ", report " << printed;
}

bool haveGemmiCommand() { return std::system("command -v gemmi >/dev/null 2>&1") == 0; }

struct CifCase {
    // Either a directory, whose contents are copied, or a single input file; forEveryCif tells
    // them apart.
    fs::path dir;                   // files to copy
    std::vector<std::string> args;  // before --cif
    std::string report;             // the report name the run writes
};

std::vector<CifCase> cifCases() {
    std::vector<CifCase> cases;
    for (const auto& e : fs::directory_iterator(EXAMPLES_DIR)) {
        if (e.path().extension() != ".TRV") continue;
        cases.push_back({e.path(), {e.path().filename().string()}, e.path().stem().string() + ".OUT"});
    }
    for (const auto& dir : testing_support::goldenCaseDirs(GOLDEN_ROOT)) {
        const auto mapped = cli_support::mapGoldenCase(dir);
        // Cases with no command-line form and cases that must fail are left out, since a failed
        // run writes no CIF.
        if (mapped && mapped->expectedStatus == 0) cases.push_back({dir / "files", mapped->arguments, mapped->reportName});
    }
    return cases;
}

// Runs every case with --cif; `check` gets the CIF path and the report.
template <typename Check>
void forEveryCif(Check check) {
    const auto cases = cifCases();
    // The loop below would pass silently on an empty or badly shortened list.
    ASSERT_GE(cases.size(), 30u);
    for (const CifCase& c : cases) {
        SCOPED_TRACE(c.dir.string());
        TempDir work;
        if (fs::is_directory(c.dir)) {
            fs::copy(c.dir, work.path(), fs::copy_options::recursive);
        } else {
            fs::copy(c.dir, work.path() / c.dir.filename());
        }
        auto args = c.args;
        args.insert(args.end(), {"--cif", "cell.cif"});
        const auto run = testing_support::runBinaryWithArguments(COHENCELL_BINARY, args, work.path(), "");
        // This assertion leaves forEveryCif, so one failed run ends the remaining cases too. An
        // assertion inside `check` leaves only that call, and the next case still runs.
        ASSERT_EQ(0, run.status) << run.err;
        check(work.path() / "cell.cif", readFile(work.path() / c.report));
    }
}

TEST(CifFromCommandLine, PassesGemmiValidate) {
    if (!haveGemmiCommand()) GTEST_SKIP() << "the gemmi command is not installed (Debian: gemmi)";
    forEveryCif([](const fs::path& cifPath, const std::string&) {
        const std::string command = "gemmi validate " + cifPath.string() + " >/dev/null";
        EXPECT_EQ(0, std::system(command.c_str())) << readFile(cifPath);
    });
}

TEST(CifFromCommandLine, AgreesWithTheReport) {
    forEveryCif([](const fs::path& cifPath, const std::string& reportBytes) {
        cif::Document doc = cif::read_string(readFile(cifPath));
        ASSERT_EQ(1u, doc.blocks.size());
        cif::Block& block = doc.blocks[0];
        const auto printed = cli_support::readReportValues(reportBytes);

        const char* cell[] = {"_cell_length_a", "_cell_length_b", "_cell_length_c",
                              "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
        // A report without a refined cell leaves this list empty, and then there is no cell or
        // volume to compare.
        if (!printed.cell.empty()) {
            for (std::size_t i = 0; i < 6; ++i) {
                const std::string* v = block.find_value(cell[i]);
                ASSERT_NE(nullptr, v) << cell[i];
                expectAgree(*v, printed.cell[i], cell[i]);
                // Values the crystal system fixes, such as a cubic 90, are written without an esd.
                // The volume below has no such condition: if it lacks an esd, the printed one must
                // be nearly 0.
                if (v->find('(') != std::string::npos) expectEsdAgrees(*v, printed.cellErrors[i], cell[i]);
            }
            const std::string* volume = block.find_value("_cell_volume");
            ASSERT_NE(nullptr, volume);
            expectAgree(*volume, printed.volume[0], "volume");
            expectEsdAgrees(*volume, printed.volume[1], "volume");
        }
        // If a tag is missing from the loop, gemmi returns an empty table, which the length checks
        // below catch whenever the report has lines.
        cif::Table peaks = block.find("_pd_peak_", {"id", "2theta_centroid", "d_spacing"});
        cif::Table refl = block.find("_", {"refln_index_h", "refln_index_k", "refln_index_l", "refln_d_spacing",
                                           "cohencell_refln_2theta_calc"});
        ASSERT_EQ(printed.rows.size(), peaks.length());
        ASSERT_EQ(printed.rows.size(), refl.length());
        // Rows are matched by position alone, so both loops must keep the order of the report's
        // lines.
        for (int r = 0; r < static_cast<int>(printed.rows.size()); ++r) {
            const auto& row = printed.rows[static_cast<std::size_t>(r)];
            for (int i = 0; i < 3; ++i) {
                if (row[static_cast<std::size_t>(i)].find('*') == std::string::npos) {
                    // Indices are integers with no rounding to allow for, so they are compared as
                    // text.
                    EXPECT_EQ(row[static_cast<std::size_t>(i)], refl[r][i]);
                }
            }
            // Report columns 3 and 5 are the observed and calculated 2theta, 8 and 9 the observed
            // and calculated d. Column 4, the corrected 2theta, must not be taken for the observed
            // one.
            expectAgree(peaks[r][1], row[3], "2theta obs");
            expectAgree(peaks[r][2], row[8], "d obs");
            expectAgree(refl[r][3], row[9], "d calc");
            expectAgree(refl[r][4], row[5], "2theta calc");
        }
    });
}

}  // namespace

// A part of the diagnosis that meets a floating-point error is left out and
// said to be, and the rest is printed with status 0, where cohencell itself
// refines the file: a line whose leave-one-out refit fails is not tested,
// with its own reason, and a correlation matrix that overflows is not
// computed. Which refits must fail is found independently: cohencell run on
// the file without that line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "../e2e/process.hpp"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::runBinaryWithArguments;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Quartz's card lines with 1 1 1 at 2-theta 179.99999 and 2 0 0 at -1e300
// (fitted as sin^2 of its angle, as the reader warns): cohencell refines it,
// but without 1 1 0, 1 0 2, 2 1 1 or 2 0 3 the refined c*^2 comes out
// negative, so no cell fits the other nine lines.
const char* const kWildQuartz =
    "alpha-Quartz with two wild lines\n1.540598 173.0\n4\n4.91 4.91 5.40 90 90 120\n"
    " 1  0  0   20.860 1.0\n 1  0  1   26.640 1.0\n 1  1  0   36.544 1.0\n 1  0  2   39.465 1.0\n"
    "1 1 1 179.99999 1.0\n2 0 0 -1e300 1.0\n"
    " 1  1  2   50.138 1.0\n 2  1  1   59.961 1.0\n 2  1  2   67.744 1.0\n 2  0  3   68.142 1.0\n";
constexpr int kFirstReflectionLine = 5;  // file line of reflection 1

// Indium's card lines with the weight 1e100 on 1 1 0: the fit takes it, but
// the products of cofactors behind the correlations overflow. (A weight so
// large makes every other residual rounding beside it: no line is tested.)
const char* const kHeavyIndium =
    "Indium with one line of weight 1e100\n1.540598 173.0\n6\n3.25 3.25 4.95 90 90 90\n"
    " 1  0  1   32.965 1.0\n 0  0  2   36.328 1.0\n1 1 0 39.170 1e100\n 1  1  2   54.477 1.0\n"
    " 2  0  0   56.592 1.0\n 1  0  3   63.204 1.0\n 2  1  1   67.034 1.0\n 0  0  4   77.044 1.0\n";

std::string withoutReflection(const std::string& file, int reflection) {
    std::string out;
    int number = 0;
    for (std::size_t start = 0; start < file.size();) {
        const std::size_t end = file.find('\n', start) + 1;
        if (++number != kFirstReflectionLine + reflection - 1) out += file.substr(start, end - start);
        start = end;
    }
    return out;
}

TEST(DiagnoseFailedParts, ALineWhoseRefitFailsIsNotTestedAndTheRestIsPrinted) {
    TempDir dir;
    writeFile(dir.path() / "WILD.TRV", kWildQuartz);
    ASSERT_EQ(0, runBinaryWithArguments(COHENCELL_BINARY, {"WILD.TRV", "--quiet"}, dir.path(), "").status);
    const auto run = runBinaryWithArguments(DIAGNOSE_BINARY, {"WILD.TRV", "--json", "d.json", "--svg", "d.svg"},
                                            dir.path(), "");
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_NE(std::string::npos, run.out.find("\nSummary\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("Instrumental correction:")) << run.out;
    EXPECT_TRUE(fs::exists(dir.path() / "d.svg"));
    const nlohmann::json doc = nlohmann::json::parse(readFile(dir.path() / "d.json"));
    int failed = 0, tested = 0;
    for (int i = 1; i <= 10; ++i) {
        writeFile(dir.path() / "DROP.TRV", withoutReflection(kWildQuartz, i));
        const int refit = runBinaryWithArguments(COHENCELL_BINARY, {"DROP.TRV", "--quiet", "--report", "-"},
                                                 dir.path(), "").status;
        const nlohmann::json& line = doc["lines"][i - 1];
        const std::string name = "Reflection " + std::to_string(i) + " (file line " +
                                 std::to_string(kFirstReflectionLine + i - 1) + ") is not tested: its refit failed: ";
        if (refit == 2) {
            ++failed;
            EXPECT_EQ("refit_failed", line["untested"]) << line.dump();
            EXPECT_EQ(0u, line["untested_reason"].get<std::string>().find("its refit failed: floating-point error: "));
            EXPECT_TRUE(line["studentized_residual"].is_null());
            EXPECT_TRUE(line["deletion_change"].is_null());
            EXPECT_NE(std::string::npos, run.out.find(name)) << run.out;
        } else {
            ASSERT_EQ(0, refit) << "reflection " << i;
            ++tested;
            EXPECT_TRUE(line["studentized_residual"].is_number()) << line.dump();
            EXPECT_FALSE(line.contains("untested_reason"));
            EXPECT_EQ(std::string::npos, run.out.find(name)) << run.out;
        }
    }
    EXPECT_EQ(4, failed);
    EXPECT_EQ(6, tested);
    EXPECT_TRUE(doc["failed_sections"].empty());
}

TEST(DiagnoseFailedParts, ACorrelationMatrixThatOverflowsIsLeftOut) {
    TempDir dir;
    writeFile(dir.path() / "HEAVY.TRV", kHeavyIndium);
    ASSERT_EQ(0, runBinaryWithArguments(COHENCELL_BINARY, {"HEAVY.TRV", "--quiet"}, dir.path(), "").status);
    const auto run = runBinaryWithArguments(DIAGNOSE_BINARY, {"HEAVY.TRV", "--json", "d.json"}, dir.path(), "");
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos,
              run.out.find("Correlation of the refined parameters\n Not computed: its computation failed: "
                           "floating-point error: overflow in the correlation matrix.\n"))
        << run.out;
    const nlohmann::json doc = nlohmann::json::parse(readFile(dir.path() / "d.json"));
    EXPECT_TRUE(doc["correlation"]["matrix"].is_null());
    EXPECT_EQ("floating-point error: overflow in the correlation matrix", doc["correlation"]["failure"]);
    ASSERT_EQ(1u, doc["failed_sections"].size());
    EXPECT_EQ("correlation", doc["failed_sections"][0]["section"]);
    // The rest is there: every line, the weight-1e100 line carrying the fit
    // alone in a* (leverage 1), and the summary.
    ASSERT_EQ(8u, doc["lines"].size());
    EXPECT_NEAR(1.0, doc["lines"][2]["leverage"].get<double>(), 1e-9);
    EXPECT_NE(std::string::npos, run.out.find("\nSummary\n")) << run.out;
}

}  // namespace

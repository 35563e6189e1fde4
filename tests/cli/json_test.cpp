// The JSON writer, read back with nlohmann-json: the documented keys in their
// order, full precision, nulls where a value does not exist.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "writers/json.hpp"
#include "writers_fixture.hpp"

namespace {

using cohencell::CorrectionCode;
using cohencell::CrystalSystem;
using cohencell::writers::formatJson;
using cohencell::writers::resultsJson;
using nlohmann::json;

// Parses the writer's text back, so output that is not valid JSON throws here and fails the
// calling test before any value is compared. The input name and version are fixed, and
// ValuesAtFullPrecision expects exactly these two strings. The plain json type sorts object keys,
// so a test of key order cannot go through this helper.
json roundTrip(const cohencell::Problem& p, const cohencell::Result& r, std::vector<std::string> warnings = {}) {
    return json::parse(formatJson(resultsJson(p, r, {"data/SI.TRV", "9.8.7", std::move(warnings)})));
}

// Parses with ordered_json, which keeps keys as they stand in the text; plain json would sort them
// and hide a change of order.
TEST(Json, DocumentedKeysInOrder) {
    const auto p = writers_fixture::cubicProblem();
    const std::string text = formatJson(resultsJson(p, writers_fixture::cubicResult(p), {"SI.TRV", "1", {}}));
    const auto j = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    // The whole vectors are compared, so a key that is missing, added or moved fails the test. A
    // new key in the writer has to be entered here at its place.
    const std::vector<std::string> documented{
        "program", "version",      "input",      "title",    "crystal_system", "correction",
        "wavelength", "radius",    "trial_cell", "refined_cell", "volume",     "axial_ratios",
        "instrument", "lines",     "sums",       "degrees_of_freedom", "warnings"};
    EXPECT_EQ(documented, keys);
    const std::vector<std::string> lineKeys{"h", "k", "l", "weight", "two_theta_obs", "two_theta_cor",
                                            "two_theta_calc", "delta_two_theta", "d_obs", "d_calc"};
    // Line keys are checked on the first line object, and the other lines are not looked at.
    std::vector<std::string> seen;
    for (const auto& item : j["lines"][0].items()) seen.push_back(item.key());
    EXPECT_EQ(lineKeys, seen);
}

// Compares doubles with EXPECT_EQ, without a tolerance, so the literals have to match the
// fixture's to the last bit. Since j is const, nlohmann's operator[] requires each key named here
// to exist.
TEST(Json, ValuesAtFullPrecision) {
    const auto p = writers_fixture::cubicProblem();
    const auto r = writers_fixture::cubicResult(p);
    const json j = roundTrip(p, r, {"something to check"});
    EXPECT_EQ("cohencell", j["program"]);
    EXPECT_EQ("9.8.7", j["version"]);
    EXPECT_EQ("data/SI.TRV", j["input"]);
    EXPECT_EQ("Silicon test", j["title"]);  // the report's padding dropped
    // A braced list of pairs that start with a string becomes a JSON object. Comparing the whole
    // object also rules out extra keys beside code and name.
    EXPECT_EQ(json({{"code", 7}, {"name", "Cubic"}}), j["crystal_system"]);
    EXPECT_EQ(json({{"code", 2}, {"zero", 0.0}, {"ssd", 0.0}, {"mu", 0.0}}), j["correction"]);
    // Bit for bit, not the report's rounding.
    EXPECT_EQ(5.4311794123456789, j["refined_cell"]["a"]["value"].get<double>());
    EXPECT_EQ(0.0000031, j["refined_cell"]["c"]["esd"].get<double>());
    // This is the next double above 90. Written with 15 significant digits it would read back as
    // 90 and fail.
    EXPECT_EQ(90.00000000000001, j["refined_cell"]["gamma"]["value"].get<double>());
    EXPECT_EQ(160.20864, j["volume"]["value"].get<double>());
    EXPECT_EQ(1.5405929, j["wavelength"].get<double>());
    EXPECT_EQ(5.43, j["trial_cell"]["b"].get<double>());
    EXPECT_EQ(3u, j["lines"].size());
    EXPECT_EQ(0.0, j["lines"][2]["weight"].get<double>());
    EXPECT_EQ(47.30149, j["lines"][1]["two_theta_calc"].get<double>());
    EXPECT_EQ(2, j["degrees_of_freedom"]);
    EXPECT_EQ(-0.37, j["sums"]["sum_vc"].get<double>());
    EXPECT_EQ(json::array({"something to check"}), j["warnings"]);
    // A cell without ratios gives an empty object, not a null and not a missing key.
    EXPECT_EQ(json::object(), j["axial_ratios"]);  // cubic: none
    EXPECT_EQ(json({{"value", 0.0}, {"esd", 0.0}}), j["instrument"]["B"]);
}

// Changes the problem and the result after the fixture has built them, then checks that the
// affected keys hold null. The sums object itself stays, with null for the one value that is
// undefined.
TEST(Json, NullsWhereNoValueExists) {
    auto p = writers_fixture::cubicProblem();
    auto r = writers_fixture::cubicResult(p);
    p.crystalSystem = CrystalSystem::Reference;
    r.cell.reset();
    r.sums.sdDefined = false;
    const json j = roundTrip(p, r);
    EXPECT_TRUE(j["refined_cell"].is_null());
    EXPECT_TRUE(j["volume"].is_null());
    EXPECT_TRUE(j["sums"]["sd_delta_two_theta"].is_null());
    EXPECT_EQ("reference cell", j["crystal_system"]["name"]);
}

// The problem stays cubic throughout, so the ratios written here follow the kind set in the result
// and not the crystal system.
TEST(Json, AxialRatiosByKind) {
    auto p = writers_fixture::cubicProblem();
    auto r = writers_fixture::cubicResult(p);
    r.ratios.kind = cohencell::RatioKind::CA;
    r.ratios.cOverA = {1.10017, 0.00008};
    EXPECT_EQ(json({{"c_over_a", {{"value", 1.10017}, {"esd", 0.00008}}}}), roundTrip(p, r)["axial_ratios"]);
    r.ratios.kind = cohencell::RatioKind::ABAndCB;
    r.ratios.aOverB = {0.5, 0.1};
    r.ratios.cOverB = {0.25, 0.2};
    const json ratios = roundTrip(p, r)["axial_ratios"];
    EXPECT_EQ(0.5, ratios["a_over_b"]["value"].get<double>());
    EXPECT_EQ(0.2, ratios["c_over_b"]["esd"].get<double>());
    // cOverA still holds 1.10017 from the first half. With a_over_b and c_over_b both read above,
    // a size of two shows that this leftover value is not written.
    EXPECT_EQ(2u, ratios.size());
}

// Byte E9 opens a three-byte UTF-8 sequence, but the t after it cannot continue one. That single
// byte becomes U+FFFD, written EF BF BD, and the t is kept. The parse in roundTrip rejects text
// that is not UTF-8, so the replacement has to happen in the writer.
TEST(Json, BytesThatAreNotUtf8AreReplaced) {
    auto p = writers_fixture::cubicProblem();
    p.title = "Quarz \xe9tude";
    const json j = roundTrip(p, writers_fixture::cubicResult(p));
    EXPECT_EQ("Quarz \xef\xbf\xbdtude", j["title"]);
}

}  // namespace

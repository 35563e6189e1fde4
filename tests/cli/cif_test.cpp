// The CIF writer, read back with gemmi's CIF parser: names, esds, what the
// crystal system fixes, the loops of lines.
#include <gtest/gtest.h>

#include <gemmi/cif.hpp>

#include <algorithm>

#include "writers/cif.hpp"
#include "writers_fixture.hpp"

namespace {

namespace cif = gemmi::cif;
using cohencell::CorrectionCode;
using cohencell::CrystalSystem;
using cohencell::writers::CifSource;
using cohencell::writers::formatCif;

cif::Document parse(const std::string& text) { return cif::read_string(text); }

std::string value(const cif::Block& block, const std::string& tag) {
    const std::string* v = block.find_value(tag);
    return v != nullptr ? *v : std::string("<absent>");
}

TEST(Cif, CubicCellWithEsdsAndFixedAngles) {
    const auto problem = writers_fixture::cubicProblem();
    const auto result = writers_fixture::cubicResult(problem);
    const std::string text = formatCif(problem, result, {"SI", "9.8.7"});
    const cif::Document doc = parse(text);
    ASSERT_EQ(1u, doc.blocks.size());
    const cif::Block& b = doc.blocks[0];
    EXPECT_EQ("SI", b.name);
    // 5.4311794 with esd 0.0000031: one digit, six decimals (worked by hand).
    EXPECT_EQ("5.431179(3)", value(b, "_cell_length_a"));
    EXPECT_EQ("5.431179(3)", value(b, "_cell_length_b"));  // tied to a, quoted with its esd
    EXPECT_EQ("5.431179(3)", value(b, "_cell_length_c"));
    EXPECT_EQ("90", value(b, "_cell_angle_alpha"));  // fixed: no esd
    EXPECT_EQ("90", value(b, "_cell_angle_beta"));
    EXPECT_EQ("90", value(b, "_cell_angle_gamma"));
    EXPECT_EQ("160.2086(3)", value(b, "_cell_volume"));
    EXPECT_EQ("cubic", value(b, "_symmetry_cell_setting"));
    EXPECT_EQ("cubic", value(b, "_space_group_crystal_system"));
    EXPECT_EQ("1.5405929", value(b, "_diffrn_radiation_wavelength"));
    EXPECT_EQ("'cohencell 9.8.7'", value(b, "_computing_cell_refinement"));
    // The weight-0 line is not used: two lines, theta from 28.441/2 to 47.3/2.
    EXPECT_EQ("2", value(b, "_cell_measurement_reflns_used"));
    EXPECT_EQ("14.2205", value(b, "_cell_measurement_theta_min"));
    EXPECT_EQ("23.65", value(b, "_cell_measurement_theta_max"));
}

TEST(Cif, LinesInLinkedPeakAndReflectionLoops) {
    const auto problem = writers_fixture::cubicProblem();
    const auto result = writers_fixture::cubicResult(problem);
    cif::Document doc = parse(formatCif(problem, result, {"SI", "1"}));
    cif::Block& b = doc.blocks[0];
    cif::Table peaks = b.find("_pd_peak_", {"id", "2theta_centroid", "d_spacing"});
    ASSERT_EQ(3u, peaks.length());
    EXPECT_EQ("1", peaks[0][0]);
    EXPECT_EQ("28.441", peaks[0][1]);
    EXPECT_EQ("3.13578", peaks[0][2]);
    cif::Table refl = b.find("_", {"refln_index_h", "refln_index_k", "refln_index_l", "pd_refln_peak_id",
                                         "refln_d_spacing", "refln_include_status", "cohencell_refln_2theta_calc"});
    ASSERT_EQ(3u, refl.length());
    EXPECT_EQ("3", refl[2][0]);
    EXPECT_EQ("1", refl[2][1]);
    EXPECT_EQ("1", refl[2][2]);
    EXPECT_EQ("3", refl[2][3]);
    EXPECT_EQ("1.63755", refl[2][4]);
    EXPECT_EQ("x", refl[2][5]);  // weight 0: not used in the fit
    EXPECT_EQ("o", refl[0][5]);
    EXPECT_EQ("47.301", refl[1][6]);
}

TEST(Cif, WhatEachCrystalSystemFixes) {
    auto problem = writers_fixture::cubicProblem();
    auto result = writers_fixture::cubicResult(problem);
    result.cell->alpha = {90.0, 0.0};
    result.cell->beta = {101.23456, 0.0123};
    result.cell->gamma = {119.9999999, 0.0};
    struct Case {
        int code;
        const char* setting;
        const char* system;
        const char* alpha;
        const char* beta;
        const char* gamma;
    };
    const Case cases[] = {
        {1, "triclinic", "triclinic", "90", "101.235(12)", "119.9999999"},  // esd 0: the value alone
        {2, "monoclinic", "monoclinic", "90", "101.235(12)", "120"},
        {4, "hexagonal", "?", "90", "101.235", "120"},  // trigonal or hexagonal: not known
        {5, "rhombohedral", "trigonal", "90", "101.235(12)", "119.9999999"},
    };
    for (const auto& c : cases) {
        problem.crystalSystem = CrystalSystem{c.code};
        const cif::Document doc = parse(formatCif(problem, result, {"x", "1"}));
        const cif::Block& b = doc.blocks[0];
        EXPECT_EQ(c.setting, value(b, "_symmetry_cell_setting")) << c.code;
        EXPECT_EQ(c.system, value(b, "_space_group_crystal_system")) << c.code;
        EXPECT_EQ(c.alpha, value(b, "_cell_angle_alpha")) << c.code;
        EXPECT_EQ(c.beta, value(b, "_cell_angle_beta")) << c.code;
        EXPECT_EQ(c.gamma, value(b, "_cell_angle_gamma")) << c.code;
    }
}

TEST(Cif, ReferenceCellIsGivenAsReadWithoutEsdsOrVolume) {
    auto problem = writers_fixture::cubicProblem();
    auto result = writers_fixture::cubicResult(problem);
    problem.crystalSystem = CrystalSystem::Reference;
    problem.trialCell = {5.431179, 5.431179, 5.431179, 90, 90, 90};
    result.cell.reset();
    const cif::Document doc = parse(formatCif(problem, result, {"ref", "1"}));
    const cif::Block& b = doc.blocks[0];
    EXPECT_EQ("5.431179", value(b, "_cell_length_a"));
    EXPECT_EQ("90", value(b, "_cell_angle_gamma"));
    EXPECT_EQ("<absent>", value(b, "_cell_volume"));
}

TEST(Cif, TextStaysPrintableAscii) {
    auto problem = writers_fixture::cubicProblem();
    problem.title = "Quarz \xe9tude";  // Latin-1
    const std::string text = formatCif(problem, writers_fixture::cubicResult(problem), {"q", "1"});
    for (char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        EXPECT_TRUE(ch == '\n' || (u >= 0x20 && u < 0x7f)) << "byte " << int(u);
    }
    EXPECT_NO_THROW(parse(text));
    // A Latin-1 e acute is CIF's \'e.
    EXPECT_NE(std::string::npos, text.find("# Quarz \\'etude\n")) << text;
}

// Characters beyond ASCII in CIF 1.1's own markup, UTF-8 or Latin-1; '?'
// only for what the markup has no form for.
TEST(Cif, MarkupOfCharactersBeyondAscii) {
    const std::pair<const char*, const char*> cases[] = {
        {"\xce\xb1-Al2O3 at 25 \xc2\xb0" "C", "\\a-Al2O3 at 25 \\%C"},      // alpha, degree
        {"M\xc3\xbcller, \xc3\x85ngstr\xc3\xb6m", "M\\\"uller, \\%Angstr\\\"om"},  // umlauts, A ring
        {"\xce\x98 = 2\xcf\x80 \xc2\xb1 \xce\xb4", "\\Q = 2\\p +- \\d"},           // capital theta, pi
        {"Gro\xc3\x9f \xc5\x81\xc3\xb3" "d\xc5\xba", "Gro\\&s \\/L\\'od\\'z"},        // sharp s, Polish
        {"\xe9t\xe9", "\\'et\\'e"},                                           // Latin-1 bytes
        {"\xe2\x98\x83 snow", "? snow"},                                         // no markup: '?'
        {"tab\there", "tab?here"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(out, cohencell::writers::cifMarkup(in)) << in;
}

// How the observed 2-theta were corrected: the zero error as the pdCIF
// offset (added to the measured 2-theta, as the report's Zero), the
// displacement under a private name, and the code in words.
TEST(Cif, RecordsTheCorrection) {
    struct Case {
        int code;
        const char* offset;        // _pd_calib_2theta_offset, "<absent>" when not given
        const char* displacement;  // _cohencell_specimen_displacement_mm
        const char* words;         // in _pd_calibration_special_details
    };
    const Case cases[] = {
        {1, "0.02", "0.1", "with the constants given before the refinement"},
        {2, "<absent>", "<absent>", "fitted as measured"},
        {3, "-0.048(3)", "<absent>", "refine a zero error"},
        {4, "<absent>", "0.075(2)", "refine a specimen displacement"},
        {5, "-0.048(3)", "0.002(5)", "refine a zero error and a specimen displacement"},
    };
    for (const Case& c : cases) {
        auto problem = writers_fixture::cubicProblem();
        problem.correction.code = CorrectionCode{c.code};
        if (c.code == 1) problem.correction.constants = {0.02, 0.1, 0.0};
        auto result = writers_fixture::cubicResult(problem);
        result.correction.zeroError = {-0.0484, 0.0033};
        result.correction.ssd = {c.code == 4 ? 0.0751 : 0.0023, c.code == 4 ? 0.0021 : 0.0048};
        const std::string text = formatCif(problem, result, {"SI", "1"});
        const cif::Document doc = parse(text);
        const cif::Block& b = doc.blocks[0];
        EXPECT_EQ(c.offset, value(b, "_pd_calib_2theta_offset")) << "code " << c.code;
        EXPECT_EQ(c.displacement, value(b, "_cohencell_specimen_displacement_mm")) << "code " << c.code;
        const std::string details = value(b, "_pd_calibration_special_details");
        EXPECT_NE(std::string::npos, details.find("Correction code " + std::to_string(c.code))) << details;
        std::string flat = details;
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        EXPECT_NE(std::string::npos, flat.find(c.words)) << "code " << c.code << ": " << details;
    }
}

TEST(Cif, BlockNameFromTheInputPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"QUARTZ.TRV", "QUARTZ"}, {"runs/si 640e.trv", "si_640e"}, {"a.b.TRV", "a.b"}, {".TRV", ".TRV"}, {"/", "cohencell"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(name, cohencell::writers::cifBlockName(path)) << path;
    // CIF 1.1 allows a block code of 75 characters at most, "data_" included
    // by the stricter reading: a longer name keeps its first 70.
    // Windows paths: the file name follows the last '\\', '/' or drive ':'.
    const std::pair<const char*, const char*> windows[] = {
        {"sub\\QUARTZ.TRV", "QUARTZ"}, {".\\QUARTZ.TRV", "QUARTZ"}, {"Z:QUARTZ.TRV", "QUARTZ"},
        {"C:\\a b\\Quartz card.TRV", "Quartz_card"}, {"a/b\\X.TRV", "X"},
    };
    for (const auto& [path, name] : windows) EXPECT_EQ(name, cohencell::writers::cifBlockName(path, "/\\:")) << path;
    const std::string longName(200, 'q');
    EXPECT_EQ(std::string(70, 'q'), cohencell::writers::cifBlockName("runs/" + longName + ".TRV"));
}

// CIF 1.1 lines hold at most 2048 characters: the comment naming the input
// keeps the end of a path too long for it.
TEST(Cif, NoLineLongerThanCifAllows) {
    auto problem = writers_fixture::cubicProblem();
    problem.source = std::string(3000, 'd') + "/SI.TRV";
    const std::string text = formatCif(problem, writers_fixture::cubicResult(problem), {"SI", "1"});
    std::size_t longest = 0, start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        longest = std::max(longest, end - start);
    }
    EXPECT_EQ(2048u, longest) << "the comment is cut to the limit, not below it";
    EXPECT_NE(std::string::npos, text.find("dd/SI.TRV\n"));
    EXPECT_NO_THROW(parse(text));
}

// An esd far below what a double resolves at its value (rounding noise on a
// length that a broken tie lets float) is not quoted: the value stands alone,
// as the double's shortest text, and never with dozens of decimals.
TEST(Cif, AnEsdBelowTheResolutionOfTheValueIsNotQuoted) {
    const auto problem = writers_fixture::cubicProblem();
    auto result = writers_fixture::cubicResult(problem);
    result.cell->b.value = 5.441182953262031;
    result.cell->b.esd = 8e-38;
    result.cell->c.esd = 4e-16;  // about one ulp of 5.43
    const cif::Document doc = parse(formatCif(problem, result, {"SI", "1"}));
    const cif::Block& b = doc.blocks[0];
    EXPECT_EQ("5.441182953262031", value(b, "_cell_length_b"));
    EXPECT_EQ(std::string::npos, value(b, "_cell_length_c").find('(')) << value(b, "_cell_length_c");
    EXPECT_EQ("5.431179(3)", value(b, "_cell_length_a")) << "a real esd is still quoted";
}

}  // namespace

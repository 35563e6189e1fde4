// The pattern readers: one pattern of 41 points written in every format the
// readers know, each file laid out as its format's documentation has it,
// must read to the points of the plain CSV; the radiation a file states
// must come with it; other files get a message naming the known formats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cohencell/patterns.hpp"
#include "cohencell/peaks.hpp"

namespace {

constexpr int kPoints = 41;

// Steps of 0.02 from 10.00 to 10.80, so two decimals write every angle without loss.
double twoThetaAt(int i) { return 10.0 + 0.02 * i; }
// Since 37 and 50 share no factor, the 41 points have 41 different counts, and a shifted or
// swapped point shows. The counts are whole, so "%.0f" loses nothing. The top at i = 20 is 100 +
// 740 % 50 + 900 = 1040, which divides by 4 for the attenuator case.
double countsAt(int i) { return 100.0 + (i * 37) % 50 + (i == 20 ? 900.0 : 0.0); }

// The format must take exactly one double. Text beyond 63 characters would be cut off without
// notice; the formats used here stay far below that.
std::string number(double v, const char* format = "%.2f") {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

std::string csv() {
    std::string s = "# the reference pattern\nAngle,Intensity\n";
    for (int i = 0; i < kPoints; ++i) s += number(twoThetaAt(i)) + "," + number(countsAt(i), "%.0f") + "\n";
    return s;
}

// ------------------------------------------------------------ the formats

std::string xy() {
    // The comment and header rows end in \n but the data rows in \r\n, so the reader meets both
    // line endings in one file.
    std::string s = "! xy with a header row\n2theta counts\n";
    for (int i = 0; i < kPoints; ++i) s += number(twoThetaAt(i)) + "   " + number(countsAt(i), "%.0f") + "\r\n";
    return s;
}

std::string semicolons() {
    std::string s = "2Theta;Counts\n";
    for (int i = 0; i < kPoints; ++i) {
        std::string x = number(twoThetaAt(i));
        // The decimal comma is why the columns are parted by semicolons. Only the angle needs the
        // change: the counts are written without decimals.
        x[x.find('.')] = ',';
        s += x + ";" + number(countsAt(i), "%.0f") + "\n";
    }
    return s;
}

// pdCIF (DDL1 names): the measured scan as a loop of 2-theta and counts, and
// the two wavelengths of the doublet with their weights.
std::string pdCifDdl1() {
    // The anode is stated only inside the radiation type, 'Cu K\a', and the ratio only as the two
    // weights: 0.5 / 1.0 = 0.5.
    std::string s = "data_reference\n"
                    "_diffrn_radiation_type 'Cu K\\a'\n"
                    "loop_\n_diffrn_radiation_wavelength_id\n_diffrn_radiation_wavelength\n_diffrn_radiation_wavelength_wt\n"
                    "1 1.540598 1.0\n2 1.544426 0.5\n"
                    "loop_\n_pd_meas_2theta_scan\n_pd_meas_counts_total\n";
    for (int i = 0; i < kPoints; ++i) s += number(twoThetaAt(i)) + " " + number(countsAt(i), "%.0f") + "\n";
    return s;
}

// pdCIF (DDLm names): equal steps from _pd_meas.2theta_range_*, intensities
// with their esds in parentheses, one wavelength.
std::string pdCifDdlm() {
    // The loop has no angle column, so the reader must rebuild the angles from min and inc: (10.80
    // - 10.00) / 0.02 + 1 = 41 points. The max has to agree with the number of rows below.
    std::string s = "#\\#CIF_2.0\ndata_reference\n"
                    "_diffrn_radiation_wavelength.value 0.709317\n"
                    "_pd_meas.2theta_range_min 10.00\n_pd_meas.2theta_range_max 10.80\n_pd_meas.2theta_range_inc 0.02\n"
                    "loop_\n_pd_data.point_id\n_pd_meas.intensity_total\n";
    // The figure in parentheses counts units of the last digit, here whole counts. Point 0 is
    // "100(3)": esd 3, variance 9, as suColumn() expects.
    for (int i = 0; i < kPoints; ++i)
        s += std::to_string(i + 1) + " " + number(countsAt(i), "%.0f") + "(" + std::to_string(i + 3) + ")\n";
    return s;
}

// XRDML 2.x: raw counts, an attenuator in the beam at the peak's top.
std::string xrdml2(double attenuatedFactor) {
    // Two parallel lists with one entry per point; the reader pairs them by position, so both must
    // keep the same length.
    std::string counts, factors;
    for (int i = 0; i < kPoints; ++i) {
        const double f = i == 20 ? attenuatedFactor : 1.0;
        if (i > 0) {
            counts += ' ';
            factors += ' ';
        }
        // The recorded count is the true one divided by the factor. With factor 4 the top is
        // stored as 1040 / 4 = 260 and must read back as 1040. A factor that leaves a fraction
        // here, or needs more than two decimals itself, would be rounded and break the comparison.
        counts += number(countsAt(i) / f, "%.0f");
        factors += number(f);
    }
    // Two position axes are given. The angles must come from "2Theta"; taking "Omega" would give
    // 5.00 to 5.40.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xrdMeasurements xmlns=\"http://www.xrdml.com/XRDMeasurement/2.1\" status=\"Completed\">\n"
           " <xrdMeasurement measurementType=\"Scan\" status=\"Completed\">\n"
           "  <usedWavelength intended=\"K-Alpha 1\">\n"
           "   <kAlpha1 unit=\"Angstrom\">1.5405980</kAlpha1>\n   <kAlpha2 unit=\"Angstrom\">1.5444260</kAlpha2>\n"
           "   <kBeta unit=\"Angstrom\">1.3922500</kBeta>\n   <ratioKAlpha2KAlpha1>0.5000</ratioKAlpha2KAlpha1>\n"
           "  </usedWavelength>\n"
           "  <incidentBeamPath><xRayTube id=\"1\" name=\"tube\"><anodeMaterial>Cu</anodeMaterial></xRayTube></incidentBeamPath>\n"
           "  <scan appendNumber=\"0\" mode=\"Continuous\" scanAxis=\"Gonio\" status=\"Completed\">\n"
           "   <dataPoints>\n"
           "    <positions axis=\"2Theta\" unit=\"deg\"><startPosition>10.00</startPosition><endPosition>10.80</endPosition></positions>\n"
           "    <positions axis=\"Omega\" unit=\"deg\"><startPosition>5.00</startPosition><endPosition>5.40</endPosition></positions>\n"
           "    <commonCountingTime unit=\"seconds\">1.00</commonCountingTime>\n"
           "    <beamAttenuationFactors>" + factors + "</beamAttenuationFactors>\n"
           "    <counts unit=\"counts\">" + counts + "</counts>\n"
           "   </dataPoints>\n  </scan>\n </xrdMeasurement>\n</xrdMeasurements>\n";
}

// XRDML 1.x: intensities in counts per second, a list of positions.
std::string xrdml1() {
    std::string cps, positions;
    for (int i = 0; i < kPoints; ++i) {
        if (i > 0) {
            cps += ' ';
            positions += ' ';
        }
        // Half of a whole number needs one decimal at most, so "%.1f" is exact. Multiplied by the
        // counting time of 2.0 s written below, it gives the counts again.
        cps += number(countsAt(i) / 2.0, "%.1f");
        positions += number(twoThetaAt(i));
    }
    // The ratio of 0 marks the beam as monochromatic although a Kalpha2 wavelength is listed; the
    // case table therefore expects kAlpha2 = 0 for this file.
    return "<?xml version=\"1.0\"?>\n<!-- written by hand -->\n"
           "<xrdMeasurements xmlns=\"http://www.xrdml.com/XRDMeasurement/1.0\">\n <xrdMeasurement>\n"
           "  <usedWavelength><kAlpha1>1.5405980</kAlpha1><kAlpha2>1.5444260</kAlpha2>"
           "<ratioKAlpha2KAlpha1>0.0000</ratioKAlpha2KAlpha1></usedWavelength>\n"
           "  <scan><dataPoints>\n"
           "   <positions axis=\"2Theta\"><listPositions>" + positions + "</listPositions></positions>\n"
           "   <commonCountingTime>2.0</commonCountingTime>\n"
           "   <intensities unit=\"counts per second\">" + cps + "</intensities>\n"
           "  </dataPoints></scan>\n </xrdMeasurement>\n</xrdMeasurements>\n";
}

void put(std::string& bytes, std::size_t at, const void* value, std::size_t size) {
    // Growing with zero bytes lets fields be written at their offsets with gaps between them, and
    // the gaps read as zero. Bytes already there are overwritten, not moved.
    if (bytes.size() < at + size) bytes.resize(at + size, '\0');
    std::memcpy(bytes.data() + at, value, size);
}
template <typename T>
void put(std::string& bytes, std::size_t at, T value) {
    // The width written is that of T, so callers name the type of the field: a plain 0.02 would
    // take 8 bytes where a float field has 4. The bytes are in the host's order, so this matches
    // the format on little-endian machines only.
    put(bytes, at, &value, sizeof value);  // little-endian, as the format is
}

// Bruker DIFFRAC-plus RAW version 3 ("RAW1.01"): a 712-byte file header
// (range count at 12, anode at 608, Kalpha average, Kalpha1, Kalpha2, Kbeta
// and the Kalpha2/Kalpha1 ratio as doubles from 616), then per range a
// 304-byte header (its length at 0, the steps at 4, the start 2-theta at 16,
// the step at 176, a supplementary header size at 256) and the counts as
// 4-byte floats.
std::string brukerRaw3() {
    std::string b;
    put(b, 0, "RAW1.01", 7);
    put<std::uint32_t>(b, 8, 1);   // file status: done
    put<std::uint32_t>(b, 12, 1);  // ranges
    put(b, 608, "Cu", 2);
    // The average, (2 * 1.540598 + 1.544426) / 3 = 1.541874, stands before the separate lines. A
    // reader taking the first wavelength would fail the Kalpha1 check.
    put<double>(b, 616, 1.541874);
    put<double>(b, 624, 1.540598);
    put<double>(b, 632, 1.544426);
    put<double>(b, 640, 1.392250);
    put<double>(b, 648, 0.5);
    // The last field ends at byte 656; the padding makes the range header start at 712.
    b.resize(712, '\0');
    // Built in a buffer of its own so that the offsets below count from the start of the range,
    // not of the file.
    std::string range(304, '\0');
    put<std::uint32_t>(range, 0, 304);
    put<std::uint32_t>(range, 4, kPoints);
    put<double>(range, 8, 5.0);
    put<double>(range, 16, 10.0);
    put<double>(range, 176, 0.02);
    put<float>(range, 192, 1.0f);
    put<double>(range, 240, 1.540598);
    // No supplementary header, so the counts follow directly, at byte 712 + 304 = 1016.
    put<std::uint32_t>(range, 256, 0);
    b += range;
    // Writing at b.size() appends. Whole numbers of this size are exact in a float.
    for (int i = 0; i < kPoints; ++i) put<float>(b, b.size(), static_cast<float>(countsAt(i)));
    return b;
}

// Bruker UXD: ';' comments, a file header of _KEY=value lines, then per
// range _DRIVE, _START and _STEPSIZE, and the counts after _COUNTS.
std::string uxd() {
    std::string s = "; written by hand\n_FILEVERSION=1\n_SAMPLE='reference'\n_WL1=1.540598\n_WL2=1.544426\n"
                    "_WLRATIO=0.500000\n_ANODE='Cu'\n; Data for range 1\n_DRIVE='COUPLED'\n_STEPTIME=1.0\n"
                    "_STEPSIZE=0.020000\n_STEPMODE='C'\n_START=10.0000\n_COUNTS\n";
    // Eight counts to a line; the 41st stands alone on the sixth line, which still gets its
    // newline. The padding to ten columns is all that separates the numbers.
    for (int i = 0; i < kPoints; ++i) s += number(countsAt(i), "%10.0f") + (i % 8 == 7 || i == kPoints - 1 ? "\n" : "");
    return s;
}

// ------------------------------------------------------------ the cases

struct FormatCase {
    const char* name;
    // A plain function without arguments, which is why xrdml2() needs a wrapper to stand in the
    // table.
    std::string (*bytes)();
    const char* format;    // the start of Pattern::format
    double kAlpha1, kAlpha2, ratio;  // as the file states them (0, 0, NaN: none)
    bool monochromatic;
    const char* anode;
    // The variance of point i, when it is not the count.
    double (*variance)(int);
};

// The 0.5 makes the esd differ from the square root of the count: for 100 counts the variance is
// 10.5^2 = 110.25. A reader that ignored the third column would give 100 and fail.
double esdColumn(int i) { return std::pow(std::sqrt(countsAt(i)) + 0.5, 2); }
double suColumn(int i) { return static_cast<double>((i + 3) * (i + 3)); }
// A count c through an attenuator of factor f: f c counts of variance f^2 c.
double attenuated(int i) { return i == 20 ? countsAt(i) * 4.0 : countsAt(i); }

std::string xye() {
    std::string s = "# xye\n";
    for (int i = 0; i < kPoints; ++i)
        s += number(twoThetaAt(i)) + " " + number(countsAt(i), "%.0f") + " " + number(std::sqrt(countsAt(i)) + 0.5, "%.17g") +
             "\n";
    return s;
}
std::string xrdml2Attenuated() { return xrdml2(4.0); }

// NaN equals nothing, itself included, so the test must ask std::isnan() before comparing ratios.
// It has to be defined ahead of kFormats, which copies it during initialization.
const double kNone = std::nan("");

// The first field becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
const FormatCase kFormats[] = {
    {"xy", xy, "xy text", 0, 0, kNone, false, "", nullptr},
    {"xye", xye, "xye text", 0, 0, kNone, false, "", esdColumn},
    {"semicolons", semicolons, "xy text", 0, 0, kNone, false, "", nullptr},
    {"pdCIF_DDL1", pdCifDdl1, "pdCIF (DDL1", 1.540598, 1.544426, 0.5, false, "Cu", nullptr},
    {"pdCIF_DDLm", pdCifDdlm, "pdCIF (DDLm", 0.709317, 0, kNone, true, "", suColumn},
    {"XRDML_2", xrdml2Attenuated, "PANalytical XRDML 2.1", 1.540598, 1.544426, 0.5, false, "Cu", attenuated},
    {"XRDML_1", xrdml1, "PANalytical XRDML 1.0", 1.540598, 0, 0.0, true, "", nullptr},
    {"Bruker_RAW_3", brukerRaw3, "Bruker RAW", 1.540598, 1.544426, 0.5, false, "Cu", nullptr},
    {"Bruker_UXD", uxd, "Bruker UXD", 1.540598, 1.544426, 0.5, false, "Cu", nullptr},
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class Readers : public testing::TestWithParam<FormatCase> {};

TEST_P(Readers, ReadTheSamePointsAsTheCsv) {
    const FormatCase& c = GetParam();
    const cohencell::Pattern reference = cohencell::readPattern(csv(), "reference.csv");
    ASSERT_EQ(reference.twoTheta.size(), static_cast<std::size_t>(kPoints));
    // The name passed has no file extension, so the format has to be recognised from the bytes.
    const cohencell::Pattern p = cohencell::readPattern(c.bytes(), c.name);
    // rfind() from position 0 can match only at the start, so this is a prefix test; the rest of
    // the format text is left open.
    EXPECT_EQ(p.format.rfind(c.format, 0), 0u) << p.format;
    // Fatal on a mismatch, because the loop indexes both patterns up to kPoints.
    ASSERT_EQ(p.twoTheta.size(), reference.twoTheta.size());
    for (int i = 0; i < kPoints; ++i) {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_NEAR(p.twoTheta[k], reference.twoTheta[k], 1e-9) << "point " << i;
        EXPECT_NEAR(p.counts[k], reference.counts[k], 1e-9) << "point " << i;
        EXPECT_NEAR(p.variance[k], c.variance ? c.variance(i) : reference.counts[k], 1e-6) << "point " << i;
    }
    const cohencell::Radiation& r = p.radiation;
    EXPECT_NEAR(r.kAlpha1, c.kAlpha1, 1e-9);
    EXPECT_NEAR(r.kAlpha2, c.kAlpha2, 1e-9);
    if (std::isnan(c.ratio)) {
        EXPECT_TRUE(std::isnan(r.ratio)) << r.ratio;
    } else {
        EXPECT_NEAR(r.ratio, c.ratio, 1e-9);
    }
    EXPECT_EQ(r.monochromatic, c.monochromatic);
    EXPECT_EQ(r.anode, c.anode);
    // The message is evaluated only on failure, when there is a first warning to print.
    EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
}

INSTANTIATE_TEST_SUITE_P(Pattern, Readers, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------ failures

std::string errorOf(const std::string& bytes, const std::string& name = "f") {
    // Only PatternReadError is turned into text. Another exception type escapes and fails the
    // calling test, and a file that reads gives "(read)", which matches no expected message.
    try {
        cohencell::readPattern(bytes, name);
    } catch (const cohencell::PatternReadError& e) {
        return e.what();
    }
    return "(read)";
}

TEST(ReadersRefuse, FilesOfNoKnownFormatWithTheListOfFormats) {
    const std::string known = cohencell::knownPatternFormats();
    // The explicit length of 16 keeps the zero bytes of the PNG header; without it the string
    // would end at the first one. The three cases are binary data, XML of another kind and prose.
    for (const std::string& bytes : {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                                     std::string("<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>"),
                                     std::string("Dear reader,\nthis is a letter.\n")}) {
        const std::string message = errorOf(bytes);
        EXPECT_NE(message.find("the formats known: " + known), std::string::npos) << message;
    }
    // Without these checks an empty list of formats would pass the loop above, since it would be
    // found in the message anyway.
    EXPECT_NE(known.find("PANalytical XRDML"), std::string::npos);
    EXPECT_NE(known.find("Bruker RAW"), std::string::npos);
    EXPECT_NE(known.find("pdCIF"), std::string::npos);
}

TEST(ReadersRefuse, BrokenFilesWithWhereAndWhat) {
    struct Case {
        std::string bytes, message;
    };
    // Lines and points are numbered from 1 in the messages. The unclosed XML fails at byte 33, its
    // full length of 17 + 16 characters. The angles 10.0, 10.2, 10.1 rise and then fall, so they
    // are refused, unlike a scan that falls throughout.
    const Case cases[] = {
        {"", "f: the file is empty"},
        {"10.0 5\n10.1 6\nten 7\n", "f line 3: the lines before hold numbers and this one does not (found 'ten 7'); "
                                    "make it a comment with #"},
        {"10.0 5\n10.1 6 1\n", "f line 2: 3 numbers where line 1 has 2 (found '10.1 6 1')"},
        {"10.0 5\n10.2 6\n10.1 7\n", "f: 2-theta does not rise from point 2 (10.200000) to point 3 (10.100000)"},
        {"10.0\n10.1\n", "f line 1: one number where a pattern has two columns, 2-theta and counts (found '10.0')"},
        {"data_x\n_pd_block_id x\n_cell_length_a 5\n",
         "f: a CIF without a powder profile (_pd_meas_counts_total, _pd_meas_intensity_total, _pd_proc_intensity_total "
         "or _pd_proc_intensity_net) in any data block"},
        {"<xrdMeasurements><xrdMeasurement><scan><dataPoints><counts>1 2 3</counts></dataPoints></scan>"
         "</xrdMeasurement></xrdMeasurements>",
         "f: XRDML dataPoints without <positions axis=\"2Theta\">"},
        {"<xrdMeasurements><xrdMeasurement>", "f: not well-formed XML: Start-end tags mismatch at byte 33"},
        {std::string("RAW4.00\0\0\0", 10), "f: a Bruker RAW file of version 4 (RAW4.00), which xylib does not read; "
                                           "export the scan from the instrument software as UXD, xy or CSV"},
    };
    // The whole text is compared, so a change of wording in a reader's message must be made here
    // as well.
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.bytes), c.message);
}

TEST(ReadersWarn, PatternsFromHighToLowAngleAreTurnedRound) {
    const cohencell::Pattern p = cohencell::readPattern("10.2 3\n10.1 2\n10.0 1\n", "f");
    // Compared without tolerance: turning the points round must move the values, not recompute
    // them. The counts have to move with their angles, so 3, 2, 1 becomes 1, 2, 3.
    EXPECT_EQ(p.twoTheta, (std::vector<double>{10.0, 10.1, 10.2}));
    EXPECT_EQ(p.counts, (std::vector<double>{1, 2, 3}));
    // Fatal, because the next line reads the first warning.
    ASSERT_EQ(p.warnings.size(), 1u);
    EXPECT_EQ(p.warnings[0], "the points run from high to low 2-theta; read in rising order");
}

}  // namespace

#include "cif.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "esd.hpp"

namespace cohencell::writers {
namespace {

// What the CIF says of each crystal-system code of the input file, from the
// crystal-system table (its setting, its crystal system, which angles it
// fixes); a code outside the table is the reference cell's "?".
struct CifSystem {
    const char* cellSetting;    // _symmetry_cell_setting
    const char* crystalSystem;  // _space_group_crystal_system
    std::array<bool, 3> angleFixed;  // alpha, beta, gamma fixed by the system (or held, code 8)
};

CifSystem cifSystem(CrystalSystem code) {
    const CrystalSystemInfo* info = crystalSystemInfo(code);
    if (info == nullptr) info = crystalSystemInfo(CrystalSystem::Reference);
    CifSystem s{info->cifCellSetting, info->cifCrystalSystem, {}};
    for (int i = 0; i < 3; ++i) {
        const ParameterRule r = info->rule(kCellParameters[3 + i]).rule;
        s.angleFixed[static_cast<std::size_t>(i)] = r == ParameterRule::Fixed || r == ParameterRule::Held;
    }
    return s;
}

// The markup of CIF 1.1 (the version 1.1 "Common semantic features",
// International Tables Vol. G, 2.2.7.4) for the characters of a title that
// printable ASCII lacks: Greek letters as \a \b \g ..., accented letters as
// the accent's sign before the letter (\'e acute, \`e grave, \^e circumflex,
// \"u umlaut, \~n tilde, \,c cedilla, \;a ogonek, \>o double acute,
// \=a macron, \.z overdot, \<c hacek, \(a breve), special letters (\%A
// ring, \/o slashed o, \&s German sharp s, \?i dotless i, \/l Polish l,
// \/d crossed d) and symbols (\% degree, +- plus-minus, \\times).
struct Markup {
    char32_t code;
    const char* text;
};

constexpr Markup kMarkup[] = {
    {0x00B0, "\\%"},   {0x00B1, "+-"},     {0x00B5, "\\m"},    {0x00B7, "."},      {0x00D7, "\\\\times"},
    {0x2013, "--"},    {0x2014, "--"},     {0x2018, "'"},      {0x2019, "'"},      {0x201C, "\""},
    {0x201D, "\""},     {0x2212, "-"},      {0x212B, "\\%A"},   {0x00C5, "\\%A"},   {0x00E5, "\\%a"},
    {0x00D8, "\\/O"},   {0x00F8, "\\/o"},   {0x00DF, "\\&s"},   {0x0131, "\\?i"},   {0x0141, "\\/L"},
    {0x0142, "\\/l"},   {0x0110, "\\/D"},   {0x0111, "\\/d"},   {0x00C6, "AE"},     {0x00E6, "ae"},
    {0x0152, "OE"},    {0x0153, "oe"},     {0x00D0, "D"},      {0x00F0, "d"},      {0x00DE, "Th"},
    {0x00FE, "th"},    {0x00A0, " "},
};

// Letters with one accent: the code point, the accent's sign, the letter.
struct Accented {
    char32_t code;
    char accent;
    char letter;
};

constexpr Accented kAccented[] = {
    {0xC0, '`', 'A'},  {0xC1, '\'', 'A'}, {0xC2, '^', 'A'},  {0xC3, '~', 'A'},  {0xC4, '"', 'A'},  {0xC7, ',', 'C'},
    {0xC8, '`', 'E'},  {0xC9, '\'', 'E'}, {0xCA, '^', 'E'},  {0xCB, '"', 'E'},  {0xCC, '`', 'I'},  {0xCD, '\'', 'I'},
    {0xCE, '^', 'I'},  {0xCF, '"', 'I'},  {0xD1, '~', 'N'},  {0xD2, '`', 'O'},  {0xD3, '\'', 'O'}, {0xD4, '^', 'O'},
    {0xD5, '~', 'O'},  {0xD6, '"', 'O'},  {0xD9, '`', 'U'},  {0xDA, '\'', 'U'}, {0xDB, '^', 'U'},  {0xDC, '"', 'U'},
    {0xDD, '\'', 'Y'}, {0xE0, '`', 'a'},  {0xE1, '\'', 'a'}, {0xE2, '^', 'a'},  {0xE3, '~', 'a'},  {0xE4, '"', 'a'},
    {0xE7, ',', 'c'},  {0xE8, '`', 'e'},  {0xE9, '\'', 'e'}, {0xEA, '^', 'e'},  {0xEB, '"', 'e'},  {0xEC, '`', 'i'},
    {0xED, '\'', 'i'}, {0xEE, '^', 'i'},  {0xEF, '"', 'i'},  {0xF1, '~', 'n'},  {0xF2, '`', 'o'},  {0xF3, '\'', 'o'},
    {0xF4, '^', 'o'},  {0xF5, '~', 'o'},  {0xF6, '"', 'o'},  {0xF9, '`', 'u'},  {0xFA, '\'', 'u'}, {0xFB, '^', 'u'},
    {0xFC, '"', 'u'},  {0xFD, '\'', 'y'}, {0xFF, '"', 'y'},
    // Latin Extended-A
    {0x0100, '=', 'A'}, {0x0101, '=', 'a'}, {0x0102, '(', 'A'}, {0x0103, '(', 'a'}, {0x0104, ';', 'A'}, {0x0105, ';', 'a'},
    {0x0106, '\'', 'C'}, {0x0107, '\'', 'c'}, {0x010C, '<', 'C'}, {0x010D, '<', 'c'}, {0x010E, '<', 'D'}, {0x010F, '<', 'd'},
    {0x0112, '=', 'E'}, {0x0113, '=', 'e'}, {0x0116, '.', 'E'}, {0x0117, '.', 'e'}, {0x0118, ';', 'E'}, {0x0119, ';', 'e'},
    {0x011A, '<', 'E'}, {0x011B, '<', 'e'}, {0x011E, '(', 'G'}, {0x011F, '(', 'g'}, {0x012A, '=', 'I'}, {0x012B, '=', 'i'},
    {0x0130, '.', 'I'}, {0x0139, '\'', 'L'}, {0x013A, '\'', 'l'}, {0x013D, '<', 'L'}, {0x013E, '<', 'l'}, {0x0143, '\'', 'N'},
    {0x0144, '\'', 'n'}, {0x0147, '<', 'N'}, {0x0148, '<', 'n'}, {0x014C, '=', 'O'}, {0x014D, '=', 'o'}, {0x0150, '>', 'O'},
    {0x0151, '>', 'o'}, {0x0154, '\'', 'R'}, {0x0155, '\'', 'r'}, {0x0158, '<', 'R'}, {0x0159, '<', 'r'}, {0x015A, '\'', 'S'},
    {0x015B, '\'', 's'}, {0x015E, ',', 'S'}, {0x015F, ',', 's'}, {0x0160, '<', 'S'}, {0x0161, '<', 's'}, {0x0162, ',', 'T'},
    {0x0163, ',', 't'}, {0x0164, '<', 'T'}, {0x0165, '<', 't'}, {0x016A, '=', 'U'}, {0x016B, '=', 'u'}, {0x016E, '%', 'U'},
    {0x016F, '%', 'u'}, {0x0170, '>', 'U'}, {0x0171, '>', 'u'}, {0x0178, '"', 'Y'}, {0x0179, '\'', 'Z'}, {0x017A, '\'', 'z'},
    {0x017B, '.', 'Z'}, {0x017C, '.', 'z'}, {0x017D, '<', 'Z'}, {0x017E, '<', 'z'},
};

// Greek letters in the order of the alphabet (final sigma written as sigma).
constexpr char kGreek[] = "abgdezhqiklmnxoprsstufcyw";

// The code points of `text`: UTF-8 where it is, each byte a Latin-1
// character where it is not.
std::vector<char32_t> codePoints(const std::string& text) {
    std::vector<char32_t> out;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = byte(i);
        const std::size_t extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 && lead < 0xF0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : 0;
        char32_t code = lead & (extra == 3 ? 0x07 : extra == 2 ? 0x0F : 0x1F);
        bool valid = extra > 0 && i + extra < text.size();
        for (std::size_t k = 1; valid && k <= extra; ++k) {
            valid = (byte(i + k) & 0xC0) == 0x80;
            code = (code << 6) | (byte(i + k) & 0x3F);
        }
        if (valid) {
            out.push_back(code);
            i += extra + 1;
        } else {
            out.push_back(lead);
            ++i;
        }
    }
    return out;
}

std::string markupOf(char32_t c) {
    if (c >= 0x20 && c <= 0x7E) return std::string(1, static_cast<char>(c));
    for (const Markup& m : kMarkup)
        if (m.code == c) return m.text;
    for (const Accented& a : kAccented)
        if (a.code == c) return std::string{'\\', a.accent, a.letter};
    if (c >= 0x03B1 && c <= 0x03C9) return std::string{'\\', kGreek[c - 0x03B1]};
    if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) {
        const char lower = kGreek[c - 0x0391];
        return std::string{'\\', static_cast<char>(lower - 'a' + 'A')};
    }
    return "?";
}

constexpr int kWidth = 35;  // column of the values

// A CIF 1.1 line holds at most 2048 characters, a data block code at most 75.
constexpr std::size_t kLineLimit = 2048;
constexpr std::size_t kBlockNameLimit = 75 - 5;  // with its "data_", by the stricter reading

class CifText {
public:
    void comment(const std::string& text) { text_ += "# " + printable(text) + "\n"; }
    void line(const std::string& text) { text_ += text + "\n"; }
    void item(const std::string& name, const std::string& value) {
        std::string padded = name;
        if (padded.size() < kWidth) padded.resize(kWidth, ' ');
        text_ += padded + " " + value + "\n";
    }
    std::string take() { return std::move(text_); }

    // CIF 1.1 text is printable ASCII; other characters are written in the
    // markup of CIF 1.1's common semantics (cifMarkup).
    static std::string printable(const std::string& text) { return cifMarkup(text); }

private:
    std::string text_;
};

// An esd below the resolution of a double at its value has no digit worth
// quoting: a length that the crystal system ties to another, under a trial
// cell that breaks the tie, is moved by rounding alone, and its esd of 1e-37
// or so would ask for 38 decimals. Such a value is written alone, as for an
// esd of zero (a double resolves about 2.2e-16 of its value).
constexpr double kEsdResolution = 1e-15;

std::string number(double value, double esd) {
    if (!std::isfinite(value)) return "?";
    if (esd > 0.0 && esd <= std::fabs(value) * kEsdResolution) esd = 0.0;
    return formatWithEsd(value, esd);
}

// A value fixed by the crystal system, to the report's decimals.
std::string fixedValue(double value, int place) {
    if (!std::isfinite(value)) return "?";
    return formatTrimmed(value, place);
}

std::string quoted(const std::string& text) {
    std::string q(1, '\'');
    q += CifText::printable(text);
    q.push_back('\'');
    return q;
}

// The cell's items: the refined cell, or the reference cell as typed.
std::vector<CifItem> cellItems(const Problem& problem, const Result& result, const CifSystem& system) {
    static const char* const kLengths[] = {"_cell_length_a", "_cell_length_b", "_cell_length_c"};
    static const char* const kAngles[] = {"_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    std::vector<CifItem> items;
    if (!result.cell) {
        const CellDimensions& t = problem.trialCell;
        const double lengths[] = {t.a, t.b, t.c};
        const double angles[] = {t.alpha, t.beta, t.gamma};
        for (int i = 0; i < 3; ++i) items.push_back({kLengths[i], formatShortest(lengths[i])});
        for (int i = 0; i < 3; ++i) items.push_back({kAngles[i], formatShortest(angles[i])});
        return items;
    }
    const RefinedCellResult& c = *result.cell;
    const ValueWithError* lengths[] = {&c.a, &c.b, &c.c};
    const ValueWithError* angles[] = {&c.alpha, &c.beta, &c.gamma};
    for (int i = 0; i < 3; ++i) items.push_back({kLengths[i], number(lengths[i]->value, lengths[i]->esd)});
    for (int i = 0; i < 3; ++i) {
        const bool fixed = system.angleFixed[static_cast<std::size_t>(i)];
        items.push_back(
            {kAngles[i], fixed ? fixedValue(angles[i]->value, -3) : number(angles[i]->value, angles[i]->esd)});
    }
    items.push_back({"_cell_volume", number(c.volume.value, c.volume.esd)});
    return items;
}

void writeCell(CifText& cif, const Problem& problem, const Result& result, const CifSystem& system) {
    if (!result.cell) cif.comment("reference cell: held at the dimensions given, only instrumental terms refined");
    for (const CifItem& item : cellItems(problem, result, system)) cif.item(item.name, item.value);
}

// The lines that took part in the fit (weight not zero) and their theta range.
void writeMeasurement(CifText& cif, const Problem& problem) {
    int used = 0;
    double low = 0.0, high = 0.0;
    for (const ObservedLine& line : problem.lines) {
        if (line.weight == 0.0) continue;
        const double theta = line.twoThetaObs / 2.0;
        low = used == 0 ? theta : std::min(low, theta);
        high = used == 0 ? theta : std::max(high, theta);
        ++used;
    }
    cif.item("_cell_measurement_reflns_used", std::to_string(used));
    cif.item("_cell_measurement_theta_min", used > 0 ? formatShortest(low) : "?");
    cif.item("_cell_measurement_theta_max", used > 0 ? formatShortest(high) : "?");
}

// Words of a text field, wrapped at 78 characters.
std::vector<std::string> wrapped(const std::string& text) {
    std::vector<std::string> lines;
    std::string line, word;
    const auto flush = [&] {
        if (word.empty()) return;
        if (!line.empty() && line.size() + 1 + word.size() > 78) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        word.clear();
    };
    for (const char c : text) {
        if (c == ' ') {
            flush();
        } else {
            word.push_back(c);
        }
    }
    flush();
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The instrumental terms' items: the constants typed for code 1, the terms
// the code refines otherwise.
std::vector<CifItem> correctionItems(const Problem& problem, const Result& result) {
    std::vector<CifItem> items;
    const CorrectionCodeInfo* code = correctionCodeInfo(problem.correction.code);
    if (code == nullptr) return items;
    const CorrectionResult& k = result.correction;
    const InstrumentConstants& typed = problem.correction.constants;
    if (problem.correction.code == CorrectionCode::KnownConstants) {
        items.push_back({"_pd_calib_2theta_offset", formatShortest(typed.zeroError)});
        items.push_back({"_cohencell_specimen_displacement_mm", formatShortest(typed.ssd)});
        if (typed.mu > 0.0) items.push_back({"_cohencell_absorption_coef_mu", formatShortest(typed.mu)});
    } else {
        if (code->zeroErrorRefined) items.push_back({"_pd_calib_2theta_offset", number(k.zeroError.value, k.zeroError.esd)});
        if (code->displacementRefined) {
            items.push_back({"_cohencell_specimen_displacement_mm", number(k.ssd.value, k.ssd.esd)});
        }
    }
    return items;
}

// The instrumental correction: the zero error as pdCIF's calibration offset
// (2theta_calibrated = 2theta_measured + offset, as the report's Zero is
// added), the specimen displacement and the absorption coefficient under
// private names (the dictionaries have none), and in words how the
// observed 2-theta were corrected and why.
void writeCorrection(CifText& cif, const Problem& problem, const Result& result, const CifSource& source) {
    const CorrectionCodeInfo* code = correctionCodeInfo(problem.correction.code);
    if (code == nullptr) return;
    const InstrumentConstants& typed = problem.correction.constants;
    const bool known = problem.correction.code == CorrectionCode::KnownConstants;
    for (const CifItem& item : correctionItems(problem, result)) cif.item(item.name, item.value);
    std::string text = "Correction code " + std::to_string(codeOf(code->code)) + ": " + code->meaning + ".";
    if (known || code->refinedTerms > 0) {
        text += std::string(" Each observed 2-theta is corrected as 2theta_cor = 2theta_obs + zero - (360/pi) (SSD/R) "
                            "cos(theta)") +
                (known && typed.mu > 0.0 ? " + (180/pi) sin(2theta) / (2 mu R)" : "") + ", R = " +
                formatShortest(problem.radius) + " mm" +
                (known ? ", with the constants given before the refinement."
                       : ", with the terms refined together with the cell.");
    } else {
        text += " The observed 2-theta are fitted as measured.";
    }
    if (source.selection != nullptr) {
        text += " The code was chosen from the lines by F-tests of the nested fits of codes 2 to 5 at the " +
                formatShortest(source.selection->level) + " level: " + source.selection->reason + ".";
    }
    cif.line("_pd_calibration_special_details");
    cif.line(";");
    for (const std::string& line : wrapped(CifText::printable(text))) cif.line(line);
    cif.line(";");
}

void writeLines(CifText& cif, const Result& result) {
    cif.line("");
    cif.line("loop_");
    cif.line("_pd_peak_id");
    cif.line("_pd_peak_2theta_centroid");
    cif.line("_pd_peak_d_spacing");
    for (std::size_t i = 0; i < result.lines.size(); ++i) {
        const LineResult& r = result.lines[i];
        cif.line(std::to_string(i + 1) + " " + formatShortest(r.twoThetaObs) + " " + formatAtPlace(r.dObs, -5));
    }
    cif.line("");
    cif.line("loop_");
    cif.line("_refln_index_h");
    cif.line("_refln_index_k");
    cif.line("_refln_index_l");
    cif.line("_pd_refln_peak_id");
    cif.line("_refln_d_spacing");
    cif.line("_refln_include_status");
    cif.line("_cohencell_refln_2theta_calc");
    for (std::size_t i = 0; i < result.lines.size(); ++i) {
        const LineResult& r = result.lines[i];
        cif.line(std::to_string(r.h) + " " + std::to_string(r.k) + " " + std::to_string(r.l) + " " +
                 std::to_string(i + 1) + " " + formatAtPlace(r.dCalc, -5) + " " + (r.weight != 0.0 ? "o" : "x") +
                 " " + formatAtPlace(r.twoThetaCalc, -3));
    }
}

}  // namespace

std::string cifMarkup(const std::string& text) {
    std::string out;
    for (const char32_t c : codePoints(text)) out += markupOf(c);
    return out;
}

std::string cifBlockName(const std::string& inputPath, std::string_view separators) {
    const std::size_t slash = inputPath.find_last_of(separators);
    std::string name = slash == std::string::npos ? inputPath : inputPath.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool kept = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || c == '_' ||
                          c == '-' || c == '.';
        if (!kept) c = '_';
    }
    if (name.size() > kBlockNameLimit) name.resize(kBlockNameLimit);
    return name.empty() ? "cohencell" : name;
}

std::vector<CifItem> cifCellItems(const Problem& problem, const Result& result) {
    std::vector<CifItem> items = correctionItems(problem, result);
    for (CifItem& item : cellItems(problem, result, cifSystem(problem.crystalSystem))) items.push_back(std::move(item));
    return items;
}

std::string formatCif(const Problem& problem, const Result& result, const CifSource& source) {
    CifText cif;
    cif.line("#\\#CIF_1.1");
    // A path too long for one line keeps its end, where the file's name is.
    const std::string from = "Unit cell refined by Cohen's least squares on 1/d^2 from ";
    const std::size_t room = kLineLimit - 2 - from.size() - 3;
    std::string input = problem.source;
    if (input.size() > room + 3) input = "..." + input.substr(input.size() - room);
    cif.comment(from + input);
    std::string title = problem.title;
    while (!title.empty() && title.back() == ' ') title.pop_back();
    if (!title.empty()) cif.comment(title);
    const CorrectionCodeInfo* correction = correctionCodeInfo(problem.correction.code);
    if (correction != nullptr) {
        cif.comment("correction code " + std::to_string(codeOf(correction->code)) + ": " + correction->meaning +
                    (source.selection != nullptr ? " (chosen from the lines)" : ""));
    }
    cif.line("data_" + source.blockName);
    cif.line("");
    cif.item("_computing_cell_refinement", quoted("cohencell " + source.version));
    cif.item("_diffrn_radiation_wavelength", formatShortest(problem.wavelength));
    const CifSystem system = cifSystem(problem.crystalSystem);
    cif.item("_symmetry_cell_setting", system.cellSetting);
    cif.item("_space_group_crystal_system", system.crystalSystem);
    writeMeasurement(cif, problem);
    writeCorrection(cif, problem, result, source);
    cif.line("");
    writeCell(cif, problem, result, system);
    writeLines(cif, result);
    return cif.take();
}

}  // namespace cohencell::writers

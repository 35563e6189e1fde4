#include "cif.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "esd.hpp"

namespace cohencell::writers {
namespace {

// What the CIF says of each crystal-system code of the input file. Code 4
// refines a metric on hexagonal axes, which trigonal and hexagonal crystals
// share: the setting is known, the crystal system is not ("?").
struct CifSystem {
    std::int32_t code;
    const char* cellSetting;    // _symmetry_cell_setting
    const char* crystalSystem;  // _space_group_crystal_system
    std::array<bool, 3> angleFixed;  // alpha, beta, gamma fixed by the system
};

constexpr std::array<CifSystem, 8> kSystems{{
    {1, "triclinic", "triclinic", {false, false, false}},
    {2, "monoclinic", "monoclinic", {true, false, true}},
    {3, "orthorhombic", "orthorhombic", {true, true, true}},
    {4, "hexagonal", "?", {true, true, true}},
    {5, "rhombohedral", "trigonal", {false, false, false}},
    {6, "tetragonal", "tetragonal", {true, true, true}},
    {7, "cubic", "cubic", {true, true, true}},
    {8, "?", "?", {true, true, true}},  // the reference cell: nothing refined
}};

const CifSystem& cifSystem(std::int32_t code) {
    for (const auto& s : kSystems) {
        if (s.code == code) return s;
    }
    return kSystems.back();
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

    // CIF 1.1 text is printable ASCII: anything else becomes '?'.
    static std::string printable(std::string text) {
        for (char& c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u > 0x7e) c = '?';
        }
        return text;
    }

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

void writeCell(CifText& cif, const Problem& problem, const Result& result, const CifSystem& system) {
    static const char* const kLengths[] = {"_cell_length_a", "_cell_length_b", "_cell_length_c"};
    static const char* const kAngles[] = {"_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    if (!result.cell) {
        cif.comment("reference cell: held at the dimensions given, only instrumental terms refined");
        const CellDimensions& t = problem.trialCell;
        const double lengths[] = {t.a, t.b, t.c};
        const double angles[] = {t.alpha, t.beta, t.gamma};
        for (int i = 0; i < 3; ++i) cif.item(kLengths[i], formatShortest(lengths[i]));
        for (int i = 0; i < 3; ++i) cif.item(kAngles[i], formatShortest(angles[i]));
        return;
    }
    const RefinedCellResult& c = *result.cell;
    const ValueWithError* lengths[] = {&c.a, &c.b, &c.c};
    const ValueWithError* angles[] = {&c.alpha, &c.beta, &c.gamma};
    for (int i = 0; i < 3; ++i) cif.item(kLengths[i], number(lengths[i]->value, lengths[i]->esd));
    for (int i = 0; i < 3; ++i) {
        const bool fixed = system.angleFixed[static_cast<std::size_t>(i)];
        cif.item(kAngles[i], fixed ? fixedValue(angles[i]->value, -3) : number(angles[i]->value, angles[i]->esd));
    }
    cif.item("_cell_volume", number(c.volume.value, c.volume.esd));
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
        cif.comment("correction code " + std::to_string(correction->code) + ": " + correction->meaning);
    }
    cif.line("data_" + source.blockName);
    cif.line("");
    cif.item("_computing_cell_refinement", quoted("cohencell " + source.version));
    cif.item("_diffrn_radiation_wavelength", formatShortest(problem.wavelength));
    const CifSystem& system = cifSystem(problem.crystalSystem);
    cif.item("_symmetry_cell_setting", system.cellSetting);
    cif.item("_space_group_crystal_system", system.crystalSystem);
    writeMeasurement(cif, problem);
    cif.line("");
    writeCell(cif, problem, result, system);
    writeLines(cif, result);
    return cif.take();
}

}  // namespace cohencell::writers

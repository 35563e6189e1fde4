#include "output.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <string>

namespace cohencell::assign {

namespace {

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

std::string hklText(const MillerIndex& m) { return format("%d %d %d", m.h, m.k, m.l); }

std::string cellText(const CellDimensions& c) {
    return format("a = %.5f  b = %.5f  c = %.5f  alpha = %.3f  beta = %.3f  gamma = %.3f", c.a, c.b, c.c, c.alpha,
                  c.beta, c.gamma);
}

std::string statusText(const PeakAssignment& a) {
    if (a.status != PeakStatus::Unassigned && !a.written)
        return statusName(a.status) + std::string(" (not written: ") + std::to_string(kMaxReflections) + " lines)";
    switch (a.status) {
    case PeakStatus::Assigned: return "assigned";
    case PeakStatus::Unassigned: return "unassigned: " + a.hint;
    case PeakStatus::Flagged: return "flagged (weight 0): " + a.hint;
    case PeakStatus::Ambiguous: break;
    }
    std::string text = "ambiguous:";
    for (std::size_t i = 0; i < a.candidates.size(); ++i)
        text += (i == 0 ? " " : " or ") + hklText(a.candidates[i].hkl) + format(" (%.3f)", a.candidates[i].twoTheta);
    return text;
}

nlohmann::json valueJson(const ValueWithError& v) { return {{"value", v.value}, {"esd", v.esd}}; }

nlohmann::json cellJson(const CellDimensions& c) {
    return {{"a", c.a}, {"b", c.b}, {"c", c.c}, {"alpha", c.alpha}, {"beta", c.beta}, {"gamma", c.gamma}};
}

nlohmann::json lineJson(const CalculatedLine& l) {
    return {{"hkl", {l.hkl.h, l.hkl.k, l.hkl.l}}, {"two_theta", l.twoTheta}, {"d", l.d}};
}

}  // namespace

const char* statusName(PeakStatus status) {
    static const char* const names[] = {"assigned", "ambiguous", "unassigned", "flagged"};
    return names[static_cast<int>(status)];
}

bool isControlCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

std::string utf8Prefix(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    // Back over continuation bytes (10xxxxxx) to the lead byte of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string formatTrv(const Problem& p) {
    std::string out = utf8Prefix(p.title, kTitleLength) + "\n";
    out += format("%.7f %.2f\n", p.wavelength, p.radius);
    out += format("%d\n", p.crystalSystem);
    const CellDimensions& c = p.trialCell;
    out += format("%.6f %.6f %.6f %.4f %.4f %.4f\n", c.a, c.b, c.c, c.alpha, c.beta, c.gamma);
    for (const ObservedLine& l : p.lines) out += format("%4d%4d%4d %10.5f %3.1f\n", l.h, l.k, l.l, l.twoThetaObs, l.weight);
    return out;
}

std::string formatIterations(const AssignOutcome& o, double tolerance) {
    std::string out;
    for (const IterationRecord& r : o.iterations) {
        const std::string window = r.relativeWindow > 0.0
                                       ? format("%.2f %% in d or %.3f deg", 100.0 * r.relativeWindow, tolerance)
                                       : format("%.3f deg", tolerance);
        out += format("iteration %d: window %s, %d peaks refined: ", r.iteration, window.c_str(), r.linesUsed);
        out += r.refined ? cellText(r.cell) : "refinement failed (" + r.failure + "), cell kept";
        out += "\n";
    }
    out += o.converged ? "assignment unchanged: converged\n" : "assignment not converged\n";
    return out;
}

std::string formatTable(const AssignOutcome& o) {
    std::string out = " peak    2theta         d     h   k   l   d2theta  status\n";
    int counts[4] = {0, 0, 0, 0};
    for (const PeakAssignment& a : o.peaks) {
        ++counts[static_cast<int>(a.status)];
        out += format("%5d %9.4f %9.5f  ", a.peak, a.twoTheta, a.d);
        if (a.candidates.empty()) out += format("%22s", "");
        else {
            const MillerIndex& m = a.candidates.front().hkl;
            out += format("%4d%4d%4d %9.4f", m.h, m.k, m.l, a.deltaTwoTheta);
        }
        out += "  " + statusText(a) + "\n";
    }
    out += format("%d peaks: %d assigned, %d ambiguous (weight 0), %d unassigned (not written)",
                  static_cast<int>(o.peaks.size()), counts[0], counts[1], counts[2]);
    out += counts[3] > 0 ? format(", %d flagged (weight 0)\n", counts[3]) : "\n";
    if (o.result.cell) {
        const RefinedCellResult& c = *o.result.cell;
        out += format("refined cell: a = %.6f(%.6f)  b = %.6f(%.6f)  c = %.6f(%.6f) A\n", c.a.value, c.a.esd, c.b.value,
                      c.b.esd, c.c.value, c.c.esd);
        out += format("              alpha = %.3f(%.3f)  beta = %.3f(%.3f)  gamma = %.3f(%.3f) deg  V = %.3f(%.3f) A^3\n",
                      c.alpha.value, c.alpha.esd, c.beta.value, c.beta.esd, c.gamma.value, c.gamma.esd, c.volume.value,
                      c.volume.esd);
    }
    const DeWolff& m = o.merit.m20;
    if (m.defined)
        out += format("M%d = %.1f (de Wolff: %d indexed lines, %d calculated, mean |dQ| %.2e 1/A^2)\n", m.lines, m.value,
                      m.lines, m.calculated, m.meanDeltaQ);
    const SmithSnyder& f = o.merit.fN;
    if (f.defined)
        out += format("F%d = %.1f(%.4f, %d) (Smith-Snyder: mean |d2theta| %.4f deg, %d possible lines)\n", f.lines,
                      f.value, f.meanDeltaTwoTheta, f.possible, f.meanDeltaTwoTheta, f.possible);
    return out;
}

std::string formatJson(const AssignOutcome& o, const AssignSettings& s, const PeakFileRecord& file) {
    nlohmann::json j;
    j["peak_format"] = file.format;
    j["position_kind"] = file.kind == PositionKind::DSpacing ? "d_spacing" : "two_theta";
    j["indices_kept"] = file.indicesKept;
    j["wavelength"] = s.wavelength;
    j["crystal_system"] = s.crystalSystem;
    j["tolerance_two_theta"] = s.tolerance;
    j["correction_code"] = s.correctionCode;
    j["trial_cell"] = cellJson(s.trialCell);
    nlohmann::json iterations = nlohmann::json::array();
    for (const IterationRecord& r : o.iterations) {
        nlohmann::json it = {{"iteration", r.iteration}, {"relative_window_d", r.relativeWindow},
                             {"peaks_refined", r.linesUsed}, {"refined", r.refined}, {"cell", cellJson(r.cell)}};
        if (!r.refined) it["failure"] = r.failure;
        iterations.push_back(it);
    }
    j["iterations"] = iterations;
    j["converged"] = o.converged;
    nlohmann::json peaks = nlohmann::json::array();
    for (const PeakAssignment& a : o.peaks) {
        nlohmann::json p = {{"peak", a.peak}, {"two_theta", a.twoTheta}, {"two_theta_corrected", a.twoThetaCorrected},
                            {"d", a.d}, {"status", statusName(a.status)}, {"written", a.written}};
        nlohmann::json candidates = nlohmann::json::array();
        for (const CalculatedLine& c : a.candidates) candidates.push_back(lineJson(c));
        p["candidates"] = candidates;
        if (!a.candidates.empty()) {
            const MillerIndex& m = a.candidates.front().hkl;
            p["hkl"] = {m.h, m.k, m.l};
            p["delta_two_theta"] = a.deltaTwoTheta;
        }
        if (a.status == PeakStatus::Unassigned) p["hint"] = a.hint;
        if (a.status == PeakStatus::Flagged) p["flag"] = a.hint;
        // The file's own record of the peak: its line, its position in the
        // file's unit with the esd, its index.
        if (const std::size_t i = static_cast<std::size_t>(a.peak - 1); i < file.peaks.size()) {
            const Peak& source = file.peaks[i];
            if (source.sourceLine > 0) p["source_line"] = source.sourceLine;
            p["position"] = source.position;
            if (!std::isnan(source.positionEsd)) p["position_esd"] = source.positionEsd;
            if (source.hkl) p["file_hkl"] = {source.hkl->h, source.hkl->k, source.hkl->l};
        }
        peaks.push_back(p);
    }
    j["peaks"] = peaks;
    if (o.result.cell) {
        const RefinedCellResult& c = *o.result.cell;
        j["refined_cell"] = {{"a", valueJson(c.a)},         {"b", valueJson(c.b)},       {"c", valueJson(c.c)},
                             {"alpha", valueJson(c.alpha)}, {"beta", valueJson(c.beta)}, {"gamma", valueJson(c.gamma)},
                             {"volume", valueJson(c.volume)}};
    }
    nlohmann::json merit = nlohmann::json::object();
    if (o.merit.m20.defined)
        merit["de_wolff"] = {{"lines", o.merit.m20.lines}, {"calculated_lines", o.merit.m20.calculated},
                             {"mean_delta_q", o.merit.m20.meanDeltaQ}, {"value", o.merit.m20.value}};
    if (o.merit.fN.defined)
        merit["smith_snyder"] = {{"lines", o.merit.fN.lines}, {"possible_lines", o.merit.fN.possible},
                                 {"mean_delta_two_theta", o.merit.fN.meanDeltaTwoTheta}, {"value", o.merit.fN.value}};
    j["figures_of_merit"] = merit;
    j["warnings"] = o.warnings;
    return j.dump(2) + "\n";
}

}  // namespace cohencell::assign

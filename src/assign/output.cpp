/*
 * Renders the outcome of an assignment as text: the .TRV input, the log of iterations, the table
 * of peaks with its summary, and the JSON document. The functions read the outcome, the settings
 * and the run report and return strings; they refine nothing and write no file. The table and the
 * JSON draw on the same records but word them separately, so a new status or quantity has to be
 * added to both. The JSON is built as one tree except for its peaks, which are turned to text one
 * at a time and spliced in at the end.
 */
#include "output.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "writers/json.hpp"

namespace cohencell::assign {

namespace {

using writers::Json;

// Output beyond 511 characters is cut without notice, which is why reasons, hints and summaries
// are joined with + outside it. The arguments go to snprintf unchecked: each must match its
// conversion, and a std::string needs c_str().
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

// The candidates of an ambiguous peak as the table lists them: the nearest
// kCandidatesInTable, then how many more.
std::string candidatesText(const PeakAssignment& a) {
    // The text starts with a blank because it follows a colon, as in "ambiguous: 1 1 1 (28.442) or
    // 2 0 0 (28.451) and 2 more".
    std::string text;
    const std::size_t shown = std::min(a.candidates.size(), kCandidatesInTable);
    for (std::size_t i = 0; i < shown; ++i)
        text += (i == 0 ? " " : " or ") + hklText(a.candidates[i].hkl) + format(" (%.3f)", a.candidates[i].twoTheta);
    if (a.candidates.size() > shown) text += format(" and %d more", static_cast<int>(a.candidates.size() - shown));
    return text;
}

std::string statusText(const PeakAssignment& a, bool keepAmbiguous) {
    // This test comes before the next one, because an ambiguous peak that is not kept is also not
    // written, and the line limit would then be given as the reason.
    if (a.status == PeakStatus::Ambiguous && !keepAmbiguous) return "ambiguous, not written:" + candidatesText(a);
    // What is left here is an assigned, flagged or kept ambiguous peak; if it was not written, the
    // limit on reflections is named as the cause. The three statuses excluded have their own
    // wording below.
    if (a.status != PeakStatus::Unassigned && a.status != PeakStatus::Standard && a.status != PeakStatus::Outlier &&
        !a.written)
        return statusName(a.status) + std::string(" (not written: ") + std::to_string(kMaxReflections) + " lines)";
    switch (a.status) {
    case PeakStatus::Assigned: return "assigned";
    case PeakStatus::Unassigned: return "unassigned: " + a.hint;
    case PeakStatus::Flagged: return "flagged (weight 0): " + a.hint;
    case PeakStatus::Standard: return "standard: " + a.hint;
    case PeakStatus::Outlier: return "outlier, not written: " + a.hint;
    case PeakStatus::Ambiguous: break;
    }
    return "ambiguous:" + candidatesText(a);
}

Json lineJson(const CalculatedLine& l) {
    return Json{{"hkl", {l.hkl.h, l.hkl.k, l.hkl.l}}, {"two_theta", l.twoTheta}, {"d", l.d}};
}

Json valueJson(double value, double esd) { return Json{{"value", value}, {"esd", esd}}; }

// A number that JSON can hold: null for an infinity or a NaN.
Json finite(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// Three cases in order: constants that were applied (from the standard if it has a calibration,
// else from the settings), a code that refines no term, and refined terms with their esds.
std::string instrumentText(const AssignOutcome& o, const AssignSettings& s, const RunReport& r) {
    const CorrectionResult& k = o.result.correction;
    if (o.correctionCode == CorrectionCode::KnownConstants) {
        if (r.standard && r.standard->calibration != nullptr) {
            const Calibration& c = *r.standard->calibration;
            // Covariance over the product of the esds: -0.00018 with esds of 0.01 and 0.02 gives
            // -0.9. An esd of zero gives 0 instead of a division by zero.
            const double correlation =
                c.zeroEsd > 0.0 && c.ssdEsd > 0.0 ? c.covariance / (c.zeroEsd * c.ssdEsd) : 0.0;
            return format("instrument: from the internal standard, zero error = %s(%.5f) deg 2-theta, specimen "
                          "displacement = %s(%.4f) mm (R = %.2f mm), correlation %.3f\n",
                          zeroText(c.constants.zeroError).c_str(), c.zeroEsd, ssdText(c.constants.ssd).c_str(), c.ssdEsd,
                          s.radius, correlation);
        }
        return format("instrument: known constants applied, zero error = %.5f deg 2-theta, specimen displacement = %.4f "
                      "mm (R = %.2f mm)\n",
                      s.constants.zeroError, s.constants.ssd, s.radius);
    }
    // A code without an entry is reported like one that refines nothing; the null test has to come
    // first.
    const CorrectionCodeInfo* info = correctionCodeInfo(o.correctionCode);
    if (info == nullptr || info->refinedTerms == 0)
        return format("instrument: no zero error or specimen displacement refined (code %d)\n",
                      codeOf(o.correctionCode));
    std::string out = "instrument:";
    if (info->zeroErrorRefined) out += format(" zero error = %.4f(%.4f) deg 2-theta", k.zeroError.value, k.zeroError.esd);
    if (info->zeroErrorRefined && info->displacementRefined) out += ",";
    if (info->displacementRefined)
        out += format(" specimen displacement = %.4f(%.4f) mm (R = %.2f mm)", k.ssd.value, k.ssd.esd, s.radius);
    return out + format(", refined (code %d)\n", codeOf(o.correctionCode));
}

// The order is shared with the array of pointers to the refined values in formatJson and with the
// standard's uncertainty arrays, all read with the same index 0 to 6. Reordering one alone would
// put values under the wrong names.
const char* const kQuantityNames[] = {"a", "b", "c", "alpha", "beta", "gamma", "volume"};

// Where the peaks go in the document: the value of its key "peaks" (found
// as the line that holds the key at the document's first level, which no
// string of a run can make: strings keep their line ends escaped).
constexpr const char* kPeaksPlaceholder = "the peaks";

// A JSON text as an element `spaces` deep: every line but the first moved
// right, the final line end dropped (the document's dump(2) puts elements of
// its arrays at that depth).
std::string indented(const std::string& text, std::size_t spaces) {
    // With 4 spaces, "{\n}\n" becomes "    {\n    }": the first line gets its padding here, later
    // ones after their line end.
    std::string out(spaces, ' ');
    const std::string pad(spaces, ' ');
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            if (i + 1 == text.size()) break;
            out += '\n';
            out += pad;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

const char* statusName(PeakStatus status) { return peakStatusName(status); }

bool isControlCharacter(char c) {
    // Where char is signed, the bytes of a UTF-8 character are negative and would pass as below
    // 0x20 without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// The limit counts bytes, not characters. For "ab" followed by a three-byte character and a limit
// of 3, text[3] is a continuation byte, so the end moves back to 2 and "ab" is returned. If
// text[limit] starts a character, the cut stays where it is.
std::string utf8Prefix(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    // Back over continuation bytes (10xxxxxx) to the lead byte of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// One line each for the title, the wavelength with the radius, the crystal system and the trial
// cell, then one per reflection. The order is the format itself, since the lines carry no keys.
std::string formatTrv(const Problem& p) {
    std::string out = utf8Prefix(p.title, kTitleLength) + "\n";
    out += format("%.7f %.2f\n", p.wavelength, p.radius);
    out += format("%d\n", codeOf(p.crystalSystem));
    const CellDimensions& c = p.trialCell;
    out += format("%.6f %.6f %.6f %.4f %.4f %.4f\n", c.a, c.b, c.c, c.alpha, c.beta, c.gamma);
    for (const ObservedLine& l : p.lines) {
        // The weights 0 and 1 are compared exactly and print as 0.0 and 1.0; others get four
        // decimals, so 0.25 prints as 0.2500. Index fields four wide keep a blank in front of
        // values from -99 to 999.
        const bool unit = l.weight == 1.0 || l.weight == 0.0;
        out += unit ? format("%4d%4d%4d %10.5f %3.1f\n", l.h, l.k, l.l, l.twoThetaObs, l.weight)
                    : format("%4d%4d%4d %10.5f %6.4f\n", l.h, l.k, l.l, l.twoThetaObs, l.weight);
    }
    return out;
}

// The selection is tested first, so a code chosen from the lines is reported with its reason even
// if a standard is present. Both conditions are needed, as the selection is optional and is
// dereferenced.
std::string correctionText(const AssignOutcome& o, const RunReport& r) {
    if (r.requestedCode == "auto" && o.selection)
        return format("code %d, chosen from the lines (--code auto): ", codeOf(o.correctionCode)) +
               o.selection->reason;
    if (r.standard) return "code 1, the zero error and the displacement of the internal standard applied";
    return format("code %d, as --code gives it", codeOf(o.correctionCode));
}

std::string formatIterations(const AssignOutcome& o, double tolerance) {
    std::string out;
    if (!o.search.reason.empty()) out += "scale search: " + o.search.reason + "\n";
    for (const IterationRecord& r : o.iterations) {
        // The relative window is a fraction of d: 0.01 with a tolerance of 0.05 prints as "1.00 %
        // in d or 0.050 deg". At zero the tolerance stands alone.
        const std::string window = r.relativeWindow > 0.0
                                       ? format("%.2f %% in d or %.3f deg", 100.0 * r.relativeWindow, tolerance)
                                       : format("%.3f deg", tolerance);
        // A note marks an iteration whose result was not taken; it replaces the peak count and the
        // cell.
        if (!r.note.empty()) {
            out += format("iteration %d: window %s, %s\n", r.iteration, window.c_str(), r.note.c_str());
            continue;
        }
        out += format("iteration %d: window %s, %d peaks refined: ", r.iteration, window.c_str(), r.linesUsed);
        out += r.refined ? cellText(r.cell) : "refinement failed (" + r.failure + "), cell kept";
        out += "\n";
    }
    // Convergence is tested first, so the remark on stopping short appears only for a run that did
    // not converge.
    out += o.converged ? "assignment unchanged: converged\n"
           : o.stoppedShort ? "assignment of fewer peaks not taken: stopped\n"
                            : "assignment not converged\n";
    return out;
}

std::string formatTable(const AssignOutcome& o, const AssignSettings& s, const RunReport& r) {
    std::string out = " peak    2theta         d     h   k   l   d2theta  status\n";
    // Indexed by the enum's value; the summary below reads 0 to 5 as assigned, ambiguous,
    // unassigned, flagged, standard and outlier. A change of PeakStatus must be carried through
    // here, or peaks are counted under the wrong word or past the array's end.
    int counts[6] = {0, 0, 0, 0, 0, 0};  // per PeakStatus
    for (const PeakAssignment& a : o.peaks) {
        ++counts[static_cast<int>(a.status)];
        out += format("%5d %9.4f %9.5f  ", a.peak, a.twoTheta, a.d);
        // The 22 blanks stand for three indices of 4, a space and a difference of 9 characters, so
        // the status column stays aligned.
        if (a.candidates.empty()) out += format("%22s", "");
        else {
            // The first candidate fills the index columns, also for an ambiguous peak; the status
            // text then lists the alternatives.
            const MillerIndex& m = a.candidates.front().hkl;
            out += format("%4d%4d%4d %9.4f", m.h, m.k, m.l, a.deltaTwoTheta);
        }
        out += "  " + statusText(a, s.keepAmbiguous) + "\n";
    }
    out += format("%d peaks: %d assigned, %d ambiguous (%s), %d unassigned (not written)",
                  static_cast<int>(o.peaks.size()), counts[0], counts[1], s.keepAmbiguous ? "weight 0" : "not written",
                  counts[2]);
    if (counts[3] > 0) out += format(", %d flagged (weight 0)", counts[3]);
    if (counts[4] > 0) out += format(", %d of the standard (not written)", counts[4]);
    if (counts[5] > 0) out += format(", %d outlier%s (not written)", counts[5], counts[5] > 1 ? "s" : "");
    out += "\n";
    if (o.result.cell) {
        const RefinedCellResult& c = *o.result.cell;
        out += format("refined cell: a = %.6f(%.6f)  b = %.6f(%.6f)  c = %.6f(%.6f) A\n", c.a.value, c.a.esd, c.b.value,
                      c.b.esd, c.c.value, c.c.esd);
        out += format("              alpha = %.3f(%.3f)  beta = %.3f(%.3f)  gamma = %.3f(%.3f) deg  V = %.3f(%.3f) A^3\n",
                      c.alpha.value, c.alpha.esd, c.beta.value, c.beta.esd, c.gamma.value, c.gamma.esd, c.volume.value,
                      c.volume.esd);
        // The esds above come from the fit of this cell alone; this line gives the totals that
        // include the standard's calibration.
        if (r.standard) {
            const auto& t = r.standard->uncertainty.total;
            out += format("esds with the standard's: a %.6f  b %.6f  c %.6f A  alpha %.3f  beta %.3f  gamma %.3f deg  "
                          "V %.3f A^3\n",
                          t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
        }
    }
    // The label carries the number of lines really used, so 14 indexed lines print as M14, not
    // M20.
    const DeWolff& m = o.merit.m20;
    if (m.defined)
        out += format("M%d = %.1f (de Wolff: %d indexed lines, %d calculated, mean |dQ| %.2e 1/A^2)\n", m.lines, m.value,
                      m.lines, m.calculated, m.meanDeltaQ);
    // With 30 lines, a mean difference of 0.01 degrees and 50 possible lines the value is (1 /
    // 0.01) x (30 / 50), printed as F30 = 60.0(0.0100, 50).
    const SmithSnyder& f = o.merit.fN;
    if (f.defined)
        out += format("F%d = %.1f(%.4f, %d) (Smith-Snyder: mean |d2theta| %.4f deg, %d possible lines)\n", f.lines,
                      f.value, f.meanDeltaTwoTheta, f.possible, f.meanDeltaTwoTheta, f.possible);
    // A standard may come without a calibration, and the pointer is dereferenced below.
    if (r.standard && r.standard->calibration != nullptr) {
        const Calibration& c = *r.standard->calibration;
        const AssignOutcome& so = c.outcome;
        out += format("internal standard: %s, %d peaks, code %d", r.standard->cell.name.c_str(), c.peaks,
                      codeOf(so.correctionCode));
        out += so.selection ? " chosen from its lines: " + so.selection->reason + "\n" : std::string(" as --code gives it\n");
        if (!r.standard->refineCommand.empty()) out += "refine the standard with: " + r.standard->refineCommand + "\n";
    }
    out += "correction: " + correctionText(o, r) + "\n";
    out += instrumentText(o, s, r);
    out += "weights: " + o.weights.reason + "\n";
    out += "assessment: " + r.assessment.summary + "\n";
    out += "refine with: " + r.refineCommand + "\n";
    return out;
}

// Builds the tree key by key, with a placeholder string under "peaks", and replaces that string in
// the finished text by the peaks formatted in the loop. Optional results are either left out or
// given as null, depending on the key, so a reader has to allow for both.
std::string formatJson(const AssignOutcome& o, const AssignSettings& s, const PeakFileRecord& file, const RunReport& r) {
    Json j;
    j["program"] = "cohencell-assign";
    j["peak_format"] = file.format;
    j["position_kind"] = file.kind == PositionKind::DSpacing ? "d_spacing" : "two_theta";
    j["indices_kept"] = file.indicesKept;
    j["wavelength"] = s.wavelength;
    j["radius"] = s.radius;
    j["crystal_system"] = codeOf(s.crystalSystem);
    j["tolerance_two_theta"] = s.tolerance;
    j["correction_code"] = codeOf(o.correctionCode);
    // The same object as cohencell's: the code, the constants of code 1,
    // and for --code auto how the code was chosen.
    Json correction = writers::correctionJson(o.problem.correction);
    if (o.selection) {
        correction["requested"] = "auto";
        correction["level"] = o.selection->level;
        correction["selection"] = writers::correctionSelectionJson(*o.selection);
        correction["reason"] = o.selection->reason;
    }
    j["correction"] = correction;
    j["instrument"] = writers::instrumentJson(o.result.correction);
    j["refine_command"] = r.refineCommand;
    j["trial_cell"] = writers::cellJson(s.trialCell);
    const ScaleSearch& sr = o.search;
    // Written even when no search ran; "ran" tells whether the other numbers mean anything.
    j["search"] = Json{{"ran", sr.ran},
                       {"peaks_searched", sr.peaksSearched},
                       {"matched_at_trial", sr.matchedAtTrial},
                       {"matched", sr.matched},
                       {"chance_mean", sr.chanceMean},
                       {"scale", sr.scale},
                       {"ratio", sr.ratio},
                       {"zero_offset", sr.zeroOffset},
                       {"mean_misfit", sr.meanMisfit},
                       {"zero_steps", sr.zeroSteps},
                       {"ratio_steps", sr.ratioSteps},
                       {"adopted", sr.adopted},
                       {"cell", writers::cellJson(sr.cell)},
                       {"reason", sr.reason}};
    j["start_cell"] = writers::cellJson(o.startCell);
    Json iterations = Json::array();
    for (const IterationRecord& it : o.iterations) {
        Json one{{"iteration", it.iteration},         {"relative_window_d", it.relativeWindow},
                 {"peaks_refined", it.linesUsed},     {"refined", it.refined},
                 {"correction_code", codeOf(it.correctionCode)}, {"cell", writers::cellJson(it.cell)}};
        // A failure is given only when no note explains the iteration, the same precedence as in
        // formatIterations.
        if (!it.refined && it.note.empty()) one["failure"] = it.failure;
        if (!it.note.empty()) one["not_taken"] = it.note;
        iterations.push_back(one);
    }
    j["iterations"] = iterations;
    j["converged"] = o.converged;
    j["stopped_short"] = o.stoppedShort;
    // The peaks are written one by one, not held as one tree: a list of ten
    // thousand peaks with their candidates would take hundreds of
    // megabytes as JSON values.
    std::vector<std::string> peaks;
    Json ambiguous = Json::array();
    for (const PeakAssignment& a : o.peaks) {
        Json p{{"peak", a.peak},
               {"two_theta", a.twoTheta},
               {"two_theta_corrected", a.twoThetaCorrected},
               {"d", a.d},
               {"status", statusName(a.status)},
               {"written", a.written}};
        // A peak that was not written has no weight key, which keeps it apart from one written
        // with weight 0.
        if (a.written) p["weight"] = a.weight;
        Json candidates = Json::array();
        const std::size_t listed = std::min(a.candidates.size(), kCandidatesInJson);
        for (std::size_t k = 0; k < listed; ++k) candidates.push_back(lineJson(a.candidates[k]));
        p["candidates"] = candidates;
        // Present only when the list was cut, with the number left out.
        if (a.candidates.size() > listed) p["candidates_beyond"] = a.candidates.size() - listed;
        // "hkl" repeats the first candidate even for an ambiguous peak, so it has to be read
        // together with "status".
        if (!a.candidates.empty()) {
            const MillerIndex& m = a.candidates.front().hkl;
            p["hkl"] = {m.h, m.k, m.l};
            p["delta_two_theta"] = a.deltaTwoTheta;
        }
        // The one hint field goes out under a key that depends on the status: "hint", "flag" or
        // "standard".
        if (a.status == PeakStatus::Unassigned || a.status == PeakStatus::Outlier) p["hint"] = a.hint;
        if (a.status == PeakStatus::Flagged) p["flag"] = a.hint;
        if (a.status == PeakStatus::Standard) p["standard"] = a.hint;
        if (a.status == PeakStatus::Ambiguous) ambiguous.push_back(a.peak);
        // The file's own record of the peak: its line, its position in the
        // file's unit with the esd, its index.
        if (const std::size_t i = static_cast<std::size_t>(a.peak - 1); i < file.peaks.size()) {
            const Peak& source = file.peaks[i];
            if (source.sourceLine > 0) p["source_line"] = source.sourceLine;
            p["position"] = source.position;
            // JSON has no NaN, so a missing esd or intensity drops its key.
            if (!std::isnan(source.positionEsd)) p["position_esd"] = source.positionEsd;
            if (!std::isnan(source.intensity)) p["intensity"] = source.intensity;
            if (source.hkl) p["file_hkl"] = {source.hkl->h, source.hkl->k, source.hkl->l};
        }
        // Depth 4 is two levels of two spaces: the document's keys stand at 2, the elements of its
        // arrays at 4. The tree of this peak is freed at the end of the pass and its text kept.
        peaks.push_back(indented(writers::formatJson(p), 4));
    }
    j["peaks"] = kPeaksPlaceholder;
    j["ambiguous_peaks"] = ambiguous;
    j["ambiguous_written"] = s.keepAmbiguous;
    if (o.result.cell) {
        const RefinedCellResult& c = *o.result.cell;
        const ValueWithError* q[] = {&c.a, &c.b, &c.c, &c.alpha, &c.beta, &c.gamma, &c.volume};
        Json cell;
        for (std::size_t k = 0; k < 7; ++k) {
            Json one = valueJson(q[k]->value, q[k]->esd);
            if (r.standard) one["esd_with_standard"] = r.standard->uncertainty.total[k];
            cell[kQuantityNames[k]] = one;
        }
        j["refined_cell"] = cell;
    }
    // Starting from an explicit object gives {} when neither figure is defined; a default Json
    // would be null.
    Json merit = Json::object();
    if (o.merit.m20.defined)
        merit["de_wolff"] = {{"lines", o.merit.m20.lines}, {"calculated_lines", o.merit.m20.calculated},
                             {"mean_delta_q", o.merit.m20.meanDeltaQ}, {"value", o.merit.m20.value}};
    if (o.merit.fN.defined)
        merit["smith_snyder"] = {{"lines", o.merit.fN.lines}, {"possible_lines", o.merit.fN.possible},
                                 {"mean_delta_two_theta", o.merit.fN.meanDeltaTwoTheta}, {"value", o.merit.fN.value}};
    j["figures_of_merit"] = merit;
    const Assessment& as = r.assessment;
    j["assessment"] = Json{{"m20", as.m20Defined ? Json{{"lines", as.m20Lines}, {"value", as.m20}} : Json(nullptr)},
                           {"m20_level", kDeWolffLevel},
                           {"f_n", as.fnDefined ? Json{{"lines", as.fnLines}, {"value", as.fn}} : Json(nullptr)},
                           {"f_n_level", kSmithSnyderLevel},
                           {"drift_d", as.drift},
                           {"drift_level", as.driftLevel},
                           {"instrument_unresolved", o.selection ? instrumentUnresolved(*o.selection) : false},
                           {"peaks_assigned", as.assigned},
                           {"peaks_considered", as.considered},
                           {"verdict", as.doubtful ? "doubtful" : "sound"},
                           {"reasons", as.reasons},
                           {"summary", as.summary}};
    // sigma0 belongs to the weights from position esds; under unit weights it is null so that no
    // number can be mistaken for one in use.
    j["weights"] = Json{{"rule", o.weights.rule == WeightRule::PositionEsd ? "position_esd" : "unit"},
                        {"sigma0_two_theta", o.weights.rule == WeightRule::PositionEsd ? Json(o.weights.sigma0) : Json(nullptr)},
                        {"reason", o.weights.reason}};
    if (r.standard && r.standard->calibration != nullptr) {
        const StandardReport& sr2 = *r.standard;
        const Calibration& c = *sr2.calibration;
        // The numbers of this run's peaks that were given to the standard, not the standard's own
        // count of lines.
        Json peaksOf = Json::array();
        for (const PeakAssignment& a : o.peaks)
            if (a.status == PeakStatus::Standard) peaksOf.push_back(a.peak);
        Json derivatives;
        // The derivatives pass through finite(), as they may be infinite or NaN; the esds are
        // written as they are.
        for (std::size_t k = 0; k < 7; ++k)
            derivatives[kQuantityNames[k]] = Json{{"per_zero", finite(sr2.uncertainty.perZero[k])},
                                                  {"per_ssd", finite(sr2.uncertainty.perSsd[k])},
                                                  {"esd_fit", sr2.uncertainty.fit[k]},
                                                  {"esd_calibration", sr2.uncertainty.calibration[k]},
                                                  {"esd_total", sr2.uncertainty.total[k]}};
        // Same shape as the document's own "correction" object, but taken from the standard's
        // outcome.
        Json standardCorrection = writers::correctionJson(c.outcome.problem.correction);
        if (c.outcome.selection) {
            standardCorrection["requested"] = "auto";
            standardCorrection["level"] = c.outcome.selection->level;
            standardCorrection["selection"] = writers::correctionSelectionJson(*c.outcome.selection);
            standardCorrection["reason"] = c.outcome.selection->reason;
        }
        j["standard"] = Json{{"name", sr2.cell.name},
                             {"source", sr2.cell.source},
                             {"cell", writers::cellJson(sr2.cell.cell)},
                             {"absences", sr2.cell.absences},
                             {"peaks", peaksOf},
                             {"correction", standardCorrection},
                             {"instrument", writers::instrumentJson(c.outcome.result.correction)},
                             {"zero", valueJson(c.constants.zeroError, c.zeroEsd)},
                             {"ssd", valueJson(c.constants.ssd, c.ssdEsd)},
                             {"covariance_zero_ssd", c.covariance},
                             {"refine_command", sr2.refineCommand},
                             {"cell_propagation", derivatives}};
    }
    j["warnings"] = o.warnings;
    const std::string whole = writers::formatJson(j);
    // This must equal the writer's output to the byte, with its line end, two-space indent and
    // blank after the colon. A change of the writer's layout has to be made here as well, or the
    // search finds no place for the peaks.
    const std::string line = "\n  \"peaks\": \"" + std::string(kPeaksPlaceholder) + "\"";
    const std::size_t at = whole.find(line);
    std::size_t size = whole.size();
    // Two bytes per peak cover "[\n" or ",\n"; the 16 added below are the 12 of the key and the 4
    // of the closing bracket. The text therefore fits the reservation and is not copied while it
    // grows.
    for (const std::string& p : peaks) size += p.size() + 2;
    std::string text;
    text.reserve(size + 16);
    text.append(whole, 0, at);
    text += "\n  \"peaks\": ";
    // An empty list gets its brackets here, since the loop and the closing bracket are both
    // skipped.
    if (peaks.empty()) text += "[]";
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        text += i == 0 ? "[\n" : ",\n";
        text += peaks[i];
        // Swapping with an empty string releases the peak's memory at once, where clear() may keep
        // the capacity. Otherwise the peaks would be held twice until the end.
        std::string().swap(peaks[i]);
    }
    if (!peaks.empty()) text += "\n  ]";
    // Resumes right after the placeholder's closing quote, so whatever the writer put there, such
    // as a comma, stays in place.
    text.append(whole, at + line.size(), std::string::npos);
    return text;
}

}  // namespace cohencell::assign

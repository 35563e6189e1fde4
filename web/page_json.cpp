/*
 * Builds the ordered JSON values for the page from the engine's structures, keeping no state
 * between calls, so the functions can run in any order. Message texts and two of the advice texts
 * pass through byteText on the way, while the other strings go in as they come. The nesting of the
 * braces decides the shape: a list whose items are all pairs starting with a string becomes an
 * object, any other list an array.
 */
#include "page_json.hpp"

namespace cohencell::page {

// Not idempotent: a second pass would encode the bytes of the first again. Pure ASCII comes back
// unchanged, and each higher byte makes the result one byte longer.
std::string byteText(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the ASCII test
        // below without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {  // U+0080-U+00FF in UTF-8
            // The top two bits go into the lead byte and the low six into the continuation byte:
            // 0xE9 gives 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

Json messagesJson(const std::vector<Message>& messages) {
    Json out = Json::array();
    // The text is encoded here because the library's dump throws by default on a string that is
    // not valid UTF-8.
    for (const Message& m : messages) out.push_back({{"level", m.level}, {"text", byteText(m.text)}});
    return out;
}

namespace {

Json valueJson(const writers::ReportValueText& v) { return {{"value", v.value}, {"esd", v.esd}}; }

}  // namespace

Json figuresJson(const writers::ReportFigures& f) {
    // Starting from an explicit array makes an empty table come out as [] and not null.
    Json rows = Json::array();
    for (const writers::ReportRowText& r : f.rows) {
        rows.push_back({{"h", r.h},
                        {"k", r.k},
                        {"l", r.l},
                        {"two_theta_obs", r.twoThetaObs},
                        {"two_theta_cor", r.twoThetaCor},
                        {"two_theta_calc", r.twoThetaCalc},
                        {"delta_two_theta", r.deltaTwoTheta},
                        {"vc_x10", r.vcTimes1e5},
                        {"d_obs", r.dObs},
                        {"d_calc", r.dCalc},
                        {"d_diff", r.dDiff}});
    }
    return {{"a", valueJson(f.a)},         {"b", valueJson(f.b)},
            {"c", valueJson(f.c)},         {"alpha", valueJson(f.alpha)},
            {"beta", valueJson(f.beta)},   {"gamma", valueJson(f.gamma)},
            {"volume", valueJson(f.volume)}, {"zero_error", valueJson(f.zeroError)},
            {"ssd", valueJson(f.ssd)},     {"mu", valueJson(f.mu)},
            {"rows", rows},                {"sum_delta", f.sumDelta},
            {"sd_delta", f.sdDelta},       {"sum_vc", f.sumVcTimes1e5}};
}

Json cellCardJson(const Problem& problem, const Result& result) {
    Json items = Json::array();
    for (const writers::CifItem& item : writers::cifCellItems(problem, result)) {
        items.push_back({{"name", item.name}, {"value", item.value}});
    }
    // Both lookups return pointers that can be null; the name or meaning is then an empty string,
    // while the code is still written.
    const CrystalSystemInfo* system = crystalSystemInfo(problem.crystalSystem);
    const CorrectionCodeInfo* code = correctionCodeInfo(problem.correction.code);
    return {{"items", items},
            {"crystal_system", {{"code", codeOf(problem.crystalSystem)}, {"name", system != nullptr ? system->name : ""}}},
            {"correction", {{"code", codeOf(problem.correction.code)}, {"meaning", code != nullptr ? code->meaning : ""}}},
            {"refined_cell", result.cell.has_value()},
            {"lines", result.lines.size()},
            {"degrees_of_freedom", result.degreesOfFreedom}};
}

Json lineRowsJson(const std::vector<diagnose::LineRowText>& rows) {
    Json out = Json::array();
    for (const diagnose::LineRowText& r : rows) {
        out.push_back({{"reflection", r.reflection},
                       {"file_line", r.fileLine},
                       {"weight", r.weight},
                       {"delta_two_theta", r.deltaTwoTheta},
                       {"in_fit", r.inFit},
                       {"leverage", r.leverage},
                       {"t", r.t},
                       {"n_times_p", r.nTimesP},
                       {"change", r.change},
                       {"flags", r.flags}});
    }
    return out;
}

Json adviceJson(const diagnose::DiagnosisAdvice& a) {
    return {{"lead", byteText(a.lead)},
            {"check_first", a.checkFirst},
            {"notes", a.notes},
            {"correlation", a.correlation},
            {"correction", a.correction},
            {"other_code", byteText(a.otherCode)}};
}

// With chosen set, the rule is a short sentence built here and implied is not read; otherwise
// implied.rule is passed on, so centring should then be the implied one for letter and rule to
// agree.
Json sticksJson(const ImpliedCentring& implied, bool chosen, Centring centring, const StickLines& sticks) {
    char letter = 'P';
    for (const CentringInfo& info : centringTable()) {
        if (info.centring == centring) letter = info.letter;
    }
    Json lines = Json::array();
    for (const CalculatedLine& l : sticks.lines) {
        // Each line is a bare array, not an object, so the reader depends on this order: 2-theta,
        // h, k, l, d, multiplicity.
        lines.push_back({l.twoTheta, l.hkl.h, l.hkl.k, l.hkl.l, l.d, l.multiplicity});
    }
    return {{"centring", std::string(1, letter)},
            {"rule", chosen ? "Centring " + std::string(1, letter) + ", as chosen." : implied.rule},
            {"from", sticks.from},
            {"to", sticks.to},
            {"lines", lines},
            {"failure", sticks.failure}};
}

}  // namespace cohencell::page

// The peak list (CSV with '#' comment lines), its JSON form and the console
// table. The CSV is what cohencell-assign reads: a header row naming the
// position column (two_theta) after comment lines.
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "cohencell/peaks.hpp"
#include "text.hpp"

namespace cohencell {

namespace {

using peaks::format;

// One line of a comment: control characters (a newline in a file name
// would end the comment) shown as '?'.
std::string oneLine(std::string text) {
    // The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61, below 0x20, and
    // accented file names would turn into question marks. Tab (0x09) is below 0x20 and is replaced
    // too.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

// The enumerator's value is the index, so the table must list its entries in the order of
// PeakFlag; a flag added to one needs its entry in the other at the same place.
const char* flagName(PeakFlag flag) { return peakFlagTable()[static_cast<std::size_t>(flag)].name; }

// The range is read from the first and last points, so it is the true extent only while twoTheta
// is in ascending order. An empty pattern gives an empty text, since front() and back() need at
// least one point.
std::string rangeText(const PeakFit& fit) {
    if (fit.twoTheta.empty()) return "";
    return format("%.4f to %.4f deg (%zu points)", fit.twoTheta.front(), fit.twoTheta.back(), fit.twoTheta.size());
}

// Shared by the CSV and the console table, so both state the same thresholds.
std::string rulesText(const PeakFit& fit) {
    std::string text = format("search: minima of the smoothed second derivative with z >= %.1f against counting noise; "
                              "kept: fitted height >= %.1f esd",
                              fit.searchLevel, fit.acceptLevel);
    // A minimum of 0 means no height limit was set and the clause is left out. %g drops trailing
    // zeros: 50.0 prints as 50.
    if (fit.settings.minHeight > 0.0) text += format(" and >= %g counts (--min-height)", fit.settings.minHeight);
    return text;
}

// ordered_json keeps keys in the order of insertion, so value stays ahead of esd in the output.
nlohmann::ordered_json valueJson(const ValueWithError& v) { return {{"value", v.value}, {"esd", v.esd}}; }

}  // namespace

// Texts that come from the caller pass through oneLine, because a newline inside one would start a
// line without '#' and be read as the header or as data.
std::string formatPeakCsv(const PeakFit& fit, const PeakListSource& source) {
    std::string out;
    out += "# " + oneLine(source.program + " " + source.version) + "\n";
    out += "# pattern: " + oneLine(source.patternFile) + " (" + oneLine(source.patternFormat) + ")\n";
    out += "# wavelength: " + oneLine(source.radiation) + "\n";
    out += "# background: " + oneLine(fit.backgroundMethod) + "\n";
    out += "# peaks: " + std::to_string(fit.peaks.size()) + " over 2-theta " + rangeText(fit) + "; " + rulesText(fit) +
           "\n";
    out += format("# profile: pseudo-Voigt%s, least squares with weights 1/max(counts, 1); esd from the covariance "
                  "scaled by the reduced chi^2\n",
                  fit.settings.kAlpha2 > 0.0 ? " Kalpha1/Kalpha2 doublets" : " single peaks");
    out += "# columns: two_theta (deg, Kalpha1), two_theta_esd (deg), d (A, from Kalpha1), height (counts above "
           "background, Kalpha1), fwhm (deg), area (counts x deg, Kalpha1), flag\n";
    // These names must keep the order of the fields in the row format below; a column added here
    // needs its value there and its unit in the comment above.
    out += "two_theta,two_theta_esd,d,height,fwhm,area,flag\n";
    // Fields are written without quoting, so a flag name must hold no comma. The esd of height,
    // fwhm and area are given only in the JSON form.
    for (const FittedPeak& p : fit.peaks)
        out += format("%.6f,%.6f,%.6f,%.1f,%.5f,%.2f,%s\n", p.twoTheta.value, p.twoTheta.esd, p.d, p.height.value,
                      p.fwhm.value, p.area.value, flagName(p.flag));
    return out;
}

// Strings go in as they are, without oneLine: dump escapes control characters, so a newline in a
// file name becomes \n inside its string.
std::string formatPeakJson(const PeakFit& fit, const PeakListSource& source) {
    nlohmann::ordered_json j;
    j["program"] = source.program;
    j["version"] = source.version;
    j["pattern"] = {{"file", source.patternFile}, {"format", source.patternFormat}};
    j["wavelength"] = fit.settings.kAlpha1;
    // A kAlpha2 of 0 stands for a single wavelength. Both keys are then null rather than absent,
    // so a reader finds the same keys in either case.
    if (fit.settings.kAlpha2 > 0.0) {
        j["kalpha2"] = fit.settings.kAlpha2;
        j["kalpha2_ratio"] = fit.settings.ratio;
    } else {
        j["kalpha2"] = nullptr;
        j["kalpha2_ratio"] = nullptr;
    }
    // Both arms are wrapped in ordered_json because the conditional operator needs one common type
    // for null and the string.
    j["anode"] = source.anode.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(source.anode);
    j["radiation_rule"] = source.radiation;
    j["background"] = fit.backgroundMethod;
    j["range"] = fit.twoTheta.empty() ? nlohmann::ordered_json(nullptr)
                                      : nlohmann::ordered_json{{"two_theta_min", fit.twoTheta.front()},
                                                               {"two_theta_max", fit.twoTheta.back()},
                                                               {"points", fit.twoTheta.size()}};
    j["width_estimate"] = fit.widthEstimate;
    j["search_level"] = fit.searchLevel;
    j["accept_level"] = fit.acceptLevel;
    j["min_height"] = fit.settings.minHeight;
    // Made as an array from the start, so that a fit without peaks gives [] and not null.
    nlohmann::ordered_json peaks = nlohmann::ordered_json::array();
    for (const FittedPeak& p : fit.peaks)
        peaks.push_back({{"two_theta", valueJson(p.twoTheta)},
                         {"d", p.d},
                         {"height", p.height.value},
                         {"fwhm", p.fwhm.value},
                         {"area", p.area.value},
                         {"height_esd", p.height.esd},
                         {"fwhm_esd", p.fwhm.esd},
                         {"area_esd", p.area.esd},
                         {"eta", p.eta},
                         {"significance", p.significance},
                         {"flag", flagName(p.flag)},
                         {"group", p.group}});
    j["peaks"] = peaks;
    nlohmann::ordered_json groups = nlohmann::ordered_json::array();
    // first and last are indices from 0 into fit.twoTheta, last being the final point itself and
    // not one past it. Both must lie inside the pattern, as operator[] does not check them.
    for (const FitGroup& g : fit.groups)
        groups.push_back({{"two_theta_min", fit.twoTheta[static_cast<std::size_t>(g.first)]},
                          {"two_theta_max", fit.twoTheta[static_cast<std::size_t>(g.last)]},
                          {"peaks", g.peaks},
                          {"reduced_chi_square", g.reducedChiSquare},
                          {"iterations", g.iterations},
                          {"converged", g.converged}});
    j["groups"] = groups;
    // A legend of flag names and meanings, built from the table flagName reads, so a flag written
    // for a peak can be looked up here.
    nlohmann::ordered_json flags = nlohmann::ordered_json::object();
    for (const PeakFlagInfo& f : peakFlagTable()) flags[f.name] = f.meaning;
    j["flags"] = flags;
    j["warnings"] = fit.warnings;
    // dump ends without a newline, so one is added. JSON has no infinity or NaN; the library
    // writes such a number as null.
    return j.dump(2) + "\n";
}

std::string formatPeakTable(const PeakFit& fit) {
    // format takes printf-style arguments, hence c_str(); the temporary string lives until the
    // whole statement is done.
    std::string out = format("%zu peaks over 2-theta %s\n", fit.peaks.size(), rangeText(fit).c_str());
    out += "background: " + fit.backgroundMethod + "\n";
    out += rulesText(fit) + format("; typical FWHM %.4f deg\n\n", fit.widthEstimate);
    out += "   #    2theta       esd         d      height     fwhm        area  flag\n";
    // Raised before it is printed, so the first peak is number 1; the rows keep the order of
    // fit.peaks, as in the CSV.
    int number = 0;
    for (const FittedPeak& p : fit.peaks)
        out += format("%4d %9.4f %9.5f %9.5f %11.1f %8.4f %11.2f  %s\n", ++number, p.twoTheta.value, p.twoTheta.esd, p.d,
                      p.height.value, p.fwhm.value, p.area.value, flagName(p.flag));
    return out;
}

}  // namespace cohencell

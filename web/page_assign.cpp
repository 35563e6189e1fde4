/*
 * Turns the page's form text and file bytes into calls of the engine, for assigning a peak list or
 * finding a pattern's peaks, and tells which kind of file some bytes are. The two runs gather
 * their answer in a Json state with a status and a list of messages, next to the texts to
 * download. Helpers throw FieldError at a field they cannot use, and the run that called them
 * turns it into an error message, so the page gets text and not an exception. The status starts as
 * failure and becomes normal once the results are worked out. Nothing is kept between calls.
 */
#include "page_assign.hpp"

#include <cmath>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "cohencell/assign.hpp"
#include "cohencell/files.hpp"
#include "cohencell/lines.hpp"
#include "cohencell/numbers.hpp"
#include "cohencell/patterns.hpp"
#include "cohencell/peaks.hpp"
#include "cohencell/writers.hpp"

namespace cohencell::page {
namespace {

// A field of the form that cannot be read: the run ends with its reason.
class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strips spaces and tabs at both ends; other white space, such as a line end, stays. Text of
// blanks alone gives "", which the callers take as a field not filled in.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A key that is absent and a value that is not a string both give "", so neither is an error here.
std::string field(const Json& form, const char* key) {
    const auto it = form.find(key);
    return it != form.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// readRealField hands back a reason when it fails and nothing when it succeeds, so a filled
// optional is the error case.
double realField(const std::string& text, const std::string& what) {
    double value = 0.0;
    if (std::optional<std::string> reason = readRealField(text, value)) throw FieldError("the " + what + " field: " + *reason);
    return value;
}

Json message(const char* level, const std::string& text) { return {{"level", level}, {"text", byteText(text)}}; }

// The trial cell: none when every field is empty; all six as typed when all
// are given; else the dimensions the crystal system refines must be given,
// and the others are those the system implies (b = a, 90 degrees, ...).
std::optional<std::vector<double>> cellOf(const Json& form, const std::optional<CrystalSystem>& system) {
    // The order matters: it is that of the form's "cell" array, of the members of CellDimensions
    // below, and of CellParameter, whose value is used as an index into texts.
    static const char* const kNames[] = {"a", "b", "c", "alpha", "beta", "gamma"};
    std::vector<std::string> texts(6);
    const auto it = form.find("cell");
    if (it != form.end() && it->is_array()) {
        // A shorter array leaves the remaining texts empty, and entries past the sixth are
        // ignored.
        for (std::size_t i = 0; i < 6 && i < it->size(); ++i) {
            if ((*it)[i].is_string()) texts[i] = trimmed((*it)[i].get<std::string>());
        }
    }
    int given = 0;
    for (const std::string& t : texts) given += t.empty() ? 0 : 1;
    if (given == 0) return std::nullopt;
    std::vector<double> values(6, 0.0);
    for (std::size_t i = 0; i < 6; ++i) {
        if (!texts[i].empty()) values[i] = realField(texts[i], std::string("cell ") + kNames[i]);
    }
    // Six typed values need no crystal system, and are passed on without a comparison with the one
    // chosen.
    if (given == 6) return values;
    if (!system) throw FieldError("the cell: give all six of a b c alpha beta gamma, or the crystal system");
    for (const CellParameter p : refinedCellParameters(*system)) {
        if (texts[static_cast<std::size_t>(p)].empty()) {
            throw FieldError(std::string("the cell: the crystal system refines ") + cellParameterName(p) +
                             ", which is empty");
        }
    }
    // With a = 4 and c = 6 typed, for a system that refines just these two, typed is 4, 0, 6, 0,
    // 0, 0. The zeros are harmless because the loop above has made sure that each refined
    // dimension was given; the implied cell then has b = 4 and the angles.
    const CellDimensions typed{values[0], values[1], values[2], values[3], values[4], values[5]};
    const CellDimensions implied = constrainedCell(typed, *system);
    const double impliedValues[] = {implied.a, implied.b, implied.c, implied.alpha, implied.beta, implied.gamma};
    // Only empty fields are filled. A typed value stays even where the system implies another, so
    // that the user's entry is not changed silently.
    for (std::size_t i = 0; i < 6; ++i) {
        if (texts[i].empty()) values[i] = impliedValues[i];
    }
    return values;
}

// Empty number fields are skipped, which leaves the request's own defaults in force. The system
// has to be read before the cell, since cellOf needs it to complete a partial cell.
AssignRequest requestOf(const Json& form) {
    AssignRequest r;
    r.peakFile = field(form, "peak_file");
    if (const std::string w = trimmed(field(form, "wavelength")); !w.empty()) r.wavelength = realField(w, "wavelength");
    if (const std::string s = trimmed(field(form, "system")); !s.empty()) {
        std::int32_t system = 0;
        if (!parseInteger(s, system)) throw FieldError("the crystal system field: expected a code 1 to 7, found '" + s + "'");
        r.crystalSystem = CrystalSystem{system};  // as typed: the assignment refuses a code outside 1-7
    }
    r.cell = cellOf(form, r.crystalSystem);
    // One letter is a centring; anything else a space group's symbol.
    const std::string lattice = trimmed(field(form, "lattice"));
    // A single character that is no centring letter goes to spaceGroup too, as does an empty
    // field, so at most one of the two members is filled here.
    if (lattice.size() == 1 && centringFromLetter(lattice)) {
        r.lattice = lattice;
    } else {
        r.spaceGroup = lattice;
    }
    if (const std::string t = trimmed(field(form, "tolerance")); !t.empty()) r.tolerance = realField(t, "tolerance");
    r.standard = trimmed(field(form, "standard"));
    r.code = trimmed(field(form, "code"));
    if (r.code.empty()) r.code = "auto";
    r.trvName = field(form, "trv_name");
    const auto d = form.find("d_spacings");
    // Only a JSON true counts; the string "true" or an absent key gives false.
    r.dSpacings = d != form.end() && d->is_boolean() && d->get<bool>();
    r.json = false;
    return r;
}

// The rows of the peak table that cohencell-assign prints, cut at its
// columns: "%5d %9.4f %9.5f  " and then "%4d%4d%4d %9.4f" (or 22 blanks)
// and two blanks before the status.
struct RowText {
    std::string peak, twoTheta, d, h, k, l, delta, status;
};

// The test on the size comes first because substr throws when it starts past the end. A line
// without its last columns thus gives empty cells, and a length that runs over the end is clipped.
std::string cut(const std::string& line, std::size_t from, std::size_t length) {
    return from >= line.size() ? std::string() : trimmed(line.substr(from, length));
}

// Splits the printed text in two: up to count lines after the heading become rows, and the other
// lines go to account in their order. The heading itself goes to neither.
std::vector<RowText> tableRows(const std::string& table, std::size_t count, std::vector<std::string>& account) {
    std::istringstream lines(table);
    std::vector<RowText> rows;
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        // rfind with position 0 is a test of the line's beginning. Once rows have been read, a
        // line like the heading is ordinary text.
        if (!inTable && rows.empty() && line.rfind(" peak    2theta", 0) == 0) {
            inTable = true;
            continue;
        }
        // The number of peaks ends the table, not the look of a line, so the text that follows the
        // last row is not cut into columns.
        if (inTable && rows.size() < count) {
            // The offsets follow from the formats: peak fills 0-4, 2-theta 6-14, d 16-24, then two
            // blanks, h from 27, k from 31, l from 35, delta 40-48, two blanks, and the status
            // from 51 to the end. A change of the printed widths must be made here as well.
            rows.push_back({cut(line, 0, 5), cut(line, 6, 9), cut(line, 16, 9), cut(line, 27, 4), cut(line, 31, 4),
                            cut(line, 35, 4), cut(line, 40, 9), cut(line, 51, std::string::npos)});
            continue;
        }
        inTable = false;
        account.push_back(line);
    }
    return rows;
}

}  // namespace

// Takes the numbers from the run's peaks and their printed digits from its table, joined by
// position: row i belongs to peak i.
AssignOutcome assignPeaks(std::string_view bytes, const std::string& formText) {
    AssignOutcome out;
    Json& s = out.state;
    Json messages = Json::array();
    s["status"] = kExitFailure;
    try {
        const Json form = Json::parse(formText);
        const AssignRequest request = requestOf(form);
        if (const std::optional<Failure> f = checkAssignRequest(request)) throw FieldError(f->message);
        const AssignRun run = assignPeakList(bytes, request);
        // The messages are copied before the failure is looked at, so the warnings and notes of a
        // failed run still reach the page.
        for (const AssignMessage& m : run.messages) {
            const bool warning = m.level == AssignMessage::Level::Warning;
            messages.push_back(message(warning ? "warning" : "note", (warning ? "warning: " : "note: ") + m.text));
        }
        if (run.failure) throw FieldError(run.failure->message);
        std::vector<std::string> account;
        const std::vector<RowText> rows = tableRows(run.table, run.peaks.size(), account);
        Json peaks = Json::array();
        for (std::size_t i = 0; i < run.peaks.size(); ++i) {
            const PeakAssignment& p = run.peaks[i];
            // Should the table give fewer rows than there are peaks, the peak keeps its numbers
            // and its texts are empty.
            const RowText row = i < rows.size() ? rows[i] : RowText{};
            Json peak = {{"peak", p.peak},         {"two_theta", p.twoTheta}, {"status", peakStatusName(p.status)},
                         {"intensity", std::isfinite(p.intensity) ? Json(p.intensity) : Json(nullptr)},
                         {"written", p.written},   {"k_alpha2", p.kAlpha2},   {"cells", {row.peak, row.twoTheta, row.d}},
                         {"hkl_text", {row.h, row.k, row.l}}, {"delta", row.delta}, {"status_text", byteText(row.status)}};
            // The first candidate alone gives the indices; a peak without candidates has null,
            // which the page can tell from 0 0 0.
            if (!p.candidates.empty()) {
                const MillerIndex& m = p.candidates.front().hkl;
                peak["hkl"] = {m.h, m.k, m.l};
            } else {
                peak["hkl"] = nullptr;
            }
            peaks.push_back(peak);
        }
        Json lines = Json::array();
        for (const std::string& l : account) lines.push_back(byteText(l));
        const InstrumentConstants& k = run.problem.correction.constants;
        s["status"] = kExitNormal;
        s["peaks"] = peaks;
        s["account"] = lines;
        s["table"] = byteText(run.table);
        // The constants travel as text, which is how cohencell_page_run takes them.
        s["refine"] = {{"code", codeOf(run.correctionCode)},
                       {"zero", writers::formatShortest(k.zeroError)},
                       {"ssd", writers::formatShortest(k.ssd)},
                       {"mu", writers::formatShortest(k.mu)},
                       {"command", byteText(run.refineCommand)}};
        s["doubtful"] = run.doubtful;
        s["trv_name"] = byteText(request.trvName);
        out.trv = run.trv;
    } catch (const Json::exception& e) {
        // Json::exception derives from std::exception, so its handler has to stand first to be
        // reached; FieldError ends in the second one.
        messages.push_back(message("error", std::string("cohencell-assign: the page's form: ") + e.what()));
    } catch (const std::exception& e) {
        messages.push_back(message("error", std::string("cohencell-assign: ") + e.what()));
    }
    // Stored after the handlers, so that a failed run carries its messages too.
    s["messages"] = messages;
    return out;
}

// ---------------------------------------------------------------- patterns

namespace {

constexpr const char* kPeaksProgram = "cohencell-peaks";

// The radiation by cohencell-peaks's rules for --wavelength (the page's
// wavelength field) or none, in its words, so that the peak list's header is
// the one cohencell-peaks writes.
RadiationChoice radiationOf(double wavelength, const Radiation& file, const std::string& fileName) {
    RadiationRequest request;
    request.wavelength = wavelength;
    const RadiationChoice c = chooseRadiation(request, file, fileName);
    // This failure is tested apart because the user can mend it in the form, and the message says
    // how.
    if (c.failure == RadiationFailure::NoWavelength)
        throw FieldError(c.message + ": give the wavelength (or choose an anode's Kalpha1)");
    if (c.failure != RadiationFailure::None) throw FieldError(c.message);
    return c;
}

}  // namespace

// Reads the pattern, chooses the radiation, fits the peaks and writes the list and the picture
// from the same fit. Each step adds its messages as it goes, so those already gathered survive a
// later failure.
PatternOutcome findPatternPeaks(std::string_view bytes, const std::string& name, const std::string& wavelengthText,
                                const std::string& listName) {
    PatternOutcome out;
    Json& s = out.state;
    Json messages = Json::array();
    s["status"] = kExitFailure;
    try {
        // Zero means that no wavelength was given; a typed 0 is refused below and cannot be
        // mistaken for it.
        double wavelength = 0.0;
        if (!trimmed(wavelengthText).empty()) {
            wavelength = realField(wavelengthText, "wavelength");
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused as well. The ends 0 and 10 are refused too.
            if (!(wavelength > 0.0 && wavelength < 10.0)) {
                throw FieldError("the wavelength field: must lie between 0 and 10 Angstrom");
            }
        }
        const Pattern pattern = readPattern(bytes, name);
        for (const std::string& w : pattern.warnings) messages.push_back(message("warning", "warning: " + name + ": " + w));
        const RadiationChoice radiation = radiationOf(wavelength, pattern.radiation, name);
        messages.push_back(message("note", "note: radiation " + radiationLinesText(radiation) + ": " + radiation.rule));
        PeakSettings settings;
        settings.kAlpha1 = radiation.kAlpha1;
        settings.kAlpha2 = radiation.kAlpha2;
        settings.ratio = radiation.ratio;
        PeakFit fit;
        try {
            fit = findPeaks(pattern, settings);
        } catch (const std::invalid_argument& e) {
            throw FieldError(name + ": " + e.what());
        }
        for (const std::string& w : peakFitWarnings(fit)) messages.push_back(message("warning", "warning: " + name + ": " + w));
        // One source for both writers, so the list and the picture name the same program, file and
        // radiation.
        const PeakListSource source{kPeaksProgram, engineVersion(), name, pattern.format,
                                    radiationLinesText(radiation) + " (" + radiation.rule + ")", radiation.anode};
        out.peakList = formatPeakCsv(fit, source);
        out.svg = formatPeakSvg(fit, source);
        Json peaks = Json::array();
        // Each peak is a pair, 2-theta first and then height.
        for (const FittedPeak& p : fit.peaks) peaks.push_back({p.twoTheta.value, p.height.value});
        s["status"] = kExitNormal;
        s["peaks"] = peaks;
        s["format"] = byteText(pattern.format);
        s["points"] = pattern.twoTheta.size();
        s["table"] = byteText(formatPeakTable(fit));
        s["list_name"] = byteText(listName);
    } catch (const std::exception& e) {
        messages.push_back(message("error", std::string(kPeaksProgram) + ": " + e.what()));
    }
    s["messages"] = messages;
    return out;
}

// The order decides: a file whose header reads completely is "trv" and is not tried as a pattern.
// The correction None serves just for this trial read.
std::string kindOfFile(std::string_view bytes, const std::string& name) {
    if (!testInputBytes(bytes, name) && readProblem(bytes, name, CorrectionChoice{CorrectionCode::None, {}}).headerComplete) return "trv";
    try {
        // The limit is inclusive: 200 points make a pattern, 199 fall through to "peaks". An
        // exception from the reader means here that the file is no pattern, so it is dropped
        // without a message.
        if (readPattern(bytes, name).twoTheta.size() >= kMinPatternPoints) return "pattern";
    } catch (const std::exception&) {
    }
    return "peaks";
}

}  // namespace cohencell::page

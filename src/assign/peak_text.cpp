// The recognition of a peak file's format from its text, the helpers the
// readers share, numbers as peak files write them, and Fityk's `info peaks`.
#include "peak_text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cohencell::assign {

// Takes the bytes of a peak file, recognises the format from the text and hands it to the matching
// reader; the Fityk reader and the helpers shared between readers are defined here. Text is cut
// into lines and fields that are views into the caller's bytes, so that buffer must outlive them.
// Numbers go through parsePeakValue, which answers text that is no number with NaN instead of an
// exception, leaving the caller to warn, pass over or refuse. The crystal-system functions name a
// system from a cell's metric or from a word. No state is kept between calls.
const char* const kKnownPeakFormats =
    "plain columns (position [intensity [width]], a first column of peak numbers 1, 2, 3, ... passed over), "
    "a CSV, TSV or semicolon table with a header row naming the position column (2theta, Pos. [\xC2\xB0" "2Th.], "
    "d-spacing, ...; esd, h k l and peak-number columns read too), Fityk 'info peaks' output, an Igor text peak "
    "table (WAVES peak, peakpos, height, FWHM), a calibrant d-spacing list (# (h k l) comments), a JCPDS card "
    "(versions 1 to 4, VERSION: 4 with DIHKL: rows), an AMCSD/RRUFF DIF file, or a pdCIF peak loop "
    "(_pd_peak_2theta_centroid, _pd_peak.2theta_centroid, _pd_peak_d_spacing, ...) or reflection list "
    "(_refln_index_h/k/l with _refln_d_spacing, _refln.d_spacing, ...)";

// Lines are counted from 1 with blank ones included, so numbers in messages match the file. A
// final line end opens no further line: "a\n" gives one line, "a\n\nb" gives three, and empty
// input gives none.
std::vector<TextLine> splitLines(std::string_view bytes) {
    std::vector<TextLine> lines;
    int number = 0;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back({line, ++number});
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Quotes go as well as blanks, in any mixture, so a line holding nothing but quotes and blanks
// counts as blank in isBlank.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '"')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '"')) s.remove_suffix(1);
    return s;
}

bool isBlank(std::string_view s) { return trim(s).empty(); }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    // Only the text is lowered, so a capital in the prefix could never match. The cast to unsigned
    // char is needed because tolower is undefined for negative values, which bytes of UTF-8 signs
    // can be where char is signed.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool containsNoCase(std::string_view text, std::string_view needle) {
    // The sum is compared, not a difference of sizes, because the sizes are unsigned and text
    // shorter than the needle would wrap around.
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at)
        if (startsWithNoCase(text.substr(at), needle)) return true;
    return false;
}

// The two modes differ at the edges: with collapse, leading and trailing separators give no fields
// and an empty line gives an empty list; without it, an empty line gives one empty field and ",a"
// starts with one.
std::vector<Field> splitFields(std::string_view s, std::string_view separators, bool collapse) {
    const auto separates = [&](char c) { return separators.find(c) != std::string_view::npos; };
    std::vector<Field> fields;
    std::size_t i = 0;
    for (;;) {
        if (collapse)
            while (i < s.size() && separates(s[i])) ++i;
        // Reached after the run of separators is skipped, so blanks at the end of a line add no
        // empty field.
        if (collapse && i >= s.size()) break;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t') && !separates(s[i])) ++i;
        Field f;
        if (i < s.size() && s[i] == '"') {
            // A quoted field runs to its closing quote; a doubled quote inside
            // is one quote of the text, as CSV writes it.
            std::size_t end = i + 1;
            while (end < s.size()) {
                if (s[end] == '"' && end + 1 < s.size() && s[end + 1] == '"') end += 2;
                else if (s[end] == '"') break;
                else ++end;
            }
            f = {s.substr(i + 1, end - i - 1), true};
            // A quote that is never closed leaves end at the size of the line; the field then
            // takes the rest, and the minimum keeps i from passing the end.
            i = std::min(end + 1, s.size());
            while (i < s.size() && !separates(s[i])) ++i;  // text after the closing quote is no part of it
        } else {
            const std::size_t start = i;
            while (i < s.size() && !separates(s[i])) ++i;
            f = {trim(s.substr(start, i - start)), false};
        }
        fields.push_back(f);
        if (i >= s.size()) break;
        ++i;  // the separator
        // The loop would otherwise stop without the last field: "a,b," has three fields, the third
        // empty, which keeps column positions the same from row to row.
        if (!collapse && i >= s.size()) {
            fields.push_back({});  // a separator at the end ends an empty field
            break;
        }
    }
    return fields;
}

std::string where(const std::string& source, int line) {
    return line > 0 ? source + " line " + std::to_string(line) : source;
}

void failAt(const std::string& source, int line, const std::string& what, std::string_view text) {
    throw PeakReadError(where(source, line) + ": " + what + " (found '" + std::string(text) + "')");
}

std::optional<MillerIndex> millerIndexOf(double h, double k, double l) {
    // The finite test and the bound come before the casts below, since converting NaN or an
    // infinity to an integer is undefined.
    const auto integer = [](double v) { return std::isfinite(v) && v == std::round(v) && std::fabs(v) <= kMaxMillerIndex; };
    if (!integer(h) || !integer(k) || !integer(l)) return std::nullopt;
    return MillerIndex{static_cast<std::int32_t>(h), static_cast<std::int32_t>(k), static_cast<std::int32_t>(l)};
}

std::string formatNumber(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.7g", value);
    return buffer;
}

// The run may start at any integer: 3, 4, 5 passes and 1, 2, 4 fails. A NaN fails too, as it
// equals nothing.
bool areConsecutiveIntegers(const std::vector<double>& values) {
    if (values.size() < 2) return false;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!(values[i] == std::round(values[i]) && values[i] == values.front() + static_cast<double>(i))) return false;
    return true;
}

// Checks the whole text against a strict grammar before any conversion, so what strtod would
// accept beyond it, such as "inf", "nan" or hexadecimal, gives NaN here. An empty text gives NaN
// as well.
ValueWithEsd parsePeakValue(std::string_view text, bool decimalComma) {
    text = trim(text);
    std::string_view esdDigits;
    const std::size_t open = text.find('(');
    if (open != std::string_view::npos) {
        // A parenthesis that opens must close at the very end. For "28.4431(12)" open is 7 and the
        // size 11, so the two characters from 8 are the esd digits; "5()" is refused.
        if (text.back() != ')') return {};
        esdDigits = text.substr(open + 1, text.size() - open - 2);
        if (esdDigits.empty() ||
            !std::all_of(esdDigits.begin(), esdDigits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return {};
        text = text.substr(0, open);
    }
    std::string s(text);
    // A point is still accepted in this mode, but a grouped number is not: "1.234,5" becomes
    // "1.234.5" and fails the test for leftover text. Without the mode, a comma fails that same
    // test.
    if (decimalComma) std::replace(s.begin(), s.end(), ',', '.');
    // [sign] digits [. digits] [e [sign] digits], at least one mantissa digit.
    std::size_t i = 0;
    // Moves its argument past the digits and returns how many there were, so zero tells the caller
    // that a required digit is missing.
    const auto digitsFrom = [&](std::size_t& at) {
        const std::size_t start = at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
        return at - start;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t mantissa = digitsFrom(i);
    std::size_t decimals = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        decimals = digitsFrom(i);
        mantissa += decimals;
    }
    // Digits on either side of the point suffice: "5." and ".5" pass, while "." and "-" do not.
    if (mantissa == 0) return {};
    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        const std::size_t start = ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digitsFrom(i) == 0) return {};
        // Kept apart from the value because the esd needs it; an exponent too large for a long is
        // clamped by strtol.
        exponent = std::strtol(s.c_str() + start, nullptr, 10);
    }
    // Anything left over, such as a unit or a second point, makes the whole text no number instead
    // of being cut off.
    if (i != s.size()) return {};
    ValueWithEsd v;
    // A huge exponent can still make this infinite, so a caller that needs a finite value must
    // test for it.
    v.value = std::strtod(s.c_str(), nullptr);
    // The esd counts units of the last digit written: 28.4431(12) is
    // 0.0012, 1.5e-3(2) is 0.2e-3.
    if (!esdDigits.empty())
        v.esd = std::strtod(std::string(esdDigits).c_str(), nullptr) *
                std::pow(10.0, static_cast<double>(exponent) - static_cast<double>(decimals));
    return v;
}

double parsePeakNumber(std::string_view text, bool decimalComma) { return parsePeakValue(text, decimalComma).value; }

namespace {

// The tolerance scales with the larger magnitude, so it suits lengths and angles alike; a NaN on
// either side makes the test false.
bool near(double x, double y, double relative) { return std::fabs(x - y) <= relative * std::max(std::fabs(x), std::fabs(y)); }
bool right(double angle) { return std::fabs(angle - 90.0) <= 1e-6; }

bool onHexagonalAxes(const CellDimensions& c) {
    return near(c.a, c.b, 1e-6) && right(c.alpha) && right(c.beta) && std::fabs(c.gamma - 120.0) <= 1e-6;
}

// The angle must differ from 90, or a cubic cell, which also has equal lengths and equal angles,
// would be taken as rhombohedral.
bool onRhombohedralAxes(const CellDimensions& c) {
    return near(c.a, c.b, 1e-6) && near(c.a, c.c, 1e-6) && near(c.alpha, c.beta, 1e-6) && near(c.alpha, c.gamma, 1e-6) &&
           !right(c.alpha);
}

struct SystemWord { const char* word; std::optional<CrystalSystem> code; };  // nothing: trigonal, by the axes

constexpr SystemWord kSystemWords[] = {
    {"cubic", CrystalSystem::Cubic},           {"tetragonal", CrystalSystem::Tetragonal},
    {"hexagonal", CrystalSystem::Hexagonal},   {"orthorhombic", CrystalSystem::Orthorhombic},
    {"monoclinic", CrystalSystem::Monoclinic}, {"triclinic", CrystalSystem::Triclinic},
    {"anorthic", CrystalSystem::Triclinic},    {"trigonal", std::nullopt},
    {"rhombohedral", std::nullopt},
};

}  // namespace

// The right-angled tests go from the most to the least symmetric, since a cubic cell would also
// pass as tetragonal or orthorhombic. Axes are taken as they stand: 4, 4, 6 with right angles is
// tetragonal, but 4, 6, 6 is orthorhombic, and monoclinic means that beta is the free angle.
CrystalSystem crystalSystemOfMetric(const CellDimensions& c) {
    if (onRhombohedralAxes(c)) return CrystalSystem::Rhombohedral;
    if (onHexagonalAxes(c)) return CrystalSystem::Hexagonal;
    const bool rightAngles = right(c.alpha) && right(c.beta) && right(c.gamma);
    if (rightAngles && near(c.a, c.b, 1e-6) && near(c.a, c.c, 1e-6)) return CrystalSystem::Cubic;
    if (rightAngles && near(c.a, c.b, 1e-6)) return CrystalSystem::Tetragonal;
    if (rightAngles) return CrystalSystem::Orthorhombic;
    if (right(c.alpha) && right(c.gamma)) return CrystalSystem::Monoclinic;
    return CrystalSystem::Triclinic;
}

std::optional<CrystalSystem> crystalSystemOfWord(std::string_view word, const std::optional<CellDimensions>& cell) {
    word = trim(word);
    for (const SystemWord& w : kSystemWords) {
        // Comparing sizes first turns the prefix test into a match of the whole word, so "cubic P"
        // is not taken as "cubic".
        if (word.size() != std::string_view(w.word).size() || !startsWithNoCase(word, w.word)) continue;
        if (w.code) return w.code;
        // Without a cell, or with one that is not on rhombohedral axes, the word gives Hexagonal.
        return cell && onRhombohedralAxes(*cell) ? CrystalSystem::Rhombohedral : CrystalSystem::Hexagonal;
    }
    return std::nullopt;
}

namespace {

// Fityk `info peaks`: "# PeakType<TAB>Center<TAB>Height<TAB>Area<TAB>FWHM<TAB>parameters...",
// then one row per function, "%_1  Gaussian<TAB>28.44<TAB>...".
PeakList readFityk(const std::vector<TextLine>& lines, const std::string& source, bool dSpacings) {
    PeakList list;
    list.format = "Fityk info peaks";
    list.kind = dSpacings ? PositionKind::DSpacing : PositionKind::TwoTheta;
    // Set whatever the option says, because the table's column is called Center and does not tell
    // 2-theta from d.
    list.kindGuessed = true;
    for (const TextLine& line : lines) {
        const std::string_view text = trim(line.text);
        // Function rows start with a percent sign; the header and other text are skipped silently.
        // This also ensures that fields[0] exists for the warning below.
        if (text.empty() || text.front() != '%') continue;
        const std::vector<Field> fields = splitFields(text, " \t;,", true);  // "%_1", type, Center, Height, Area, FWHM, ...
        Peak p;
        const ValueWithEsd center = fields.size() > 2 ? parsePeakValue(fields[2].text, false) : ValueWithEsd{};
        // Covers both a row that is too short and a center that is not a number; the row is
        // reported and the remaining ones are still read.
        if (std::isnan(center.value)) {
            list.warnings.push_back("line " + std::to_string(line.number) + ": function " +
                                    std::string(fields[0].text) + " has no center; passed over");
            continue;
        }
        p.position = center.value;
        p.positionEsd = center.esd;
        // Index 3 is Height and index 5 is FWHM; Area at index 4 is skipped. A missing or
        // unreadable value stays NaN and does not cost the peak its place in the list.
        p.intensity = fields.size() > 3 ? parsePeakNumber(fields[3].text, false) : kNoValue;
        p.width = fields.size() > 5 ? parsePeakNumber(fields[5].text, false) : kNoValue;
        p.sourceLine = line.number;
        list.peaks.push_back(p);
    }
    if (list.peaks.empty()) throw PeakReadError(source + ": the Fityk peak table lists no peak with a center");
    return list;
}

// The header comment decides, wherever it stands in the text, with or without blanks after the
// hash sign.
bool isFityk(const std::vector<TextLine>& lines) {
    for (const TextLine& line : lines) {
        std::string_view t = trim(line.text);
        if (t.empty() || t.front() != '#') continue;
        t.remove_prefix(1);
        if (startsWithNoCase(trim(t), "peaktype")) return true;
    }
    return false;
}

// A peak list of cohencell-peaks states the wavelength of its fit in its
// header: "# wavelength: Kalpha1 1.5405929 A, Kalpha2 ..." or "# wavelength:
// 0.7093171 A, single peaks".
void readPeakFinderHeader(const std::vector<TextLine>& lines, PeakList& list) {
    std::size_t at = 0;
    while (at < lines.size() && trim(lines[at].text).empty()) ++at;
    // The first line that is not blank must carry the program's name, so a wavelength comment in
    // some other column list is not picked up.
    if (at == lines.size() || !startsWithNoCase(trim(lines[at].text), "# cohencell-peaks ")) return;
    for (; at < lines.size(); ++at) {
        std::string_view t = trim(lines[at].text);
        // The header ends at the first blank or uncommented line; comments further down among the
        // peaks are not searched.
        if (t.empty() || t.front() != '#') break;
        t = trim(t.substr(1));
        if (!startsWithNoCase(t, "wavelength:")) continue;
        // 11 is the length of "wavelength:", and 8 below that of "kalpha1 "; both must change with
        // their words. From "Kalpha1 1.5405929 A, Kalpha2 ..." this leaves "1.5405929 A, ...", and
        // the cut at the first blank gives the number.
        t = trim(t.substr(11));
        if (startsWithNoCase(t, "kalpha1 ")) t = trim(t.substr(8));
        const std::string_view number = t.substr(0, t.find(' '));
        const double wavelength = parsePeakNumber(number, false);
        // A NaN fails the first comparison, so an unreadable number leaves the wavelength unstated
        // without an error.
        if (wavelength > 0.0 && std::isfinite(wavelength)) {
            list.stated.wavelength = wavelength;
            list.stated.document = "peak list";
        }
        // The first wavelength line settles the matter, even when its number was not usable.
        return;
    }
}

}  // namespace

// The order of the tests matters: CIF is decided first from the whole text, then each specific
// reader may decline by returning nothing, and plain columns take what remains. A new format
// belongs before readColumns, which has no way to decline.
PeakList readPeakList(std::string_view bytes, const std::string& source, const PeakReadOptions& options) {
    // A UTF-8 byte order mark, as some Windows programs write one, is no text.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const std::vector<TextLine> lines = splitLines(bytes);
    // Two flags are gathered over the whole text because a data block alone does not make a peak
    // file; a CIF of a structure without peaks gets its own message instead of being tried as
    // columns.
    bool cifBlock = false, cifPeaks = false;
    for (const TextLine& line : lines) {
        const std::string_view t = trim(line.text);
        if (startsWithNoCase(t, "data_")) cifBlock = true;
        if (startsWithNoCase(t, "_pd_peak") || startsWithNoCase(t, "_refln") || startsWithNoCase(t, "_pd_refln"))
            cifPeaks = true;
    }
    if (cifBlock && cifPeaks) return readCif(bytes, source, options);
    if (cifBlock)
        throw PeakReadError(source + ": a CIF without a _pd_peak loop or a reflection list (" + kKnownPeakFormats + ")");
    if (std::optional<PeakList> igor = readIgorText(lines, source, options)) return *igor;
    if (std::optional<PeakList> card = readCard(lines, source)) return *card;
    if (std::optional<PeakList> dif = readDif(lines, source, options)) return *dif;
    if (isFityk(lines)) return readFityk(lines, source, options.dSpacings);
    PeakList list = readColumns(lines, source, options);
    // Runs after the columns are read because it only adds the stated wavelength to a finished
    // list; the peaks stay untouched.
    readPeakFinderHeader(lines, list);
    return list;
}

// Leaves the phase empty, so a reflection list with several phases falls under the default rule of
// PeakReadOptions.
PeakList readPeakList(std::string_view bytes, const std::string& source, bool dSpacings) {
    PeakReadOptions options;
    options.dSpacings = dSpacings;
    return readPeakList(bytes, source, options);
}

}  // namespace cohencell::assign

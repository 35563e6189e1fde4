// Text peak lists: plain columns, tables with a header row, Fityk's
// `info peaks`; and the recognition of the format from the text itself.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "peaks.hpp"

namespace cohencell::assign {

// The literal is split after \xB0 because a hex escape takes in every hex digit that follows, and
// the 2 of "2Th." would become part of it.
const char* const kKnownPeakFormats =
    "plain columns (position [intensity [width]]), a CSV, TSV or semicolon table with a header row "
    "naming the position column (2theta, Pos. [\xC2\xB0" "2Th.], d-spacing, ...), Fityk 'info peaks' output, "
    "or a pdCIF peak loop (_pd_peak_2theta_centroid, _pd_peak.2theta_centroid, _pd_peak_d_spacing, ...)";

namespace {

// The text is a view into the bytes given to readPeakList and is valid only as long as they are.
struct TextLine {
    std::string_view text;
    int number;  // from 1
};

// Blank lines are kept so that the numbers agree with the file. A final line without a line feed
// counts, and a line feed at the very end adds no empty line after it.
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

// Double quotes go with the blanks, so a quoted table cell such as "28.44" reads as a number.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '"')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '"')) s.remove_suffix(1);
    return s;
}

bool isBlank(std::string_view s) { return trim(s).empty(); }

// Empty fields are kept, unlike in splitOnBlanks, so that the column numbers found in the header
// hold for each row: "28.44;;0.1" gives three fields, the second empty.
std::vector<std::string_view> splitOn(std::string_view s, char delimiter) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t at = s.find(delimiter);
        fields.push_back(trim(s.substr(0, at)));
        if (at == std::string_view::npos) break;
        s.remove_prefix(at + 1);
    }
    return fields;
}

// Fields between runs of blanks, tabs and semicolons, and commas too unless
// the commas are decimal commas.
std::vector<std::string_view> splitOnBlanks(std::string_view s, bool decimalComma = false) {
    // "28,44;100" gives 28,44 and 100 with decimal commas, but 28, 44 and 100 without. A run of
    // separators counts as one, so an empty field cannot be seen here.
    const auto separates = [&](char c) { return c == ' ' || c == '\t' || c == ';' || (c == ',' && !decimalComma); };
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && separates(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !separates(s[i])) ++i;
        if (i > start) fields.push_back(s.substr(start, i - start));
    }
    return fields;
}

std::string_view withoutComment(std::string_view s) { return s.substr(0, s.find('#')); }

// A column name reduced to lower-case letters and digits, without units in
// brackets or parentheses, the Greek theta spelled out.
std::string normalizedName(std::string_view name) {
    // "Pos. [\xC2\xB0" "2Th.]" becomes "pos", "Rel. Int. [%]" becomes "relint" and "I/I0" becomes
    // "ii0". The two bytes CE B8 are the small theta in UTF-8; other bytes above 0x7F are dropped.
    std::string out;
    int depth = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '[' || c == '(') ++depth;
        else if ((c == ']' || c == ')') && depth > 0) --depth;
        else if (depth > 0) continue;
        else if (c == 0xCE && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0xB8) {
            out += "theta";
            ++i;
        } else if (std::isalnum(c) && c < 0x80) out += static_cast<char>(std::tolower(c));
    }
    return out;
}

// Height, Intensity and RelativeIntensity are kept apart so that tableLayout can rank them when a
// table has several.
enum class Column { TwoTheta, D, Height, Intensity, RelativeIntensity, Width, Other };

struct ColumnName { const char* normalized; Column column; };

// Names in use for each quantity (HighScore, Jade-like exports, spreadsheets).
constexpr ColumnName kColumnNames[] = {
    {"pos", Column::TwoTheta},        {"2theta", Column::TwoTheta},   {"twotheta", Column::TwoTheta},
    {"2th", Column::TwoTheta},        {"angle", Column::TwoTheta},    {"position", Column::TwoTheta},
    {"peakposition", Column::TwoTheta}, {"2thetaobs", Column::TwoTheta}, {"center", Column::TwoTheta},
    {"d", Column::D},                 {"dspacing", Column::D},        {"dvalue", Column::D},
    {"dobs", Column::D},
    {"height", Column::Height},       {"counts", Column::Height},     {"peakheight", Column::Height},
    {"intensity", Column::Intensity}, {"int", Column::Intensity},     {"i", Column::Intensity},
    {"relint", Column::RelativeIntensity}, {"ii0", Column::RelativeIntensity}, {"irel", Column::RelativeIntensity},
    {"fwhm", Column::Width},          {"width", Column::Width},
};

// The whole reduced name has to match, as entries like "d" and "i" would otherwise catch almost
// any header; "d2theta" gives Other.
Column columnOf(std::string_view header) {
    const std::string n = normalizedName(header);
    for (const ColumnName& c : kColumnNames)
        if (n == c.normalized) return c.column;
    return Column::Other;
}

// Columns are counted from 0, and -1 means that the table has none for the quantity. A layout
// returned by tableLayout has a position.
struct TableLayout {
    char delimiter = ',';  // ' ' for blanks
    const char* format = "CSV table";
    int position = -1;     // column index of the position used
    PositionKind kind = PositionKind::TwoTheta;
    int intensity = -1;
    int width = -1;
};

std::vector<std::string_view> splitRow(std::string_view line, char delimiter) {
    return delimiter == ' ' ? splitOnBlanks(line) : splitOn(line, delimiter);
}

// The layout a header line gives, when it names a position column.
std::optional<TableLayout> tableLayout(std::string_view header, bool dSpacings) {
    // The delimiter is looked for from the least ambiguous to the most: a comma may stand inside a
    // name of a tab or semicolon table, and a blank inside a name of any of them.
    TableLayout t;
    if (header.find('\t') != std::string_view::npos) t = {'\t', "TSV table"};
    else if (header.find(';') != std::string_view::npos) t = {';', "semicolon table"};
    else if (header.find(',') != std::string_view::npos) t = {',', "CSV table"};
    else t = {' ', "table with a header row"};
    const std::vector<std::string_view> names = splitRow(header, t.delimiter);
    int twoTheta = -1, d = -1, height = -1, intensity = -1, relative = -1;
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        // Of several columns for the same quantity the leftmost is used.
        const auto first = [&](int& slot) { if (slot < 0) slot = i; };
        switch (columnOf(names[static_cast<std::size_t>(i)])) {
        case Column::TwoTheta: first(twoTheta); break;
        case Column::D: first(d); break;
        case Column::Height: first(height); break;
        case Column::Intensity: first(intensity); break;
        case Column::RelativeIntensity: first(relative); break;
        case Column::Width: first(t.width); break;
        case Column::Other: break;
        }
    }
    // This is also how readPeakList tells a header from other text: a title line names no position
    // column and gives no layout.
    if (twoTheta < 0 && d < 0) return std::nullopt;
    // For the header "2theta,d,int" the position is column 0, or column 1 when d-spacings are
    // asked for; the intensity is column 2 in both cases.
    const bool useD = d >= 0 && (twoTheta < 0 || dSpacings);
    t.position = useD ? d : twoTheta;
    t.kind = useD ? PositionKind::DSpacing : PositionKind::TwoTheta;
    t.intensity = height >= 0 ? height : (intensity >= 0 ? intensity : relative);
    return t;
}

double fieldValue(const std::vector<std::string_view>& fields, int index, bool decimalComma) {
    // A column the table lacks and a row that ends early both give no value, which is an error
    // only for the position.
    if (index < 0 || index >= static_cast<int>(fields.size())) return kNoValue;
    return parsePeakNumber(fields[static_cast<std::size_t>(index)], decimalComma);
}

[[noreturn]] void failAt(const std::string& source, int line, const std::string& what, std::string_view text) {
    throw PeakReadError(source + " line " + std::to_string(line) + ": " + what + " (found '" + std::string(text) + "')");
}

PeakList readTable(const std::vector<TextLine>& lines, std::size_t headerAt, const TableLayout& t,
                   const std::string& source) {
    PeakList list;
    list.format = t.format;
    list.kind = t.kind;
    // Decimal commas: in a semicolon table, and in a tab-separated one whose
    // rows hold commas and no decimal point.
    bool comma = false, point = false;
    // The header is left out of the count, since the point in a name such as "Pos." would pass for
    // a decimal point.
    for (std::size_t i = headerAt + 1; i < lines.size(); ++i)
        for (char c : lines[i].text) {
            comma = comma || c == ',';
            point = point || c == '.';
        }
    // A semicolon table may still use decimal points, because parsePeakNumber only turns commas
    // into points and leaves points alone.
    const bool decimalComma = t.delimiter == ';' || (t.delimiter == '\t' && comma && !point);
    for (std::size_t i = headerAt + 1; i < lines.size(); ++i) {
        const std::string_view text = lines[i].text;
        // The blank test comes first because front() needs a character to look at.
        if (isBlank(text) || trim(text).front() == '#') continue;
        const auto fields = splitRow(text, t.delimiter);
        Peak p;
        p.position = fieldValue(fields, t.position, decimalComma);
        // A position that cannot be read ends the reading, so that no peak is lost unnoticed; an
        // unreadable intensity or width just stays without a value.
        if (std::isnan(p.position)) failAt(source, lines[i].number, "the position is not a number", text);
        p.intensity = fieldValue(fields, t.intensity, decimalComma);
        p.width = fieldValue(fields, t.width, decimalComma);
        p.sourceLine = lines[i].number;
        list.peaks.push_back(p);
    }
    return list;
}

// Fityk `info peaks`: "# PeakType<TAB>Center<TAB>Height<TAB>Area<TAB>FWHM<TAB>parameters...",
// then one row per function, "%_1  Gaussian<TAB>28.44<TAB>...".
PeakList readFityk(const std::vector<TextLine>& lines, const std::string& source, bool dSpacings) {
    PeakList list;
    list.format = "Fityk info peaks";
    list.kind = dSpacings ? PositionKind::DSpacing : PositionKind::TwoTheta;
    for (const TextLine& line : lines) {
        const std::string_view text = trim(line.text);
        // Only rows of functions begin with %; this passes over the header and other comments.
        if (text.empty() || text.front() != '%') continue;
        const auto fields = splitOnBlanks(text);  // "%_1", type, Center, Height, Area, FWHM, ...
        Peak p;
        // The name and the type come first, which puts the center at index 2, the height at 3 and,
        // past the area, the width at 5.
        p.position = fields.size() > 2 ? parsePeakNumber(fields[2], false) : kNoValue;
        // A function without a numeric center is no peak, so it is reported and the rest of the
        // list is still read.
        if (std::isnan(p.position)) {
            list.warnings.push_back("line " + std::to_string(line.number) + ": function " +
                                    std::string(fields[0]) + " has no center; passed over");
            continue;
        }
        p.intensity = fields.size() > 3 ? parsePeakNumber(fields[3], false) : kNoValue;
        p.width = fields.size() > 5 ? parsePeakNumber(fields[5], false) : kNoValue;
        p.sourceLine = line.number;
        list.peaks.push_back(p);
    }
    if (list.peaks.empty()) throw PeakReadError(source + ": the Fityk peak table lists no peak with a center");
    return list;
}

// The first line of a plain list that holds something else than numbers,
// after `numbersBefore` lines of numbers.
struct PlainStop {
    int line = 0;
    std::string_view text;
    int numbersBefore = 0;
};

// Plain columns: position [intensity [width]] on each line, # comments.
std::optional<PeakList> readPlain(const std::vector<TextLine>& lines, bool dSpacings, PlainStop& stop) {
    PeakList list;
    list.format = "plain columns";
    // Commas are decimal commas in a list separated by semicolons, or by tabs
    // with no decimal point anywhere.
    bool semicolon = false, tab = false, comma = false, point = false;
    for (const TextLine& line : lines)
        for (char c : withoutComment(line.text)) {
            semicolon = semicolon || c == ';';
            tab = tab || c == '\t';
            comma = comma || c == ',';
            point = point || c == '.';
        }
    // In "28,44;100" the comma is decimal. In "28.44,100" there is neither semicolon nor tab, so
    // it separates the fields.
    const bool decimalComma = semicolon || (tab && comma && !point);
    for (const TextLine& line : lines) {
        const auto fields = splitOnBlanks(withoutComment(line.text), decimalComma);
        if (fields.empty()) continue;
        Peak p;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const double v = parsePeakNumber(fields[i], decimalComma);
            if (std::isnan(v)) {
                stop = {line.number, line.text, static_cast<int>(list.peaks.size())};
                return std::nullopt;
            }
            if (i == 0) p.position = v;
            if (i == 1) p.intensity = v;
            if (i == 2) p.width = v;
        }
        p.sourceLine = line.number;
        list.peaks.push_back(p);
    }
    if (list.peaks.empty()) return std::nullopt;
    // Only the first and last positions are compared. A list from 3.14 down to 1.20 is taken as
    // d-spacings, since d falls as 2-theta rises; a single peak tells nothing and is read as
    // 2-theta unless the caller asks for d.
    const bool falling = list.peaks.size() > 1 && list.peaks.front().position > list.peaks.back().position;
    list.kind = dSpacings || falling ? PositionKind::DSpacing : PositionKind::TwoTheta;
    // Set only when the order alone decided, not when the caller asked for d-spacings.
    list.kindFromOrder = falling && !dSpacings;
    if (list.kindFromOrder)
        list.warnings.push_back("the positions fall from the first to the last: read as d-spacings (Angstrom)");
    return list;
}

// The prefix must be given in lower case, as only the text is lowered.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

// Gives the value, or kNoValue for text that is not a number from end to end. The form is checked
// here by hand because strtod alone would accept "inf", "nan", hexadecimal numbers and a number
// followed by other text.
double parsePeakNumber(std::string_view text, bool decimalComma) {
    text = trim(text);
    const std::size_t esd = text.find('(');
    if (esd != std::string_view::npos) {
        // With a ")" at the end, at least two characters stand from the "(" on, so the length
        // below cannot wrap round. For "28.443(2)" the digits are "2" and the number left is
        // "28.443".
        if (text.back() != ')') return kNoValue;
        const std::string_view digits = text.substr(esd + 1, text.size() - esd - 2);
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return kNoValue;
        text = text.substr(0, esd);
    }
    std::string s(text);
    if (decimalComma) std::replace(s.begin(), s.end(), ',', '.');
    // [sign] digits [. digits] [e [sign] digits], at least one mantissa digit.
    std::size_t i = 0;
    // Moves the index past a run of digits and gives the length of the run.
    const auto digitsFrom = [&](std::size_t& at) {
        const std::size_t start = at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
        return at - start;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t mantissa = digitsFrom(i);
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa += digitsFrom(i);
    }
    // Digits on either side of the point are enough: "28." and ".5" pass, a lone "." or an empty
    // field does not.
    if (mantissa == 0) return kNoValue;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digitsFrom(i) == 0) return kNoValue;
    }
    // Anything left over makes the field no number, as the comma in "28,44" when decimal commas
    // are not in use or a second point in "1.234.5".
    if (i != s.size()) return kNoValue;
    return std::strtod(s.c_str(), nullptr);
}

// The formats are tried from the most to the least distinctive: CIF, Fityk, plain columns, then a
// table. Each reader that recognises its format either returns peaks or throws, so a damaged file
// is reported as what it is and not tried as something else.
PeakList readPeakList(std::string_view bytes, const std::string& source, bool dSpacings) {
    // A UTF-8 byte order mark, as some Windows programs write one, is no text.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const std::vector<TextLine> lines = splitLines(bytes);
    // Both marks are needed for a CIF peak list, and they may stand on any lines and in any case.
    bool cifBlock = false, pdPeakTag = false;
    for (const TextLine& line : lines) {
        const std::string_view t = trim(line.text);
        if (startsWithNoCase(t, "data_")) cifBlock = true;
        if (startsWithNoCase(t, "_pd_peak")) pdPeakTag = true;
    }
    if (cifBlock && pdPeakTag) return readCifPeaks(bytes, source, dSpacings);
    if (cifBlock) throw PeakReadError(source + ": a CIF without a _pd_peak loop (" + kKnownPeakFormats + ")");

    // This has to come before readPlain, which would drop the "# PeakType" header as a comment and
    // stop at the first function row.
    for (const TextLine& line : lines) {
        std::string_view t = trim(line.text);
        if (t.empty() || t.front() != '#') continue;
        t.remove_prefix(1);
        if (startsWithNoCase(trim(t), "peaktype")) return readFityk(lines, source, dSpacings);
    }

    // Kept beyond the attempt: if no table is found either, it says whether numbers came before
    // the line that stopped readPlain, and the error can then name that line.
    PlainStop stop;
    if (std::optional<PeakList> plain = readPlain(lines, dSpacings, stop)) return *plain;

    // A table: the first line that is no comment and names a position column.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view t = trim(lines[i].text);
        if (t.empty() || t.front() == '#') continue;
        // Lines above the header that name no position column, such as a title, are passed over.
        if (std::optional<TableLayout> layout = tableLayout(t, dSpacings)) {
            PeakList list = readTable(lines, i, *layout, source);
            if (list.peaks.empty()) throw PeakReadError(source + ": the table has a header but no peak rows");
            return list;
        }
    }
    // Lines of numbers and then one that is none: a plain list with a stray line.
    if (stop.numbersBefore > 0)
        failAt(source, stop.line,
               "the lines before are a plain peak list (position [intensity [width]]) and this one holds "
               "something else than numbers; make it a comment with #",
               trim(stop.text));
    throw PeakReadError(source + ": not a peak list in a known format; known: " + kKnownPeakFormats);
}

}  // namespace cohencell::assign

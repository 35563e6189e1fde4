// Peak lists in columns: plain columns (with comments, a commented header
// row, or the h k l of calibrant lists in comments), tables with a header
// row, and the peak tables of Igor text files. The role of each column comes
// from its name in a header, or, without one, from the values: position
// [intensity [width]], after a first column of peak numbers 1, 2, 3, ...
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "peak_text.hpp"

namespace cohencell::assign {

namespace {

// A column name reduced to lower-case letters and digits, without units in
// brackets or parentheses, the Greek theta spelled out.
std::string normalizedName(std::string_view name) {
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

struct ColumnName { const char* normalized; Column column; };

// Names in use for each quantity (HighScore, Jade-like exports, peak-search
// tables, spreadsheets). Units in brackets are no part of a name, so
// "u(2theta)" is "u" and "s.u." is "su".
constexpr ColumnName kColumnNames[] = {
    {"pos", Column::TwoTheta},        {"2theta", Column::TwoTheta},   {"twotheta", Column::TwoTheta},
    {"2th", Column::TwoTheta},        {"angle", Column::TwoTheta},    {"position", Column::TwoTheta},
    {"peakposition", Column::TwoTheta}, {"2thetaobs", Column::TwoTheta}, {"center", Column::TwoTheta},
    {"peakpos", Column::TwoTheta},
    {"d", Column::D},                 {"dspacing", Column::D},        {"dvalue", Column::D},
    {"dobs", Column::D},
    {"height", Column::Height},       {"counts", Column::Height},     {"peakheight", Column::Height},
    {"intensity", Column::Intensity}, {"int", Column::Intensity},     {"i", Column::Intensity},
    {"relint", Column::RelativeIntensity}, {"ii0", Column::RelativeIntensity}, {"irel", Column::RelativeIntensity},
    {"fwhm", Column::Width},          {"width", Column::Width},
    {"no", Column::Number},           {"nr", Column::Number},         {"number", Column::Number},
    {"peak", Column::Number},         {"peakno", Column::Number},     {"peaknumber", Column::Number},
    {"n", Column::Number},            {"id", Column::Number},         {"peakid", Column::Number},
    {"esd", Column::Esd},             {"su", Column::Esd},            {"sigma", Column::Esd},
    {"u", Column::Esd},
    {"twothetaesd", Column::TwoThetaEsd}, {"2thetaesd", Column::TwoThetaEsd}, {"2thesd", Column::TwoThetaEsd},
    {"twothetasu", Column::TwoThetaEsd},  {"2thetasu", Column::TwoThetaEsd},  {"sigma2theta", Column::TwoThetaEsd},
    {"desd", Column::DEsd},           {"dsu", Column::DEsd},          {"dspacingesd", Column::DEsd},
    {"sigmad", Column::DEsd},
    {"h", Column::H},                 {"k", Column::K},               {"l", Column::L},
};

}  // namespace

Column columnOf(std::string_view header) {
    if (trim(header) == "#") return Column::Number;
    const std::string n = normalizedName(header);
    for (const ColumnName& c : kColumnNames)
        if (n == c.normalized) return c.column;
    return Column::Other;
}

std::optional<ColumnRoles> rolesOfNames(const std::vector<std::string_view>& names, bool dSpacings) {
    ColumnRoles r;
    int twoTheta = -1, d = -1, height = -1, intensity = -1, relative = -1, twoThetaEsd = -1, dEsd = -1;
    int lastPosition = -1;  // a generic esd column gives the esd of the position column before it
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        const auto first = [&](int& slot) { if (slot < 0) slot = i; };
        switch (columnOf(names[static_cast<std::size_t>(i)])) {
        case Column::TwoTheta: first(twoTheta); lastPosition = i; break;
        case Column::D: first(d); lastPosition = i; break;
        case Column::Height: first(height); break;
        case Column::Intensity: first(intensity); break;
        case Column::RelativeIntensity: first(relative); break;
        case Column::Width: first(r.width); break;
        case Column::Number: first(r.number); break;
        case Column::TwoThetaEsd: first(twoThetaEsd); break;
        case Column::DEsd: first(dEsd); break;
        case Column::Esd:
            if (lastPosition >= 0 && lastPosition == twoTheta) first(twoThetaEsd);
            else if (lastPosition >= 0 && lastPosition == d) first(dEsd);
            break;
        case Column::H: first(r.h); break;
        case Column::K: first(r.k); break;
        case Column::L: first(r.l); break;
        case Column::Other: break;
        }
    }
    if (twoTheta < 0 && d < 0) return std::nullopt;
    const bool useD = d >= 0 && (twoTheta < 0 || dSpacings);
    r.position = useD ? d : twoTheta;
    r.kind = useD ? PositionKind::DSpacing : PositionKind::TwoTheta;
    r.positionEsd = useD ? dEsd : twoThetaEsd;
    r.intensity = height >= 0 ? height : (intensity >= 0 ? intensity : relative);
    return r;
}

namespace {

ValueWithEsd fieldValue(const std::vector<Field>& fields, int index, bool decimalComma) {
    if (index < 0 || index >= static_cast<int>(fields.size())) return {};
    const Field& f = fields[static_cast<std::size_t>(index)];
    return parsePeakValue(f.text, decimalComma);
}

}  // namespace

Peak peakOfRow(const std::vector<Field>& fields, const ColumnRoles& roles, bool decimalComma, const std::string& source,
               const TextLine& line) {
    Peak p;
    const ValueWithEsd position = fieldValue(fields, roles.position, decimalComma);
    if (std::isnan(position.value)) failAt(source, line.number, "the position is not a number", trim(line.text));
    p.position = position.value;
    // An esd column wins over the digits in parentheses.
    const ValueWithEsd esd = fieldValue(fields, roles.positionEsd, decimalComma);
    p.positionEsd = !std::isnan(esd.value) ? esd.value : position.esd;
    p.intensity = fieldValue(fields, roles.intensity, decimalComma).value;
    p.width = fieldValue(fields, roles.width, decimalComma).value;
    if (roles.hasHkl()) {
        const double h = fieldValue(fields, roles.h, decimalComma).value, k = fieldValue(fields, roles.k, decimalComma).value,
                     l = fieldValue(fields, roles.l, decimalComma).value;
        p.hkl = millerIndexOf(h, k, l);
        if (!p.hkl) failAt(source, line.number, "h k l must be three integers", trim(line.text));
    }
    p.sourceLine = line.number;
    return p;
}

namespace {

std::string_view withoutComment(std::string_view s) { return s.substr(0, s.find('#')); }

// The text after the first '#', up to a second one; nothing when the line
// has no '#'.
std::optional<std::string_view> commentOf(std::string_view s) {
    const std::size_t at = s.find('#');
    if (at == std::string_view::npos) return std::nullopt;
    return s.substr(at + 1);
}

// "(1 1 1)     8 100" after the position of a calibrant list's row: the
// index, the multiplicity and the intensity when given.
struct CommentIndex {
    MillerIndex hkl;
    double intensity = kNoValue;
};

std::optional<CommentIndex> commentIndexOf(std::string_view comment) {
    comment = trimBlanks(comment);
    if (comment.empty() || comment.front() != '(') return std::nullopt;
    const std::size_t close = comment.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    const std::vector<Field> indices = splitFields(comment.substr(1, close - 1), " \t,", true);
    if (indices.size() != 3) return std::nullopt;
    const std::optional<MillerIndex> hkl = millerIndexOf(parsePeakNumber(indices[0].text, false),
                                                         parsePeakNumber(indices[1].text, false),
                                                         parsePeakNumber(indices[2].text, false));
    if (!hkl) return std::nullopt;
    CommentIndex c{*hkl};
    const std::vector<Field> rest = splitFields(comment.substr(close + 1), " \t", true);
    if (rest.size() >= 2) c.intensity = parsePeakNumber(rest[1].text, false);  // multiplicity, intensity
    return c;
}

// "# Cell: Face centered cubic cell a=5.4312 b=5.4312 c=5.4312 alpha=90.000
// beta=90.000 gamma=90.000 (Fd3m)", as calibrant lists state their cell.
void readCalibrantCell(std::string_view text, StatedCrystal& stated) {
    CellDimensions c;
    double* const slots[] = {&c.a, &c.b, &c.c, &c.alpha, &c.beta, &c.gamma};
    const char* const keys[] = {"a", "b", "c", "alpha", "beta", "gamma"};
    int found = 0;
    std::string words;
    for (const Field& f : splitFields(text, " \t", true)) {
        const std::size_t eq = f.text.find('=');
        if (eq == std::string_view::npos) {
            if (f.text.size() > 2 && f.text.front() == '(' && f.text.back() == ')')
                stated.spaceGroup = std::string(f.text.substr(1, f.text.size() - 2));
            else words += std::string(f.text) + " ";
            continue;
        }
        for (int i = 0; i < 6; ++i)
            if (f.text.substr(0, eq) == keys[i]) {
                *slots[i] = parsePeakNumber(f.text.substr(eq + 1), false);
                if (!std::isnan(*slots[i])) ++found;
            }
    }
    if (found != 6) return;
    stated.cell = c;
    for (const Field& w : splitFields(words, " ", true))
        if (const std::optional<CrystalSystem> code = crystalSystemOfWord(w.text, stated.cell)) {
            stated.crystalSystem = code;
            stated.systemFrom = std::string("'").append(w.text).append("'");
        }
}

// The first line of a plain list that holds something else than numbers,
// after `numbersBefore` lines of numbers.
struct PlainStop {
    int line = 0;
    std::string_view text;
    int numbersBefore = 0;
};

struct PlainRow {
    const TextLine* line;
    std::vector<Field> fields;
    std::vector<ValueWithEsd> values;
    std::optional<CommentIndex> commentIndex;
};

// Plain columns: position [intensity [width]] on each line, # comments.
std::optional<PeakList> readPlain(const std::vector<TextLine>& lines, const std::string& source, bool dSpacings,
                                  PlainStop& stop) {
    PeakList list;
    list.format = "plain columns";
    // Commas are decimal commas in a list separated by semicolons, or by tabs
    // with no decimal point anywhere, and within a quoted field of a list
    // without decimal points ("28,4419").
    bool semicolon = false, tab = false, comma = false, point = false;
    for (const TextLine& line : lines)
        for (char c : withoutComment(line.text)) {
            semicolon = semicolon || c == ';';
            tab = tab || c == '\t';
            comma = comma || c == ',';
            point = point || c == '.';
        }
    const bool decimalComma = semicolon || (tab && comma && !point);
    const std::string separators = decimalComma ? " \t;" : " \t;,";
    std::vector<PlainRow> rows;
    std::optional<std::string_view> header;  // the last comment line before the first row
    bool calibrant = false;
    for (const TextLine& line : lines) {
        const std::string_view text = withoutComment(line.text);
        const std::optional<std::string_view> comment = commentOf(line.text);
        if (isBlank(text)) {
            if (comment && startsWithNoCase(trimBlanks(*comment), "calibrant:")) calibrant = true;
            if (comment && startsWithNoCase(trimBlanks(*comment), "cell:"))
                readCalibrantCell(trimBlanks(*comment).substr(5), list.stated);
            if (comment && rows.empty()) header = withoutComment(*comment);
            continue;
        }
        PlainRow row{&line, splitFields(text, separators, true), {}, {}};
        for (const Field& f : row.fields) {
            const ValueWithEsd v = parsePeakValue(f.text, decimalComma || (f.quoted && !point));
            if (std::isnan(v.value)) {
                stop = {line.number, line.text, static_cast<int>(rows.size())};
                return std::nullopt;
            }
            row.values.push_back(v);
        }
        if (comment) row.commentIndex = commentIndexOf(*comment);
        rows.push_back(std::move(row));
    }
    if (rows.empty()) return std::nullopt;

    std::size_t width = 0;
    for (const PlainRow& r : rows) width = std::max(width, r.values.size());
    ColumnRoles roles;
    roles.position = 0;
    roles.intensity = 1;
    roles.width = 2;
    bool rolesNamed = false;
    if (header) {
        std::vector<std::string_view> names;
        for (const Field& f : splitFields(*header, " \t;,", true)) names.push_back(f.text);
        const std::optional<ColumnRoles> named = rolesOfNames(names, dSpacings);
        if (named && names.size() == width) {
            roles = *named;
            rolesNamed = true;
        }
    }
    if (!rolesNamed && width >= 2) {
        std::vector<double> first;
        for (const PlainRow& r : rows) first.push_back(r.values.size() >= 2 ? r.values[0].value : kNoValue);
        if (areConsecutiveIntegers(first)) {
            roles = {};
            roles.number = 0;
            roles.position = 1;
            roles.intensity = 2;
            roles.width = 3;
            list.notes.push_back("column 1 counts " + formatNumber(first.front()) + " to " + formatNumber(first.back()) +
                                 ", peak numbers (consecutive integers are never positions); the positions are "
                                 "column 2");
        }
    }
    // Rows "position intensity h k l" (a card's rows without its header):
    // three last columns of integers on every row, not all zero on any, are
    // indices, not a width.
    if (!rolesNamed) {
        const int first = roles.position + 2;
        const bool indices = std::all_of(rows.begin(), rows.end(), [&](const PlainRow& r) {
            if (static_cast<int>(r.values.size()) != first + 3) return false;
            const auto at = [&](int i) { return r.values[static_cast<std::size_t>(i)].value; };
            const std::optional<MillerIndex> m = millerIndexOf(at(first), at(first + 1), at(first + 2));
            return m && !(m->h == 0 && m->k == 0 && m->l == 0);
        });
        if (indices) {
            roles.width = -1;
            roles.h = first;
            roles.k = first + 1;
            roles.l = first + 2;
            list.notes.push_back("columns " + std::to_string(first + 1) + " to " + std::to_string(first + 3) +
                                 " hold integers on every line: read as h k l (position, intensity, h k l, as a "
                                 "card's lines), not as a width");
        }
    }
    const bool hklInComments =
        std::all_of(rows.begin(), rows.end(), [](const PlainRow& r) { return r.commentIndex.has_value(); });
    for (const PlainRow& r : rows) {
        const auto value = [&](int i) { return i >= 0 && i < static_cast<int>(r.values.size()) ? r.values[static_cast<std::size_t>(i)] : ValueWithEsd{}; };
        if (std::isnan(value(roles.position).value))
            failAt(source, r.line->number, "the position column " + std::to_string(roles.position + 1) + " is empty",
                   trim(r.line->text));
        Peak p;
        p.position = value(roles.position).value;
        const ValueWithEsd esd = value(roles.positionEsd);
        p.positionEsd = !std::isnan(esd.value) ? esd.value : value(roles.position).esd;
        p.intensity = value(roles.intensity).value;
        p.width = value(roles.width).value;
        if (roles.hasHkl()) {
            p.hkl = millerIndexOf(value(roles.h).value, value(roles.k).value, value(roles.l).value);
            if (!p.hkl) failAt(source, r.line->number, "h k l must be three integers", trim(r.line->text));
        } else if (hklInComments) {
            p.hkl = r.commentIndex->hkl;
            if (std::isnan(p.intensity)) p.intensity = r.commentIndex->intensity;
        }
        p.sourceLine = r.line->number;
        list.peaks.push_back(p);
    }
    if (calibrant) {
        list.format = "calibrant d-spacing list";
        list.stated.document = "calibrant list";
    }
    if (rolesNamed || calibrant) {
        list.kind = rolesNamed ? roles.kind : PositionKind::DSpacing;
        return list;
    }
    const bool falling = list.peaks.size() > 1 && list.peaks.front().position > list.peaks.back().position;
    list.kind = dSpacings || falling ? PositionKind::DSpacing : PositionKind::TwoTheta;
    list.kindFromOrder = falling && !dSpacings;
    list.kindGuessed = true;
    if (list.kindFromOrder)
        list.warnings.push_back("the positions fall from the first to the last: read as d-spacings (Angstrom)");
    return list;
}

struct TableLayout {
    char delimiter = ',';  // ' ' for blanks
    const char* format = "CSV table";
    ColumnRoles roles;
};

std::vector<Field> splitRow(std::string_view line, char delimiter) {
    return delimiter == ' ' ? splitFields(line, " \t;,", true) : splitFields(line, std::string_view(&delimiter, 1), false);
}

// The layout a header line gives, when it names a position column.
std::optional<TableLayout> tableLayout(std::string_view header, bool dSpacings) {
    TableLayout t;
    if (header.find('\t') != std::string_view::npos) t = {'\t', "TSV table", {}};
    else if (header.find(';') != std::string_view::npos) t = {';', "semicolon table", {}};
    else if (header.find(',') != std::string_view::npos) t = {',', "CSV table", {}};
    else t = {' ', "table with a header row", {}};
    std::vector<std::string_view> names;
    for (const Field& f : splitRow(header, t.delimiter)) names.push_back(f.text);
    const std::optional<ColumnRoles> roles = rolesOfNames(names, dSpacings);
    if (!roles) return std::nullopt;
    t.roles = *roles;
    return t;
}

bool isNumberWithDecimalComma(std::string_view s) {
    const std::size_t comma = s.find(',');
    return comma != std::string_view::npos && s.find(',', comma + 1) == std::string_view::npos &&
           !std::isnan(parsePeakNumber(s, true));
}

PeakList readTable(const std::vector<TextLine>& lines, std::size_t headerAt, const TableLayout& t,
                   const std::string& source) {
    PeakList list;
    list.format = t.format;
    list.kind = t.roles.kind;
    // Decimal commas: in a semicolon table, in a tab-separated one whose
    // rows hold commas and no decimal point, and in the quoted fields of a
    // CSV table whose rows hold no decimal point ("28,4419").
    bool comma = false, point = false, quotedComma = false;
    for (std::size_t i = headerAt + 1; i < lines.size(); ++i) {
        for (char c : lines[i].text) {
            comma = comma || c == ',';
            point = point || c == '.';
        }
        if (t.delimiter == ',')
            for (const Field& f : splitRow(lines[i].text, ','))
                quotedComma = quotedComma || (f.quoted && isNumberWithDecimalComma(f.text));
    }
    const bool decimalComma = t.delimiter == ';' || (t.delimiter == '\t' && comma && !point) ||
                              (t.delimiter == ',' && quotedComma && !point);
    for (std::size_t i = headerAt + 1; i < lines.size(); ++i) {
        const std::string_view text = lines[i].text;
        if (isBlank(text) || trim(text).front() == '#') continue;
        list.peaks.push_back(peakOfRow(splitRow(text, t.delimiter), t.roles, decimalComma, source, lines[i]));
    }
    std::vector<double> positions;
    for (const Peak& p : list.peaks) positions.push_back(p.position);
    if (areConsecutiveIntegers(positions))
        throw PeakReadError(source + ": the position column " + std::to_string(t.roles.position + 1) +
                            " holds the consecutive integers " + formatNumber(positions.front()) + " to " +
                            formatNumber(positions.back()) + ", peak numbers rather than positions; name the "
                            "position column in the header (2theta, d, ...)");
    return list;
}

}  // namespace

PeakList readColumns(const std::vector<TextLine>& lines, const std::string& source, const PeakReadOptions& options) {
    PlainStop stop;
    if (std::optional<PeakList> plain = readPlain(lines, source, options.dSpacings, stop)) return *plain;

    // A table: the first line that is no comment and names a position column.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view t = trim(lines[i].text);
        if (t.empty() || t.front() == '#') continue;
        if (std::optional<TableLayout> layout = tableLayout(t, options.dSpacings)) {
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

// Igor text: "IGOR", then waves as "WAVES/O name, name, ..." with their
// rows between BEGIN and END, then "X" command lines. A peak-search program
// writes its profile as one set of waves and its peaks as another: of the
// sets whose names include a position, the peak table is the first whose
// positions are not a profile's evenly stepped scan (five rows or more at
// one step), or the first of them all when every one is.
// Positions at one step from the first to the last, five or more of them: a
// scan, not a list of peaks.
bool isEvenlyStepped(const std::vector<Peak>& peaks) {
    if (peaks.size() < 5) return false;
    const double step = peaks[1].position - peaks[0].position;
    const double span = std::fabs(peaks.back().position - peaks.front().position);
    if (!(step != 0.0)) return false;
    for (std::size_t k = 1; k < peaks.size(); ++k)
        if (std::fabs(peaks[k].position - peaks[k - 1].position - step) > 1e-6 * span) return false;
    return true;
}

std::optional<PeakList> readIgorText(const std::vector<TextLine>& lines, const std::string& source,
                                     const PeakReadOptions& options) {
    std::size_t i = 0;
    while (i < lines.size() && isBlank(lines[i].text)) ++i;
    if (i >= lines.size() || trim(lines[i].text) != "IGOR") return std::nullopt;
    std::vector<std::string> seen;
    std::optional<PeakList> firstScan;
    for (; i < lines.size(); ++i) {
        const std::string_view t = trimBlanks(lines[i].text);
        if (!startsWithNoCase(t, "waves")) continue;
        const std::size_t blank = t.find_first_of(" \t");
        const std::string_view namesText = blank == std::string_view::npos ? std::string_view{} : t.substr(blank);
        std::vector<std::string_view> names;
        for (const Field& f : splitFields(namesText, " \t,", true)) names.push_back(f.text);
        seen.push_back(std::string(trimBlanks(namesText)));
        const std::optional<ColumnRoles> roles = rolesOfNames(names, options.dSpacings);
        std::size_t row = i + 1;
        if (row >= lines.size() || trim(lines[row].text) != "BEGIN") continue;
        if (!roles) continue;
        PeakList list;
        list.format = "Igor text peak table";
        list.kind = roles->kind;
        for (++row; row < lines.size() && trim(lines[row].text) != "END"; ++row) {
            if (isBlank(lines[row].text)) continue;
            list.peaks.push_back(peakOfRow(splitFields(lines[row].text, " \t", true), *roles, false, source, lines[row]));
        }
        if (row >= lines.size()) throw PeakReadError(where(source, lines[i].number) + ": the waves " + seen.back() + " have no END");
        if (list.peaks.empty()) throw PeakReadError(where(source, lines[i].number) + ": the peak table " + seen.back() + " has no rows");
        i = row;
        if (!isEvenlyStepped(list.peaks)) return list;
        if (!firstScan) firstScan = std::move(list);
    }
    if (firstScan) return firstScan;
    std::string known;
    for (const std::string& s : seen) known += (known.empty() ? "" : "; ") + s;
    throw PeakReadError(source + ": an Igor text file whose waves (" + (known.empty() ? "none" : known) +
                        ") name no peak position (peakpos, 2theta, d, ...)");
}

}  // namespace cohencell::assign

// Patterns as plain text: "xy" (2-theta and counts), "xye" (and the esd of
// each count), CSV or semicolon tables of the same columns. Lines starting
// with #, !, ; or % are comments; lines of words before the first line of
// numbers are header rows (the last one names the columns).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>

#include "readers.hpp"

namespace cohencell::pattern {

namespace {

// The text is a view into the caller's bytes, so a TextLine is valid only as long as that buffer.
// The number counts blank and comment lines too, so that error messages point at the line as it
// stands in the file.
struct TextLine {
    std::string_view text;
    int number;  // from 1
};

// A newline at the end adds no empty last line: "a\nb\n" gives two lines, as "a\nb" does. The '\r'
// of a CRLF ending stays in the text; splitFields() treats it as a separator.
std::vector<TextLine> splitLines(std::string_view bytes) {
    std::vector<TextLine> lines;
    int number = 0;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        lines.push_back({bytes.substr(0, end), ++number});
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

bool isComment(std::string_view t) {
    return !t.empty() && (t.front() == '#' || t.front() == '!' || t.front() == ';' || t.front() == '%');
}

// Fields between separators: blanks and tabs always; semicolons; commas
// unless they are decimal commas.
std::vector<std::string_view> splitFields(std::string_view s, bool decimalComma) {
    // With decimalComma "10,5;200" splits into "10,5" and "200"; without it, into "10", "5" and
    // "200".
    const auto separates = [&](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == ';' || (c == ',' && !decimalComma);
    };
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && separates(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !separates(s[i])) ++i;
        // A run of separators counts as one and no empty field is kept, so "10;;5" has two fields
        // and an empty cell shifts the later ones to the left.
        if (i > start) fields.push_back(s.substr(start, i - start));
    }
    return fields;
}

// Header names of a third column that hold the esd of the counts.
bool namesAnEsd(std::string_view name) {
    // Case and punctuation are dropped before comparing: "Sigma(I)" becomes "sigmai", which
    // matches by its start.
    std::string n;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c))) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // These must match as a whole: as mere beginnings, "s" or "e" would also accept names such as
    // "sample" or "energy".
    static const char* const kWholeNames[] = {"sd", "su", "dy", "s", "e", "stddev", "stderr"};
    static const char* const kLeadingNames[] = {"esd", "sigma", "err", "uncert"};
    for (const char* e : kWholeNames)
        if (n == e) return true;
    for (const char* e : kLeadingNames)
        if (n.rfind(e, 0) == 0) return true;
    return false;
}

std::string quoted(std::string_view text) {
    std::string t(trimText(text));
    // 57 bytes and the three dots make 60, the longest text a message quotes.
    if (t.size() > 60) t = t.substr(0, 57) + "...";
    return "'" + t + "'";
}

}  // namespace

Pattern readTextPattern(std::string_view bytes, const std::string& name) {
    const std::vector<TextLine> lines = splitLines(bytes);
    // Decimal commas: in a file separated by semicolons or tabs whose data
    // hold commas and no decimal point (a spreadsheet's export in a
    // language that writes 1,5).
    bool semicolon = false, tab = false, comma = false, point = false;
    // This needs a pass of its own over the whole file, because no line can be split into fields
    // until the role of the comma is known.
    for (const TextLine& l : lines) {
        const std::string_view t = trimText(l.text);
        if (t.empty() || isComment(t)) continue;
        for (char c : t) {
            semicolon = semicolon || c == ';';
            tab = tab || c == '\t';
            comma = comma || c == ',';
            point = point || c == '.';
        }
    }
    // "10,5;200" has a semicolon, a comma and no point, so its comma is decimal. In "10.5,200" and
    // "10,200" the comma separates.
    const bool decimalComma = (semicolon || tab) && comma && !point;

    Pattern p;
    std::vector<std::string_view> header;
    int columns = 0, firstDataLine = 0;
    bool esdColumn = false;
    std::vector<double> esds;
    for (const TextLine& l : lines) {
        const std::string_view t = trimText(l.text);
        if (t.empty() || isComment(t)) continue;
        const std::vector<std::string_view> fields = splitFields(t, decimalComma);
        std::vector<double> values;
        for (std::string_view f : fields) values.push_back(parseNumber(f, decimalComma));
        // A single field that is no number makes the whole line count as words.
        const bool numbers = std::none_of(values.begin(), values.end(), [](double v) { return std::isnan(v); });
        if (!numbers) {
            // Zero columns means that no line of numbers has been met yet; each further header row
            // replaces the one before.
            if (columns == 0) {  // a header row
                header = fields;
                continue;
            }
            throw PatternReadError(name + " line " + std::to_string(l.number) +
                                   ": the lines before hold numbers and this one does not (found " + quoted(t) +
                                   "); make it a comment with #");
        }
        // The first line of numbers fixes the column count. This check and the equal-count check
        // below guarantee that values[0], values[1] and, with an esd column, values[2] exist.
        if (columns == 0) {
            columns = static_cast<int>(values.size());
            firstDataLine = l.number;
            if (columns < 2)
                throw PatternReadError(name + " line " + std::to_string(l.number) +
                                       ": one number where a pattern has two columns, 2-theta and counts (found " +
                                       quoted(t) + ")");
            // Without a header name for the third column, it is taken as the esd.
            esdColumn = columns == 3 && (header.size() < 3 || namesAnEsd(header[2]));
            if (columns == 3 && !esdColumn)
                p.warnings.push_back("the third column ('" + std::string(header[2]) +
                                     "') is not an esd by its name and is not read");
            if (columns > 3)
                p.warnings.push_back("the lines hold " + std::to_string(columns) +
                                     " columns; the first two are read as 2-theta and counts");
        } else if (static_cast<int>(values.size()) != columns) {
            throw PatternReadError(name + " line " + std::to_string(l.number) + ": " + std::to_string(values.size()) +
                                   " numbers where line " + std::to_string(firstDataLine) + " has " +
                                   std::to_string(columns) + " (found " + quoted(t) + ")");
        }
        p.twoTheta.push_back(values[0]);
        p.counts.push_back(values[1]);
        if (esdColumn) {
            if (values[2] < 0.0)
                throw PatternReadError(name + " line " + std::to_string(l.number) + ": the esd " + quoted(fields[2]) +
                                       " is negative");
            // An esd of 12 is stored as the variance 144. Without an esd column the variance is
            // still empty when finishPattern() is called.
            p.variance.push_back(values[2] * values[2]);
        }
    }
    if (columns == 0)
        throw PatternReadError(name + ": text without a line of numbers, not a pattern; the formats known: " +
                               knownPatternFormats());
    // The esd decides first, so a comma-separated table with esds is also labelled xye.
    p.format = esdColumn ? "xye text (2-theta, counts, esd)" : (comma && !decimalComma ? "CSV text (2-theta, counts)"
                                                                                      : "xy text (2-theta, counts)");
    finishPattern(p, name);
    return p;
}

}  // namespace cohencell::pattern

// Reference patterns with their cell: JCPDS card files as high-pressure
// diffraction viewers write them, and the DIF files of the American
// Mineralogist Crystal Structure Database and RRUFF.
//
// JCPDS cards, by their documented layouts:
//   version 4, keyword lines "KEYWORD: value": VERSION: 4, COMMENT:, K0:,
//     K0P:, DK0DT:, DK0PDT:, SYMMETRY: (CUBIC, TETRAGONAL, HEXAGONAL,
//     RHOMBOHEDRAL, ORTHORHOMBIC, MONOCLINIC, TRICLINIC), A:, B:, C:,
//     ALPHA:, BETA:, GAMMA:, VOLUME:, ALPHAT:, DALPHADT:, and one
//     "DIHKL: d I h k l" per line (d in Angstrom, I relative);
//   versions 2 and 3, positional: the version, a comment, "symmetry-code K0
//     K0P", the cell (a for cubic; a c for hexagonal and tetragonal; a b c
//     for orthorhombic; a b c beta for monoclinic; all six for triclinic),
//     the thermal expansion coefficient alpha T (or a text line in its
//     place), then text lines and the rows "d I h k l";
//   version 1, positional: a comment, "symmetry-code a K0 K0P c/a", a
//     column header, then the rows "d I h k l".
// The positional symmetry codes: 1 cubic, 2 hexagonal, 3 tetragonal,
// 4 orthorhombic, 5 monoclinic, 6 triclinic. A card states no wavelength.
//
// DIF files: a title and the reference, "CELL PARAMETERS: a b c alpha beta
// gamma", "SPACE GROUP: symbol", "X-RAY WAVELENGTH: lambda", then the table
// "2-THETA INTENSITY D-SPACING H K L [Multiplicity]" up to a line of '='.
#include <cmath>
#include <string>

#include "peak_text.hpp"

namespace cohencell::assign {

namespace {

// 1 cubic, 2 hexagonal, 3 tetragonal, 4 orthorhombic, 5 monoclinic, 6 triclinic.
struct PositionalCode {
    std::int32_t code;        // in the card
    std::int32_t system;      // cohencell's
    int cellValues;           // on the cell line of versions 2 and 3
};

constexpr PositionalCode kPositionalCodes[] = {
    {1, 7, 1}, {2, 4, 2}, {3, 6, 2}, {4, 3, 3}, {5, 2, 4}, {6, 1, 6},
};

const PositionalCode* positionalCode(double code) {
    for (const PositionalCode& c : kPositionalCodes)
        if (code == c.code) return &c;
    return nullptr;
}

// The numbers of a line, or nothing when a field is not one.
std::optional<std::vector<double>> numbersOf(std::string_view text) {
    std::vector<double> values;
    for (const Field& f : splitFields(text, " \t,", true)) {
        const double v = parsePeakNumber(f.text, false);
        if (std::isnan(v)) return std::nullopt;
        values.push_back(v);
    }
    return values;
}

// "d I h k l" (or "d I" without an index) of a card's row.
Peak cardRow(const std::vector<double>& v, const std::string& source, const TextLine& line) {
    if (v.size() != 5 && v.size() != 2)
        failAt(source, line.number, "a card's line is d I h k l (5 numbers), found " + std::to_string(v.size()),
               trim(line.text));
    Peak p;
    p.position = v[0];
    p.intensity = v[1];
    if (v.size() == 5) {
        p.hkl = millerIndexOf(v[2], v[3], v[4]);
        if (!p.hkl) failAt(source, line.number, "h k l must be three integers", trim(line.text));
    }
    p.sourceLine = line.number;
    return p;
}

PeakList cardList(const char* format) {
    PeakList list;
    list.format = format;
    list.kind = PositionKind::DSpacing;
    list.stated.document = "card";
    return list;
}

// The cell of a positional symmetry code from its values.
CellDimensions positionalCell(const PositionalCode& code, const std::vector<double>& v) {
    CellDimensions c{v[0], v[0], v[0], 90.0, 90.0, 90.0};
    switch (code.system) {
    case 4: c.c = v[1]; c.gamma = 120.0; break;
    case 6: c.c = v[1]; break;
    case 3: c.b = v[1]; c.c = v[2]; break;
    case 2: c.b = v[1]; c.c = v[2]; c.beta = v[3]; break;
    case 1: c = {v[0], v[1], v[2], v[3], v[4], v[5]}; break;
    default: break;
    }
    return c;
}

void statePositional(PeakList& list, const PositionalCode& code, const CellDimensions& cell) {
    list.stated.cell = cell;
    list.stated.crystalSystem = crystalSystemFromCode(code.system);
    list.stated.systemFrom = "symmetry code " + std::to_string(code.code);
}

// Rows "d I h k l" from `from` on: text lines before the first row are
// passed over (the column header), blank lines anywhere.
void readCardRows(const std::vector<TextLine>& lines, std::size_t from, const std::string& source, PeakList& list) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (isBlank(lines[i].text)) continue;
        const std::optional<std::vector<double>> v = numbersOf(lines[i].text);
        if (!v) {
            if (list.peaks.empty()) continue;
            failAt(source, lines[i].number, "a card's line is d I h k l", trim(lines[i].text));
        }
        list.peaks.push_back(cardRow(*v, source, lines[i]));
    }
    if (list.peaks.empty()) throw PeakReadError(source + ": the card lists no line (d I h k l)");
}

// Versions 2 and 3: "3", comment, "code K0 K0P", cell, ...
std::optional<PeakList> readPositionalCard(const std::vector<TextLine>& lines, std::size_t first, const std::string& source) {
    const std::string_view version = trim(lines[first].text);
    if ((version != "2" && version != "3") || first + 3 >= lines.size()) return std::nullopt;
    const std::optional<std::vector<double>> head = numbersOf(lines[first + 2].text);
    const std::optional<std::vector<double>> cellValues = numbersOf(lines[first + 3].text);
    if (!head || head->size() != 3 || !cellValues) return std::nullopt;
    const PositionalCode* code = positionalCode((*head)[0]);
    if (code == nullptr || static_cast<int>(cellValues->size()) != code->cellValues) return std::nullopt;
    PeakList list = cardList(version == "3" ? "JCPDS card, version 3" : "JCPDS card, version 2");
    statePositional(list, *code, positionalCell(*code, *cellValues));
    // A line of one number after the cell is the thermal expansion
    // coefficient (alpha T) of the layout; a text line in its place is
    // passed over as the column header is.
    std::size_t rows = first + 4;
    if (rows < lines.size()) {
        const std::optional<std::vector<double>> expansion = numbersOf(lines[rows].text);
        if (expansion && expansion->size() == 1) ++rows;
    }
    readCardRows(lines, rows, source, list);
    return list;
}

// Version 1: comment, "code a K0 K0P c/a", header, rows.
std::optional<PeakList> readVersion1Card(const std::vector<TextLine>& lines, std::size_t first, const std::string& source) {
    if (first + 3 >= lines.size() || numbersOf(lines[first].text)) return std::nullopt;
    const std::optional<std::vector<double>> head = numbersOf(lines[first + 1].text);
    if (!head || head->size() != 5 || numbersOf(lines[first + 2].text)) return std::nullopt;
    const PositionalCode* code = positionalCode((*head)[0]);
    if (code == nullptr || code->cellValues > 2) return std::nullopt;  // a and c/a describe no other system
    const std::optional<std::vector<double>> row = numbersOf(lines[first + 3].text);
    if (!row || row->size() != 5 || !millerIndexOf((*row)[2], (*row)[3], (*row)[4])) return std::nullopt;
    PeakList list = cardList("JCPDS card, version 1");
    const double a = (*head)[1], cOverA = (*head)[4];
    statePositional(list, *code, positionalCell(*code, {a, a * cOverA}));
    readCardRows(lines, first + 3, source, list);
    return list;
}

struct SymmetryWord { const char* word; std::int32_t system; };  // 0: trigonal, by the keys given

constexpr SymmetryWord kSymmetryWords[] = {
    {"CUBIC", 7},      {"TETRAGONAL", 6}, {"HEXAGONAL", 4}, {"ORTHORHOMBIC", 3},
    {"MONOCLINIC", 2}, {"TRICLINIC", 1},  {"RHOMBOHEDRAL", 0}, {"TRIGONAL", 0},
};

// The keys of the cell that each system needs on a card, in the order A B
// C ALPHA BETA GAMMA.
struct CellKeys { std::int32_t system; bool needed[6]; const char* names; };

constexpr CellKeys kCellKeys[] = {
    {7, {true, false, false, false, false, false}, "A"},
    {6, {true, false, true, false, false, false}, "A and C"},
    {4, {true, false, true, false, false, false}, "A and C"},
    {5, {true, false, false, true, false, false}, "A and ALPHA"},
    {3, {true, true, true, false, false, false}, "A, B and C"},
    {2, {true, true, true, false, true, false}, "A, B, C and BETA"},
    {1, {true, true, true, true, true, true}, "A, B, C, ALPHA, BETA and GAMMA"},
};

// Version 4: "KEYWORD: value" lines.
PeakList readKeywordCard(const std::vector<TextLine>& lines, const std::string& source) {
    PeakList list = cardList("JCPDS card, version 4");
    double a = kNoValue, b = kNoValue, c = kNoValue, alpha = kNoValue, beta = kNoValue, gamma = kNoValue;
    std::string symmetry;
    int symmetryLine = 0;
    std::vector<int> stray;
    for (const TextLine& line : lines) {
        const std::string_view t = trimBlanks(line.text);
        if (t.empty()) continue;
        const std::size_t colon = t.find(':');
        std::string key(colon == std::string_view::npos ? std::string_view{} : trimBlanks(t.substr(0, colon)));
        for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const std::string_view value = colon == std::string_view::npos ? std::string_view{} : trimBlanks(t.substr(colon + 1));
        if (key.empty() || key.find_first_of(" \t") != std::string::npos) {
            stray.push_back(line.number);
            continue;
        }
        const auto number = [&]() {
            const double v = parsePeakNumber(value, false);
            if (std::isnan(v)) failAt(source, line.number, key + ": needs a number", t);
            return v;
        };
        if (key == "VERSION") {
            const double v = parsePeakNumber(value, false);
            if (v != 4) list.warnings.push_back("line " + std::to_string(line.number) + ": VERSION: " + std::string(value) +
                                                " read by the keywords of version 4");
        } else if (key == "DIHKL") {
            const std::optional<std::vector<double>> v = numbersOf(value);
            if (!v) failAt(source, line.number, "DIHKL: needs d I h k l", t);
            list.peaks.push_back(cardRow(*v, source, line));
        } else if (key == "SYMMETRY") {
            symmetry = std::string(value);
            symmetryLine = line.number;
        } else if (key == "A") a = number();
        else if (key == "B") b = number();
        else if (key == "C") c = number();
        else if (key == "ALPHA") alpha = number();
        else if (key == "BETA") beta = number();
        else if (key == "GAMMA") gamma = number();
        // COMMENT, K0, K0P, VOLUME, ALPHAT and the other equation-of-state
        // keys describe the material, not its lines.
    }
    if (!stray.empty())
        list.warnings.push_back(std::to_string(stray.size()) + " line" + (stray.size() > 1 ? "s" : "") +
                                " of no 'KEYWORD: value' form passed over (first: line " + std::to_string(stray.front()) + ")");
    if (list.peaks.empty()) throw PeakReadError(source + ": the card lists no DIHKL: line");

    std::int32_t system = 0;
    for (const SymmetryWord& w : kSymmetryWords) {
        std::string upper = symmetry;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (upper == w.word) system = w.system != 0 ? w.system : (std::isnan(c) && !std::isnan(alpha) ? 5 : 4);
    }
    const auto given = [](double v) { return !std::isnan(v); };
    if (system == 0) {
        if (!symmetry.empty())
            list.warnings.push_back("line " + std::to_string(symmetryLine) + ": SYMMETRY: " + symmetry +
                                    " is no crystal system; the system comes from the cell when it gives all six values");
        if (given(a) && given(b) && given(c) && given(alpha) && given(beta) && given(gamma))
            list.stated.cell = CellDimensions{a, b, c, alpha, beta, gamma};
        return list;
    }
    list.stated.crystalSystem = crystalSystemFromCode(system);
    list.stated.systemFrom = "SYMMETRY: " + symmetry;
    const double values[6] = {a, b, c, alpha, beta, gamma};
    for (const CellKeys& k : kCellKeys) {
        if (k.system != system) continue;
        for (int i = 0; i < 6; ++i)
            if (k.needed[i] && !given(values[i])) {
                list.warnings.push_back("line " + std::to_string(symmetryLine) + ": SYMMETRY: " + symmetry + " needs " + k.names +
                                        ", which the card does not all give; no cell taken from it");
                return list;
            }
    }
    CellDimensions cell{a, a, a, 90.0, 90.0, 90.0};
    switch (system) {
    case 6: cell.c = c; break;
    case 4: cell.c = c; cell.gamma = 120.0; break;
    case 5: cell.alpha = cell.beta = cell.gamma = alpha; break;
    case 3: cell.b = b; cell.c = c; break;
    case 2: cell.b = b; cell.c = c; cell.beta = beta; break;
    case 1: cell = {a, b, c, alpha, beta, gamma}; break;
    default: break;
    }
    list.stated.cell = cell;
    return list;
}

}  // namespace

std::optional<PeakList> readCard(const std::vector<TextLine>& lines, const std::string& source) {
    std::size_t first = 0;
    while (first < lines.size() && isBlank(lines[first].text)) ++first;
    if (first >= lines.size()) return std::nullopt;
    if (startsWithNoCase(trimBlanks(lines[first].text), "version:")) return readKeywordCard(lines, source);
    if (std::optional<PeakList> card = readPositionalCard(lines, first, source)) return card;
    return readVersion1Card(lines, first, source);
}

std::optional<PeakList> readDif(const std::vector<TextLine>& lines, const std::string& source, const PeakReadOptions& options) {
    std::size_t header = lines.size();
    for (std::size_t i = 0; i < lines.size() && header == lines.size(); ++i) {
        const std::string_view t = lines[i].text;
        if (containsNoCase(t, "2-theta") && containsNoCase(t, "intensity") && containsNoCase(t, "d-spacing") &&
            t.find_first_of(",;\t") == std::string_view::npos)
            header = i;
    }
    bool cellLine = false;
    for (std::size_t i = 0; i < header && i < lines.size(); ++i) cellLine = cellLine || containsNoCase(lines[i].text, "cell parameters:");
    if (header == lines.size() || !cellLine) return std::nullopt;

    PeakList list;
    list.format = "DIF file";
    list.stated.document = "DIF";
    for (std::size_t i = 0; i < header; ++i) {
        const std::string_view t = trimBlanks(lines[i].text);
        const std::size_t colon = t.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view value = trimBlanks(t.substr(colon + 1));
        if (startsWithNoCase(t, "cell parameters:")) {
            const std::optional<std::vector<double>> v = numbersOf(value);
            if (!v || v->size() != 6)
                failAt(source, lines[i].number, "CELL PARAMETERS: needs a b c alpha beta gamma", t);
            list.stated.cell = CellDimensions{(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]};
        } else if (startsWithNoCase(t, "space group:")) {
            list.stated.spaceGroup = std::string(value);
        } else if (startsWithNoCase(t, "x-ray wavelength:")) {
            list.stated.wavelength = parsePeakNumber(value, false);
            if (std::isnan(list.stated.wavelength)) failAt(source, lines[i].number, "X-RAY WAVELENGTH: needs a number", t);
        }
    }
    std::vector<std::string_view> names;
    for (const Field& f : splitFields(lines[header].text, " \t", true)) names.push_back(f.text);
    const std::optional<ColumnRoles> roles = rolesOfNames(names, options.dSpacings);
    if (!roles) failAt(source, lines[header].number, "the DIF table names no position", trim(lines[header].text));
    list.kind = roles->kind;
    for (std::size_t i = header + 1; i < lines.size(); ++i) {
        const std::string_view t = trimBlanks(lines[i].text);
        if (t.empty()) continue;
        if (t.front() == '=') break;  // the end of the table
        list.peaks.push_back(peakOfRow(splitFields(t, " \t", true), *roles, false, source, lines[i]));
    }
    if (list.peaks.empty()) throw PeakReadError(where(source, lines[header].number) + ": the DIF table has no rows");
    return list;
}

}  // namespace cohencell::assign

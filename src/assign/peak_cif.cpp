// pdCIF read with gemmi's CIF parser: peak loops (_pd_peak_2theta_centroid,
// DDLm _pd_peak.2theta_centroid) and, in a file without one, reflection
// lists (_refln_index_h/k/l with _refln_d_spacing, DDLm _refln.index_h and
// _refln.d_spacing, the phase of each line in _pd_refln_phase_id). The
// first data block holding peaks or reflections is used. The wavelength
// (_diffrn_radiation_wavelength), the cell (_cell_length_a ...), the crystal
// system and the space group are taken from the block of the lines, from the
// block of the phase its phase table points to, or from the one block that
// states a cell.
#include <gemmi/cif.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "peak_text.hpp"

namespace cohencell::assign {

namespace {

namespace cif = gemmi::cif;

// One quantity under its two dictionary spellings. findColumn tries ddl1 first, then ddlm, and
// only then the next pair of the array, so the order of the arrays below decides which column wins
// when a block carries several.
struct TagChoice {
    const char* ddl1;
    const char* ddlm;
};

// In order of preference within each quantity.
constexpr TagChoice kTwoThetaTags[] = {
    {"_pd_peak_2theta_centroid", "_pd_peak.2theta_centroid"},
    {"_pd_peak_2theta_maximum", "_pd_peak.2theta_maximum"},
};
constexpr TagChoice kDTags[] = {{"_pd_peak_d_spacing", "_pd_peak.d_spacing"}};
constexpr TagChoice kIntensityTags[] = {
    {"_pd_peak_pk_height", "_pd_peak.pk_height"},
    {"_pd_peak_intensity", "_pd_peak.intensity"},
};
// No fallback is tried for the width: a block without either name leaves the width of its peaks at
// the value valueAt gives for a missing column.
constexpr TagChoice kWidthTags[] = {{"_pd_peak_width_2theta", "_pd_peak.width_2theta"}};

constexpr TagChoice kReflnDTags[] = {{"_refln_d_spacing", "_refln.d_spacing"}};
// Read only when a block has no d-spacing column; readReflections converts it to d.
constexpr TagChoice kReflnSinThetaTags[] = {{"_refln_sint/lambda", "_refln.sin_theta_over_lambda"}};
constexpr TagChoice kReflnH[] = {{"_refln_index_h", "_refln.index_h"}};
constexpr TagChoice kReflnK[] = {{"_refln_index_k", "_refln.index_k"}};
constexpr TagChoice kReflnL[] = {{"_refln_index_l", "_refln.index_l"}};
constexpr TagChoice kReflnPhase[] = {{"_pd_refln_phase_id", "_pd_refln.phase_id"}};
constexpr TagChoice kReflnIntensity[] = {
    {"_refln_intensity_meas", "_refln.intensity_meas"},
    {"_refln_F_squared_meas", "_refln.F_squared_meas"},
};

constexpr TagChoice kWavelengthTags[] = {
    {"_diffrn_radiation_wavelength", "_diffrn_radiation_wavelength.value"},
    {"_pd_proc_wavelength", "_pd_proc.wavelength"},
};
// The order a, b, c, alpha, beta, gamma is relied on by cellOf, which fills CellDimensions by
// position.
constexpr TagChoice kCellTags[] = {
    {"_cell_length_a", "_cell.length_a"}, {"_cell_length_b", "_cell.length_b"}, {"_cell_length_c", "_cell.length_c"},
    {"_cell_angle_alpha", "_cell.angle_alpha"}, {"_cell_angle_beta", "_cell.angle_beta"},
    {"_cell_angle_gamma", "_cell.angle_gamma"},
};
// Both pairs share one DDLm name because DDL1 has an older and a newer spelling for the same item;
// the repeated lookup changes nothing. The space group arrays below do the same.
constexpr TagChoice kSystemTags[] = {
    {"_symmetry_cell_setting", "_space_group.crystal_system"},
    {"_space_group_crystal_system", "_space_group.crystal_system"},
};
constexpr TagChoice kSpaceGroupTags[] = {
    {"_symmetry_space_group_name_H-M", "_space_group.name_H-M_alt"},
    {"_space_group_name_H-M_alt", "_space_group.name_H-M_alt"},
};
constexpr TagChoice kSpaceGroupNumberTags[] = {
    {"_symmetry_Int_Tables_number", "_space_group.IT_number"},
    {"_space_group_IT_number", "_space_group.IT_number"},
};

// A column is a view into its block, not a copy, so a Found must not outlive the Document or a
// change to its blocks. When ok is false the column is empty and must not be indexed; valueAt and
// textAt check this for their callers.
struct Found {
    cif::Column column;
    bool ddlm = false;
    bool ok = false;
};

// Picks the first tag that is present, whatever its values: a column full of '?' still wins over a
// later choice. gemmi returns a plain tag-value pair as a column of one row, so the same lookup
// serves loops and single items such as the cell lengths.
template <std::size_t N>
Found findColumn(cif::Block& block, const TagChoice (&tags)[N]) {
    for (const TagChoice& t : tags) {
        cif::Column c = block.find_values(t.ddl1);
        if (c) return {c, false, true};
        c = block.find_values(t.ddlm);
        if (c) return {c, true, true};
    }
    return {};
}

// Must see the raw text, before cif::as_string strips quotes: a bare ? is a null in CIF, while a
// quoted one is an ordinary string.
bool isNull(const std::string& v) { return v == "?" || v == "."; }

// CIF's unknown (?) and inapplicable (.) values read as no value.
ValueWithEsd valueAt(Found& f, int row) {
    // The row test matters because intensity, width and index columns are read with the row number
    // of the position column and may be shorter, or a single value. Callers recognise a missing
    // value by std::isnan.
    if (!f.ok || row >= f.column.length()) return {};
    const std::string& v = f.column[row];
    if (isNull(v)) return {};
    return parsePeakValue(cif::as_string(v), false);
}

// Unquoted and trimmed text. A missing column, a row past the end and a null all give the empty
// string, so callers treat empty as "not stated".
std::string textAt(Found& f, int row) {
    if (!f.ok || row >= f.column.length() || isNull(f.column[row])) return {};
    return std::string(trimBlanks(cif::as_string(f.column[row])));
}

// Looks at row 0 only; further rows of a looped item are ignored.
template <std::size_t N>
std::string firstText(cif::Block& block, const TagChoice (&tags)[N]) {
    Found f = findColumn(block, tags);
    return textAt(f, 0);
}

// The cell a block states, when it states all six values.
std::optional<CellDimensions> cellOf(cif::Block& block) {
    double v[6];
    for (int i = 0; i < 6; ++i) {
        // The braces make a one-element array, so each pass looks up a single parameter and cannot
        // fall through to the next one of kCellTags.
        Found f = findColumn(block, {kCellTags[i]});
        v[i] = valueAt(f, 0).value;
        // One missing or unreadable value rejects the whole cell, even where symmetry would fix
        // it: a cubic block giving a but no angles counts as having no cell.
        if (std::isnan(v[i])) return std::nullopt;
    }
    return CellDimensions{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// Ids are compared exactly, case included, after trimming. Blocks without an id are skipped, so an
// empty id matches none of them, and of two blocks with the same id the first is returned.
cif::Block* blockWithId(cif::Document& doc, const std::string& id) {
    for (cif::Block& b : doc.blocks) {
        const std::string own = firstText(b, {TagChoice{"_pd_block_id", "_pd_block.id"}});
        if (!own.empty() && own == id) return &b;
    }
    return nullptr;
}

// The block that states the cell of the lines of `lines` (of phase `phase`
// when the lines give one): the block of that phase as the phase table of
// `lines` names it, `lines` itself, or the one block of the file with a cell.
cif::Block* cellBlock(cif::Document& doc, cif::Block& lines, const std::string& phase, std::vector<std::string>& notes) {
    // Ids and block ids are paired by row. A row whose block is not found, or has no complete
    // cell, does not end the search: later rows and then the steps below still get their turn.
    // Peak loops pass an empty phase and skip this step.
    if (!phase.empty()) {
        Found ids = findColumn(lines, {TagChoice{"_pd_phase_id", "_pd_phase.id"}});
        Found blocks = findColumn(lines, {TagChoice{"_pd_phase_block_id", "_pd_phase.block_id"}});
        for (int row = 0; ids.ok && blocks.ok && row < ids.column.length(); ++row)
            if (textAt(ids, row) == phase)
                if (cif::Block* b = blockWithId(doc, textAt(blocks, row)); b != nullptr && cellOf(*b)) return b;
    }
    if (cellOf(lines)) return &lines;
    std::vector<cif::Block*> withCell;
    for (cif::Block& b : doc.blocks)
        if (cellOf(b)) withCell.push_back(&b);
    // A lone cell is taken as belonging to the lines. With two or more the choice would be a
    // guess, so a note is left instead; with none the result is a silent null.
    if (withCell.size() == 1) return withCell.front();
    if (withCell.size() > 1)
        notes.push_back(std::to_string(withCell.size()) + " data blocks state a cell and none is tied to the lines; "
                        "no cell taken from the file");
    return nullptr;
}

// What the file states of the phase and the measurement of `lines`.
void readStated(cif::Document& doc, cif::Block& lines, const std::string& phase, PeakList& list) {
    StatedCrystal& s = list.stated;
    s.document = "CIF";
    // The wavelength of the lines' block, else the first block stating one.
    std::vector<cif::Block*> order{&lines};
    // The lines' own block is already at the front; the others follow in file order, and comparing
    // addresses keeps it from being listed twice.
    for (cif::Block& b : doc.blocks)
        if (&b != &lines) order.push_back(&b);
    for (cif::Block* b : order) {
        Found w = findColumn(*b, kWavelengthTags);
        const double value = valueAt(w, 0).value;
        // A block whose first wavelength is missing or '?' does not stop the search, so the next
        // block in the order can still supply one.
        if (std::isnan(value)) continue;
        s.wavelength = value;
        // The column exists here, since a value was just read from it. The count covers this block
        // only; wavelengths in later blocks are not looked at.
        if (w.column.length() > 1)
            list.warnings.push_back("data block " + b->name + " lists " + std::to_string(w.column.length()) +
                                    " wavelengths; the first, " + formatNumber(value) + " A, is used");
        break;
    }
    cif::Block* cell = cellBlock(doc, lines, phase, list.notes);
    // The wavelength set above is kept. Crystal system and space group stay unset, because they
    // are read only from the block that supplies the cell, which keeps the three consistent with
    // each other.
    if (cell == nullptr) return;
    s.cell = cellOf(*cell);
    const std::string setting = firstText(*cell, kSystemTags);
    // An unrecognised setting leaves both the system and its origin unset; they are set together
    // so that the origin always tells where the system came from.
    if (const std::optional<CrystalSystem> code = crystalSystemOfWord(setting, s.cell)) {
        s.crystalSystem = code;
        s.systemFrom = std::string("'").append(setting).append("'");
    }
    s.spaceGroup = firstText(*cell, kSpaceGroupTags);
    const double number = parsePeakNumber(firstText(*cell, kSpaceGroupNumberTags), false);
    // NaN fails each comparison, so text that is no number leaves the field unset. The space group
    // types run from 1 to 230; 225 is accepted, 225.5 and 231 are not.
    if (number >= 1 && number <= 230 && number == std::round(number)) s.spaceGroupNumber = static_cast<int>(number);
}

// Returns false, with the list untouched, only when no block has a position column; readCif then
// tries reflections. Once such a block is found, it either fills the list or throws, so a column
// of nothing but nulls ends in the error and not in the reflection list.
bool readPeakLoop(cif::Document& doc, const std::string& source, const PeakReadOptions& options, PeakList& list) {
    cif::Block* used = nullptr;
    for (cif::Block& block : doc.blocks) {
        Found twoTheta = findColumn(block, kTwoThetaTags);
        Found d = findColumn(block, kDTags);
        if (!twoTheta.ok && !d.ok) continue;
        if (used != nullptr) {
            list.warnings.push_back("peaks of data block " + block.name + " passed over (the first block with peaks is used)");
            continue;
        }
        used = &block;
        // With both columns present 2-theta wins unless the options ask for d-spacings; asking for
        // them has no effect when only 2-theta is there.
        const bool useD = d.ok && (!twoTheta.ok || options.dSpacings);
        Found position = useD ? d : twoTheta;
        Found intensity = findColumn(block, kIntensityTags);
        Found width = findColumn(block, kWidthTags);
        list.kind = useD ? PositionKind::DSpacing : PositionKind::TwoTheta;
        list.format = position.ddlm ? "pdCIF (DDLm names)" : "pdCIF (DDL1 names)";
        for (int row = 0; row < position.column.length(); ++row) {
            Peak p;
            const ValueWithEsd v = valueAt(position, row);
            if (std::isnan(v.value)) {
                const std::string& text = position.column[row];
                // A null position only costs its row and a warning, whereas any other unreadable
                // text stops the read.
                if (!isNull(text))
                    throw PeakReadError(source + ": data block " + block.name + ", peak " + std::to_string(row + 1) +
                                        ": the position is not a number (found '" + text + "')");
                list.warnings.push_back("peak " + std::to_string(row + 1) + " has no position; passed over");
                continue;
            }
            p.position = v.value;
            p.positionEsd = v.esd;
            p.intensity = valueAt(intensity, row).value;
            p.width = valueAt(width, row).value;
            // Counts the rows of the loop, passed-over ones included: if row 1 has no position,
            // the first peak stored has sourceRow 2.
            p.sourceRow = row + 1;
            list.peaks.push_back(p);
        }
    }
    if (used == nullptr) return false;
    if (list.peaks.empty()) throw PeakReadError(source + ": no data block holds a _pd_peak loop with positions");
    readStated(doc, *used, "", list);
    return true;
}

// The phase to read: the one asked for, else the lowest id (numerically
// when every id is a number).
std::string phaseToRead(const std::vector<std::string>& ids, const std::string& asked, const std::string& source,
                        const std::string& blockName) {
    // The ids must be distinct and non-empty in number, as readReflections ensures: min_element on
    // an empty vector would give an iterator that cannot be dereferenced.
    std::string all;
    for (const std::string& id : ids) all += (all.empty() ? "" : ", ") + id;
    if (!asked.empty()) {
        // Matched as text, so asking for "1" does not find a phase written "01".
        if (std::find(ids.begin(), ids.end(), asked) == ids.end())
            throw PeakReadError(source + ": data block " + blockName + " lists no line of phase " + asked +
                                " (its phases: " + all + ")");
        return asked;
    }
    // Numeric order is used only if every id parses, because a NaN would make the comparison
    // inconsistent. For the ids "10" and "2" it picks "2", where text order would pick "10".
    const bool numeric = std::all_of(ids.begin(), ids.end(), [](const std::string& id) { return !std::isnan(parsePeakNumber(id, false)); });
    return *std::min_element(ids.begin(), ids.end(), [&](const std::string& x, const std::string& y) {
        return numeric ? parsePeakNumber(x, false) < parsePeakNumber(y, false) : x < y;
    });
}

bool readReflections(cif::Document& doc, const std::string& source, const PeakReadOptions& options, PeakList& list) {
    cif::Block* used = nullptr;
    std::string phase;
    for (cif::Block& block : doc.blocks) {
        Found d = findColumn(block, kReflnDTags);
        Found sinTheta = findColumn(block, kReflnSinThetaTags);
        Found h = findColumn(block, kReflnH), k = findColumn(block, kReflnK), l = findColumn(block, kReflnL);
        // A usable list needs all three indices and at least one of the two position columns; a
        // block lacking any of these is skipped without a warning.
        if ((!d.ok && !sinTheta.ok) || !h.ok || !k.ok || !l.ok) continue;
        if (used != nullptr) {
            list.warnings.push_back("reflections of data block " + block.name +
                                    " passed over (the first block with a reflection list is used)");
            continue;
        }
        used = &block;
        Found phases = findColumn(block, kReflnPhase);
        Found intensity = findColumn(block, kReflnIntensity);
        list.kind = PositionKind::DSpacing;
        list.format = h.ddlm ? "pdCIF reflection list (DDLm names)" : "pdCIF reflection list (DDL1 names)";
        std::vector<std::string> ids;
        // Gathers each id once, in order of appearance, leaving out nulls. If nothing is gathered,
        // phase stays empty and every row is read.
        for (int row = 0; phases.ok && row < phases.column.length(); ++row)
            if (const std::string id = textAt(phases, row); !id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        if (!ids.empty()) {
            phase = phaseToRead(ids, options.phase, source, block.name);
            if (ids.size() > 1)
                list.warnings.push_back("the reflection list of data block " + block.name + " holds the lines of " +
                                        std::to_string(ids.size()) + " phases; those of phase " + phase +
                                        " are read (--phase picks another)");
        } else if (!options.phase.empty()) {
            // Picking a phase needs ids to pick from; reading all rows here would silently ignore
            // the request.
            throw PeakReadError(source + ": data block " + block.name + " gives no phase of its reflections; --phase " +
                                options.phase + " has nothing to pick");
        }
        const int rows = d.ok ? d.column.length() : sinTheta.column.length();
        for (int row = 0; row < rows; ++row) {
            // Rows of other phases are dropped before their values are checked, so a bad index
            // there does no harm. Once the list has ids, a row without one is dropped too.
            if (!ids.empty() && textAt(phases, row) != phase) continue;
            const std::string label = "data block " + block.name + ", reflection " + std::to_string(row + 1);
            // The choice of column holds for the whole list: where a d-spacing column exists, a
            // null in it is not filled from sin(theta)/lambda.
            ValueWithEsd v = d.ok ? valueAt(d, row) : ValueWithEsd{};
            if (!d.ok) {
                // sin(theta)/lambda = 1 / (2 d)
                const ValueWithEsd s = valueAt(sinTheta, row);
                // With s = sin(theta)/lambda, d = 1/(2s) and the esd scales by |dd/ds| = 1/(2s^2).
                // For s = 0.25 with esd 0.001, d is 2 and its esd 0.008. A missing s is NaN and
                // carries through to the test below.
                v = {1.0 / (2.0 * s.value), std::isnan(s.esd) ? kNoValue : s.esd / (2.0 * s.value * s.value)};
            }
            if (std::isnan(v.value)) {
                list.warnings.push_back(label + " has no d-spacing; passed over");
                continue;
            }
            Peak p;
            p.position = v.value;
            p.positionEsd = v.esd;
            p.intensity = valueAt(intensity, row).value;
            p.sourceRow = row + 1;
            p.hkl = millerIndexOf(valueAt(h, row).value, valueAt(k, row).value, valueAt(l, row).value);
            // Unlike a missing d-spacing, which only skips the row, a bad index on a row that has
            // one stops the read.
            if (!p.hkl)
                throw PeakReadError(source + ": " + label + ": h k l must be three integers (found '" + textAt(h, row) +
                                    " " + textAt(k, row) + " " + textAt(l, row) + "')");
            list.peaks.push_back(p);
        }
    }
    if (used == nullptr) return false;
    if (list.peaks.empty()) throw PeakReadError(source + ": data block " + used->name + " lists no reflection with a d-spacing");
    // The phase, empty if the list has no ids, lets cellBlock follow the phase table to the block
    // with the matching cell.
    readStated(doc, *used, phase, list);
    return true;
}

}  // namespace

// The document lives only for this call, and what goes into the list is copied out of it. Parser
// errors are turned into PeakReadError, so callers see the same type as for the errors thrown by
// the readers above.
PeakList readCif(std::string_view bytes, const std::string& source, const PeakReadOptions& options) {
    cif::Document doc;
    try {
        doc = cif::read_memory(bytes.data(), bytes.size(), source.c_str());
    } catch (const std::exception& e) {
        throw PeakReadError(source + ": not readable as CIF: " + e.what());
    }
    PeakList list;
    // Peak loops come first, so a file holding both gives its peaks and its reflections are not
    // read.
    if (readPeakLoop(doc, source, options, list)) return list;
    if (readReflections(doc, source, options, list)) return list;
    throw PeakReadError(source + ": no data block holds a _pd_peak loop with positions or a reflection list "
                        "(_refln_index_h/k/l with _refln_d_spacing)");
}

}  // namespace cohencell::assign

// pdCIF peak loops read with gemmi's CIF parser: the DDL1 names of the
// powder dictionary (_pd_peak_2theta_centroid) and their DDLm forms
// (_pd_peak.2theta_centroid). The first data block holding peaks is used.
#include <gemmi/cif.hpp>

#include <cmath>
#include <string>

#include "peaks.hpp"

namespace cohencell::assign {

namespace {

// The two spellings of one quantity.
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
constexpr TagChoice kWidthTags[] = {{"_pd_peak_width_2theta", "_pd_peak.width_2theta"}};

// The column points into the parsed document, so a Found must not outlive it. Without ok there is
// no column to read.
struct Found {
    gemmi::cif::Column column;
    bool ddlm = false;
    bool ok = false;
};

template <std::size_t N>
Found findColumn(gemmi::cif::Block& block, const TagChoice (&tags)[N]) {
    // The first tag present decides for the whole block, DDL1 before DDLm: a centroid column is
    // used even if some of its values are unknown and a maximum column has them.
    for (const TagChoice& t : tags) {
        gemmi::cif::Column c = block.find_values(t.ddl1);
        if (c) return {c, false, true};
        c = block.find_values(t.ddlm);
        if (c) return {c, true, true};
    }
    return {};
}

// CIF's unknown (?) and inapplicable (.) values read as no value.
double valueAt(Found& f, int row) {
    // Rows of different columns are paired by number, so a column shorter than that of the
    // positions has no value for the last peaks.
    if (!f.ok || row >= f.column.length()) return kNoValue;
    const std::string& v = f.column[row];
    if (v == "?" || v == ".") return kNoValue;
    // as_string takes off the CIF quotes and parsePeakNumber the standard uncertainty: 28.443(2)
    // gives 28.443.
    return parsePeakNumber(gemmi::cif::as_string(v), false);
}

}  // namespace

PeakList readCifPeaks(std::string_view bytes, const std::string& source, bool dSpacings) {
    gemmi::cif::Document doc;
    try {
        doc = gemmi::cif::read_memory(bytes.data(), bytes.size(), source.c_str());
    } catch (const std::exception& e) {
        // A parser error is passed on as PeakReadError, the type also thrown for a CIF without
        // peaks.
        throw PeakReadError(source + ": not readable as CIF: " + e.what());
    }
    PeakList list;
    for (gemmi::cif::Block& block : doc.blocks) {
        Found twoTheta = findColumn(block, kTwoThetaTags);
        Found d = findColumn(block, kDTags);
        if (!twoTheta.ok && !d.ok) continue;
        // A block counts as used once it has given a peak. One whose positions are all unknown
        // leaves the list empty, and the next block is tried.
        if (!list.peaks.empty()) {
            list.warnings.push_back("peaks of data block " + block.name + " passed over (the first block with peaks is used)");
            continue;
        }
        // With both columns present 2-theta is taken unless d-spacings are asked for. The choice
        // holds for the block; a gap in one column is not filled from the other.
        const bool useD = d.ok && (!twoTheta.ok || dSpacings);
        Found position = useD ? d : twoTheta;
        Found intensity = findColumn(block, kIntensityTags);
        Found width = findColumn(block, kWidthTags);
        list.kind = useD ? PositionKind::DSpacing : PositionKind::TwoTheta;
        list.format = position.ddlm ? "pdCIF (DDLm names)" : "pdCIF (DDL1 names)";
        for (int row = 0; row < position.column.length(); ++row) {
            Peak p;
            p.position = valueAt(position, row);
            // NaN may mean an unknown value or unreadable text. The raw text tells them apart: the
            // first is passed over with a warning, the second ends the reading.
            if (std::isnan(p.position)) {
                const std::string& text = position.column[row];
                if (text != "?" && text != ".")
                    throw PeakReadError(source + ": data block " + block.name + ", peak " + std::to_string(row + 1) +
                                        ": the position is not a number (found '" + text + "')");
                list.warnings.push_back("peak " + std::to_string(row + 1) + " has no position; passed over");
                continue;
            }
            p.intensity = valueAt(intensity, row);
            p.width = valueAt(width, row);
            list.peaks.push_back(p);
        }
    }
    if (list.peaks.empty())
        throw PeakReadError(source + ": no data block holds a _pd_peak loop with positions");
    return list;
}

}  // namespace cohencell::assign

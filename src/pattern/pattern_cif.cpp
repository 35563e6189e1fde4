// A pdCIF's powder profile, read with gemmi's CIF parser. The data names are
// those of the powder dictionary (pdCIF) in its DDL1 form (_pd_meas_counts_total)
// and its DDLm form (_pd_meas.counts_total):
//   positions  _pd_meas_2theta_scan, _pd_meas_angle_2theta, _pd_proc_2theta_corrected,
//              or _pd_meas_2theta_range_min/_max/_inc (_pd_proc_2theta_range_* too)
//              for equal steps;
//   intensity  _pd_meas_counts_total (counts: their own variance),
//              _pd_meas_intensity_total, _pd_proc_intensity_total,
//              _pd_proc_intensity_net (with an esd in parentheses or an _su
//              column, else taken as counts);
//   radiation  _diffrn_radiation_wavelength (with _wt: a Kalpha1/Kalpha2
//              pair and its ratio), _diffrn_radiation_type, _diffrn_source_target.
// The first data block holding a profile is read.
#include <gemmi/cif.hpp>

#include <cctype>
#include <cmath>
#include <string>

#include "cohencell/kalpha.hpp"
#include "readers.hpp"

namespace cohencell::pattern {

namespace {

struct TagChoice {
    const char* ddl1;
    const char* ddlm;
};

constexpr TagChoice kPositionTags[] = {
    {"_pd_meas_2theta_scan", "_pd_meas.2theta_scan"},
    {"_pd_meas_angle_2theta", "_pd_meas.angle_2theta"},
    {"_pd_proc_2theta_corrected", "_pd_proc.2theta_corrected"},
};
struct RangeTags {
    TagChoice min, max, inc;
};
constexpr RangeTags kRangeTags[] = {
    {{"_pd_meas_2theta_range_min", "_pd_meas.2theta_range_min"},
     {"_pd_meas_2theta_range_max", "_pd_meas.2theta_range_max"},
     {"_pd_meas_2theta_range_inc", "_pd_meas.2theta_range_inc"}},
    {{"_pd_proc_2theta_range_min", "_pd_proc.2theta_range_min"},
     {"_pd_proc_2theta_range_max", "_pd_proc.2theta_range_max"},
     {"_pd_proc_2theta_range_inc", "_pd_proc.2theta_range_inc"}},
};
struct IntensityTag {
    TagChoice tag;
    TagChoice su;
    bool counts;  // counting data: the variance is the count
};
constexpr IntensityTag kIntensityTags[] = {
    {{"_pd_meas_counts_total", "_pd_meas.counts_total"}, {"", ""}, true},
    {{"_pd_meas_intensity_total", "_pd_meas.intensity_total"},
     {"_pd_meas_intensity_total_su", "_pd_meas.intensity_total_su"}, false},
    {{"_pd_proc_intensity_total", "_pd_proc.intensity_total"},
     {"_pd_proc_intensity_total_su", "_pd_proc.intensity_total_su"}, false},
    {{"_pd_proc_intensity_net", "_pd_proc.intensity_net"},
     {"_pd_proc_intensity_net_su", "_pd_proc.intensity_net_su"}, false},
};

struct Found {
    gemmi::cif::Column column;
    std::string tag;
    bool ok = false;
};

Found findColumn(gemmi::cif::Block& block, const TagChoice& t) {
    for (const char* tag : {t.ddl1, t.ddlm}) {
        if (*tag == '\0') continue;
        gemmi::cif::Column c = block.find_values(tag);
        if (c) return {c, tag, true};
    }
    return {};
}

bool isNull(const std::string& v) { return v == "?" || v == "."; }

// The value of a column's row as a number (and its esd in parentheses).
double numberAt(Found& f, int row, double* esd = nullptr) {
    if (!f.ok || row >= f.column.length()) return kNotStated;
    const std::string& v = f.column[row];
    if (isNull(v)) return kNotStated;
    return parseNumber(gemmi::cif::as_string(v), false, esd);
}

double pairValue(gemmi::cif::Block& block, const TagChoice& t) {
    Found f = findColumn(block, t);
    return f.ok && f.column.length() == 1 ? numberAt(f, 0) : kNotStated;
}

[[noreturn]] void fail(const std::string& name, gemmi::cif::Block& block, const std::string& what) {
    throw PatternReadError(name + ": data block " + block.name + ": " + what);
}

// The anode of a radiation type such as "Cu K\a" or "CuKa1".
std::string anodeOf(const std::string& type) {
    std::string symbol;
    for (char c : type) {
        if (!std::isalpha(static_cast<unsigned char>(c)) || symbol.size() == 2) break;
        if (!symbol.empty() && std::isupper(static_cast<unsigned char>(c))) break;
        symbol += c;
    }
    const KAlphaLines* lines = kAlphaLinesOfAnode(symbol);
    return lines ? lines->anode : "";
}

Radiation radiationOf(gemmi::cif::Document& doc, gemmi::cif::Block& profile) {
    Radiation r;
    // The profile's own block first, then the others (a multi-block pdCIF
    // may keep the instrument apart).
    std::vector<gemmi::cif::Block*> blocks{&profile};
    for (gemmi::cif::Block& b : doc.blocks)
        if (&b != &profile) blocks.push_back(&b);
    for (gemmi::cif::Block* b : blocks) {
        Found wl = findColumn(*b, {"_diffrn_radiation_wavelength", "_diffrn_radiation_wavelength.value"});
        if (!wl.ok) continue;
        Found wt = findColumn(*b, {"_diffrn_radiation_wavelength_wt", "_diffrn_radiation_wavelength.wt"});
        struct Line { double lambda, weight; };
        std::vector<Line> found;
        for (int i = 0; i < wl.column.length(); ++i) {
            const double lambda = numberAt(wl, i);
            double weight = numberAt(wt, i);
            if (std::isnan(weight)) weight = 1.0;
            if (lambda > 0.0) found.push_back({lambda, weight});
        }
        if (found.empty()) continue;
        std::stable_sort(found.begin(), found.end(), [](const Line& x, const Line& y) { return x.weight > y.weight; });
        r.kAlpha1 = found[0].lambda;
        r.source = wl.tag;
        if (found.size() == 1) {
            r.monochromatic = true;
        } else if (found[1].weight > 0.0) {
            r.kAlpha2 = found[1].lambda;
            r.ratio = found[1].weight / found[0].weight;
            r.source += " with " + wt.tag;
        }
        break;
    }
    for (gemmi::cif::Block* b : blocks) {
        for (const char* tag : {"_diffrn_radiation_type", "_diffrn_radiation.type", "_diffrn_source_target",
                                "_diffrn_source.target"}) {
            const std::string* v = b->find_value(tag);
            if (v && !isNull(*v)) r.anode = anodeOf(gemmi::cif::as_string(*v));
            if (!r.anode.empty()) return r;
        }
    }
    return r;
}

}  // namespace

bool looksLikeCif(std::string_view bytes) {
    // A data block header at the start of a line, and a powder or
    // diffraction data name.
    bool block = false, powder = false;
    std::size_t at = 0;
    while (at < bytes.size() && !(block && powder)) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = trimText(bytes.substr(at, end - at));
        block = block || startsWithNoCase(line, "data_");
        powder = powder || startsWithNoCase(line, "_pd_");
        at = end + 1;
    }
    return block && powder;
}

Pattern readCifPattern(std::string_view bytes, const std::string& name) {
    gemmi::cif::Document doc;
    try {
        doc = gemmi::cif::read_memory(bytes.data(), bytes.size(), name.c_str());
    } catch (const std::exception& e) {
        throw PatternReadError(name + ": not readable as CIF: " + e.what());
    }
    for (gemmi::cif::Block& block : doc.blocks) {
        const IntensityTag* intensityTag = nullptr;
        Found intensity;
        for (const IntensityTag& t : kIntensityTags) {
            intensity = findColumn(block, t.tag);
            if (intensity.ok) {
                intensityTag = &t;
                break;
            }
        }
        if (intensityTag == nullptr) continue;

        Pattern p;
        Found su = findColumn(block, intensityTag->su);
        const int n = intensity.column.length();
        Found position;
        for (const TagChoice& t : kPositionTags)
            if ((position = findColumn(block, t)).ok) break;
        std::string positions;
        if (position.ok) {
            if (position.column.length() != n)
                fail(name, block, std::to_string(position.column.length()) + " values of " + position.tag + " and " +
                                      std::to_string(n) + " of " + intensity.tag);
            positions = position.tag;
            for (int i = 0; i < n; ++i) {
                const double x = numberAt(position, i);
                if (std::isnan(x)) fail(name, block, position.tag + " value " + std::to_string(i + 1) + " is not a number");
                p.twoTheta.push_back(x);
            }
        } else {
            for (const RangeTags& r : kRangeTags) {
                const double min = pairValue(block, r.min), max = pairValue(block, r.max), inc = pairValue(block, r.inc);
                if (std::isnan(min) || std::isnan(inc)) continue;
                if (!(inc > 0.0)) fail(name, block, std::string(r.inc.ddl1) + " must be positive");
                for (int i = 0; i < n; ++i) p.twoTheta.push_back(min + i * inc);
                if (!std::isnan(max) && std::fabs(p.twoTheta.back() - max) > inc / 2)
                    p.warnings.push_back(std::to_string(n) + " points from " + std::to_string(min) + " in steps of " +
                                         std::to_string(inc) + " end at " + std::to_string(p.twoTheta.back()) +
                                         ", not at the stated maximum " + std::to_string(max));
                positions = std::string(r.min.ddl1).substr(0, std::string(r.min.ddl1).size() - 4) + "*";
                break;
            }
        }
        if (positions.empty())
            fail(name, block, intensity.tag + " without 2-theta positions (_pd_meas_2theta_scan, "
                              "_pd_proc_2theta_corrected or _pd_meas_2theta_range_min/_inc)");
        bool everyEsd = !intensityTag->counts;
        std::vector<double> variance;
        for (int i = 0; i < n; ++i) {
            double esd = kNotStated;
            const double y = numberAt(intensity, i, &esd);
            if (std::isnan(y)) fail(name, block, intensity.tag + " value " + std::to_string(i + 1) + " is not a number");
            const double suValue = numberAt(su, i);
            if (!std::isnan(suValue)) esd = suValue;
            everyEsd = everyEsd && !std::isnan(esd);
            variance.push_back(esd * esd);
            p.counts.push_back(y);
        }
        if (everyEsd) p.variance = variance;
        else if (!intensityTag->counts)
            p.warnings.push_back(intensity.tag + " gives no esd for every point: the intensities are weighted as counts");
        p.radiation = radiationOf(doc, block);
        p.format = std::string("pdCIF (") + (intensity.tag.find('.') != std::string::npos ? "DDLm" : "DDL1") +
                   " names: " + positions + ", " + intensity.tag + ")";
        finishPattern(p, name);
        return p;
    }
    throw PatternReadError(name + ": a CIF without a powder profile (_pd_meas_counts_total, _pd_meas_intensity_total, "
                                  "_pd_proc_intensity_total or _pd_proc_intensity_net) in any data block");
}

}  // namespace cohencell::pattern

// The instrument formats that xylib reads: Siemens/Bruker RAW (versions 1, 2
// and 3, "RAW1.01") and UXD, Philips RD and UDF, Rigaku DAT, Sietronics CPI.
// xylib's own check of each format (its magic bytes or first keywords)
// decides; its other formats (spectroscopy, and the text, CSV, pdCIF and
// XRDML that this program reads itself) are not asked. The first range of a
// multi-range file is read.
// Native builds only: xylib is a compiled library with no WebAssembly form.
#include <xylib/xylib.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "cohencell/kalpha.hpp"
#include "readers.hpp"

namespace cohencell::pattern {

const char* const kXylibFormats =
    "Bruker RAW (versions 1-3) and UXD, Philips RD and UDF, Rigaku DAT, Sietronics CPI (through xylib)";

namespace {

struct XylibFormat {
    const char* name;   // xylib's name of the format
    const char* label;  // as messages name it
};

constexpr XylibFormat kFormats[] = {
    {"bruker_raw", "Bruker RAW"},  {"uxd", "Bruker UXD"},         {"philips_rd", "Philips RD"},
    {"philips_udf", "Philips UDF"}, {"rigaku_dat", "Rigaku DAT"}, {"cpi", "Sietronics CPI"},
};

// The meta-data keys under which xylib's readers keep the radiation, by
// format: Bruker RAW version 1 (per range), 2 and 3, and UXD (its keys
// without the leading underscore).
constexpr const char* kKAlpha1Keys[] = {"ALPHA1", "K_ALPHA1", "LAMDA1", "WL1"};
constexpr const char* kKAlpha2Keys[] = {"ALPHA2", "K_ALPHA2", "LAMDA2", "WL2"};
constexpr const char* kRatioKeys[] = {"ALPHA_RATIO", "INTENSITY_RATIO", "WLRATIO"};
constexpr const char* kAnodeKeys[] = {"ANODE_MATERIAL", "CEMICAL SYMBOL FOR TUBE ANODE", "ANODE"};

std::string metaValue(const xylib::DataSet& set, const xylib::Block& block, const char* key) {
    if (block.meta.has_key(key)) return block.meta.get(key);
    if (set.meta.has_key(key)) return set.meta.get(key);
    return "";
}

template <std::size_t N>
double metaNumber(const xylib::DataSet& set, const xylib::Block& block, const char* const (&keys)[N], std::string& found) {
    for (const char* key : keys) {
        const double v = parseNumber(metaValue(set, block, key), false);
        if (!std::isnan(v)) {
            found = key;
            return v;
        }
    }
    return kNotStated;
}

// xylib keeps the meta-data as text of 6 significant digits (1.5406 for
// 1.540598); the RAW layouts hold the wavelengths at fixed places: version
// 3 ("RAW1.01") Kalpha1, Kalpha2 and the Kalpha2/Kalpha1 ratio as 8-byte
// doubles at 624, 632 and 648, version 2 as 4-byte floats at 190, 194 and
// 198, little-endian. Read from there, they keep every digit.
template <typename Real, typename Bits>
double littleEndianAt(std::string_view bytes, std::size_t at) {
    Bits bits = 0;
    for (std::size_t i = 0; i < sizeof(Bits); ++i)
        bits |= static_cast<Bits>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    Real value;
    std::memcpy(&value, &bits, sizeof value);
    return static_cast<double>(value);
}

struct RawRadiation {
    double kAlpha1, kAlpha2, ratio;
};

std::optional<RawRadiation> rawRadiation(std::string_view bytes) {
    if (bytes.substr(0, 7) == "RAW1.01" && bytes.size() >= 712)
        return RawRadiation{littleEndianAt<double, std::uint64_t>(bytes, 624), littleEndianAt<double, std::uint64_t>(bytes, 632),
                            littleEndianAt<double, std::uint64_t>(bytes, 648)};
    if (bytes.substr(0, 4) == "RAW2" && bytes.size() >= 202)
        return RawRadiation{littleEndianAt<float, std::uint32_t>(bytes, 190), littleEndianAt<float, std::uint32_t>(bytes, 194),
                            littleEndianAt<float, std::uint32_t>(bytes, 198)};
    return std::nullopt;
}

std::string unquoted(std::string s) {
    std::string out;
    for (char c : s)
        if (std::isalpha(static_cast<unsigned char>(c))) out += c;
    return out;
}

}  // namespace

const char* xylibFormatOf(std::string_view bytes) {
    const std::string text(bytes);
    for (const XylibFormat& f : kFormats) {
        const xylibFormat* base = xylib_get_format_by_name(f.name);
        if (base == nullptr) continue;
        std::istringstream in(text);
        try {
            if (xylib::check_format(static_cast<const xylib::FormatInfo*>(base), in, nullptr)) return f.name;
        } catch (const std::exception&) {
            // A check that fails on the bytes: not this format.
        }
    }
    return nullptr;
}

Pattern readXylibPattern(std::string_view bytes, const std::string& name, const char* format) {
    const char* label = format;
    for (const XylibFormat& f : kFormats)
        if (std::string_view(f.name) == format) label = f.label;
    // The data set is made here and owned from the start: xylib's
    // load_string() leaves it behind when the file is broken and its reader
    // throws.
    const auto* info = static_cast<const xylib::FormatInfo*>(xylib_get_format_by_name(format));
    std::unique_ptr<xylib::DataSet> set(info->ctor());
    try {
        std::istringstream in{std::string(bytes)};
        set->load_data(in, name.c_str());
    } catch (const std::exception& e) {
        throw PatternReadError(name + ": looks like a " + label + " file but xylib cannot read it: " + e.what());
    }
    if (!set || set->get_block_count() < 1) throw PatternReadError(name + ": " + label + " file without a data range");
    Pattern p;
    p.format = std::string(label) + " (read by xylib " + xylib_get_version() + ")";
    if (set->get_block_count() > 1)
        p.warnings.push_back(std::to_string(set->get_block_count()) + " ranges in the file; the first is read");
    const xylib::Block& block = *set->get_block(0);
    if (block.get_column_count() < 2) throw PatternReadError(name + ": the " + label + " range has no intensity column");
    const xylib::Column& x = block.get_column(1);
    const xylib::Column& y = block.get_column(2);
    const int n = block.get_point_count();
    if (n < 0) throw PatternReadError(name + ": the " + label + " range has no fixed number of points");
    for (int i = 0; i < n; ++i) {
        p.twoTheta.push_back(x.get_value(i));
        p.counts.push_back(y.get_value(i));
    }
    std::string key1, key2, keyRatio;
    Radiation& r = p.radiation;
    double k1 = metaNumber(*set, block, kKAlpha1Keys, key1);
    double k2 = metaNumber(*set, block, kKAlpha2Keys, key2);
    double ratio = metaNumber(*set, block, kRatioKeys, keyRatio);
    if (const std::optional<RawRadiation> raw = rawRadiation(bytes); raw && k1 > 0.0) {
        k1 = raw->kAlpha1;
        k2 = raw->kAlpha2;
        ratio = raw->ratio;
    }
    if (k1 > 0.0) {
        r.kAlpha1 = k1;
        r.source = key1;
        if (k2 > 0.0 && k2 != k1 && !(ratio == 0.0)) {
            r.kAlpha2 = k2;
            r.source += ", " + key2;
        } else {
            r.monochromatic = true;
        }
        if (!std::isnan(ratio) && r.kAlpha2 > 0.0) {
            r.ratio = ratio;
            r.source += ", " + keyRatio;
        }
    }
    for (const char* key : kAnodeKeys)
        if (const KAlphaLines* lines = kAlphaLinesOfAnode(unquoted(metaValue(*set, block, key)))) {
            r.anode = lines->anode;
            break;
        }
    finishPattern(p, name);
    return p;
}

}  // namespace cohencell::pattern

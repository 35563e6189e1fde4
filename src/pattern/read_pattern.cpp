// readPattern(): which reader a file goes to, from its content alone (the
// XML root element, a CIF data block with powder data names, the magic
// bytes or first keywords of an instrument format, else text), and the
// list of formats this build reads. XRDML and xylib's formats are compiled
// in where their libraries are (COHENCELL_PATTERN_XRDML,
// COHENCELL_PATTERN_XYLIB); the text and CIF readers always are.
#include <algorithm>
#include <string>

#include "readers.hpp"

namespace cohencell {

namespace {

#ifdef COHENCELL_PATTERN_XRDML
constexpr bool kXrdml = true;
#else
constexpr bool kXrdml = false;
#endif

// The local name of the root element of an XML document, or "" when the
// bytes are no XML: after the declaration, comments and a document type.
std::string xmlRoot(std::string_view bytes) {
    std::size_t at = 0;
    for (;;) {
        while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n'))
            ++at;
        if (at >= bytes.size() || bytes[at] != '<') return "";
        const std::string_view rest = bytes.substr(at);
        std::string_view close;
        if (rest.substr(0, 2) == "<?") close = "?>";
        else if (rest.substr(0, 4) == "<!--") close = "-->";
        else if (rest.substr(0, 2) == "<!") close = ">";
        if (close.empty()) break;
        const std::size_t end = rest.find(close);
        if (end == std::string_view::npos) return "";
        at += end + close.size();
    }
    std::size_t end = at + 1;
    while (end < bytes.size() && bytes[end] != ' ' && bytes[end] != '>' && bytes[end] != '/' && bytes[end] != '\t' &&
           bytes[end] != '\r' && bytes[end] != '\n')
        ++end;
    std::string name(bytes.substr(at + 1, end - at - 1));
    if (const std::size_t colon = name.find(':'); colon != std::string::npos) name = name.substr(colon + 1);
    return name.empty() ? "?" : name;
}

// Bytes that text never holds: NUL, or many control characters.
bool isBinary(std::string_view bytes) {
    const std::string_view head = bytes.substr(0, 4096);
    std::size_t control = 0;
    for (char ch : head) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0) return true;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') ++control;
    }
    return control * 20 > head.size();
}

// The first line that is no ';' comment starts with _FILEVERSION.
[[maybe_unused]] bool startsUxd(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = pattern::trimText(bytes.substr(at, end - at));
        if (!line.empty() && line.front() != ';') return pattern::startsWithNoCase(line, "_FILEVERSION");
        at = end + 1;
    }
    return false;
}

[[noreturn]] void unknown(const std::string& name, const std::string& what) {
    throw PatternReadError(name + ": " + what + "; the formats known: " + knownPatternFormats());
}

}  // namespace

std::string knownPatternFormats() {
    std::string formats;
    if (kXrdml) formats += "PANalytical XRDML; ";
#ifdef COHENCELL_PATTERN_XYLIB
    formats += std::string(pattern::kXylibFormats) + "; ";
#endif
    formats += "a pdCIF profile (_pd_meas_2theta_scan or _pd_meas_2theta_range_* with _pd_meas_counts_total, "
               "_pd_meas_intensity_total or _pd_proc_intensity_*, DDL1 or DDLm names); "
               "text with two or three columns, 2-theta counts [esd] (xy, xye, CSV)";
    return formats;
}

Pattern readPattern(std::string_view bytes, const std::string& name) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (pattern::trimText(bytes).empty()) throw PatternReadError(name + ": the file is empty");
    if (const std::string root = xmlRoot(bytes); !root.empty()) {
        if (root != "xrdMeasurements") unknown(name, "XML whose root element is <" + root + ">, not a pattern");
#ifdef COHENCELL_PATTERN_XRDML
        return pattern::readXrdmlPattern(bytes, name);
#else
        throw PatternReadError(name + ": a PANalytical XRDML file, which this build cannot read (it was built "
                                      "without pugixml); export the scan as xy or CSV text");
#endif
    }
    if (pattern::looksLikeCif(bytes)) return pattern::readCifPattern(bytes, name);
#ifdef COHENCELL_PATTERN_XYLIB
    if (const char* format = pattern::xylibFormatOf(bytes)) return pattern::readXylibPattern(bytes, name, format);
#else
    // Bruker UXD: ';' comments, then _FILEVERSION; its counts in rows of
    // eight would read as an eight-column table.
    if (startsUxd(bytes))
        throw PatternReadError(name + ": a Bruker UXD file, which this build cannot read (it was built without "
                                      "xylib); export the scan as xy or CSV text");
#endif
    if (bytes.substr(0, 7) == "RAW4.00")
        throw PatternReadError(name + ": a Bruker RAW file of version 4 (RAW4.00), which xylib does not read; export "
                                      "the scan from the instrument software as UXD, xy or CSV");
    if (isBinary(bytes)) unknown(name, "a binary file of no format this build reads");
    return pattern::readTextPattern(bytes, name);
}

}  // namespace cohencell

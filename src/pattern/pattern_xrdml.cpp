// PANalytical XRDML, read with pugixml. The layout, as the XRDMeasurement
// schema (namespace http://www.xrdml.com/XRDMeasurement/<version>) has it:
//   xrdMeasurements
//     xrdMeasurement
//       usedWavelength: kAlpha1, kAlpha2 (Angstrom), ratioKAlpha2KAlpha1
//       incidentBeamPath/xRayTube/anodeMaterial
//       scan (one or more)
//         dataPoints
//           positions axis="2Theta": startPosition and endPosition (the points
//             equally spaced between them) or listPositions
//           commonCountingTime or countingTimes (seconds)
//           beamAttenuationFactors (one per point)
//           intensities or counts, with a unit ("counts" or "counts per second")
// `counts` are the detector's raw counts: the attenuation factors are applied
// to them; `intensities` (the older name) already hold the factors. A ratio
// of 0 says the beam holds Kalpha1 only (a primary monochromator).
// This file is not compiled into the browser build: Debian's pugixml comes as
// a library, not as the source that emscripten would need.
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "cohencell/kalpha.hpp"
#include "readers.hpp"

namespace cohencell::pattern {

namespace {

// The name without a namespace prefix.
std::string_view localName(const pugi::xml_node& node) {
    std::string_view n = node.name();
    const std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

pugi::xml_node child(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_node c : node.children())
        if (c.type() == pugi::node_element && localName(c) == name) return c;
    return {};
}

std::vector<pugi::xml_node> children(const pugi::xml_node& node, std::string_view name) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c : node.children())
        if (c.type() == pugi::node_element && localName(c) == name) out.push_back(c);
    return out;
}

[[noreturn]] void fail(const std::string& name, const std::string& what) {
    throw PatternReadError(name + ": XRDML " + what);
}

double numberOf(const pugi::xml_node& node, const std::string& name, const char* what) {
    const double v = parseNumber(node.child_value(), false);
    if (std::isnan(v)) fail(name, std::string(what) + " is not a number (found '" + node.child_value() + "')");
    return v;
}

// A whitespace-separated list of numbers.
std::vector<double> listOf(const pugi::xml_node& node, const std::string& name, const char* what) {
    std::vector<double> values;
    std::string_view text = node.child_value();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::strchr(" \t\r\n", text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !std::strchr(" \t\r\n", text[i])) ++i;
        if (i == start) break;
        const double v = parseNumber(text.substr(start, i - start), false);
        if (std::isnan(v))
            fail(name, std::string(what) + " value " + std::to_string(values.size() + 1) + " is not a number (found '" +
                           std::string(text.substr(start, i - start)) + "')");
        values.push_back(v);
    }
    return values;
}

Radiation radiationOf(const pugi::xml_node& measurement, const std::string& name) {
    Radiation r;
    const pugi::xml_node used = child(measurement, "usedWavelength");
    if (used) {
        if (pugi::xml_node k1 = child(used, "kAlpha1")) r.kAlpha1 = numberOf(k1, name, "kAlpha1");
        if (pugi::xml_node k2 = child(used, "kAlpha2")) r.kAlpha2 = numberOf(k2, name, "kAlpha2");
        if (pugi::xml_node ratio = child(used, "ratioKAlpha2KAlpha1")) r.ratio = numberOf(ratio, name, "ratioKAlpha2KAlpha1");
        r.source = "usedWavelength";
        if (r.ratio == 0.0) {
            r.monochromatic = true;
            r.kAlpha2 = 0.0;
        }
    }
    if (pugi::xml_node path = child(measurement, "incidentBeamPath"))
        if (pugi::xml_node tube = child(path, "xRayTube"))
            if (pugi::xml_node anode = child(tube, "anodeMaterial"))
                if (const KAlphaLines* lines = kAlphaLinesOfAnode(trimText(anode.child_value()))) r.anode = lines->anode;
    return r;
}

}  // namespace

Pattern readXrdmlPattern(std::string_view bytes, const std::string& name) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size());
    if (!parsed)
        throw PatternReadError(name + ": not well-formed XML: " + parsed.description() + " at byte " +
                               std::to_string(parsed.offset + 1));
    const pugi::xml_node root = doc.document_element();
    if (localName(root) != "xrdMeasurements")
        throw PatternReadError(name + ": XML whose root element is <" + std::string(root.name()) +
                               ">, not an XRDML file (<xrdMeasurements>)");
    std::string version;
    if (const char* ns = root.attribute("xmlns").value(); std::strncmp(ns, "http://www.xrdml.com/XRDMeasurement/", 36) == 0)
        version = ns + 36;

    Pattern p;
    p.format = "PANalytical XRDML" + (version.empty() ? std::string() : " " + version);
    const std::vector<pugi::xml_node> measurements = children(root, "xrdMeasurement");
    if (measurements.empty()) fail(name, "without an <xrdMeasurement>");
    if (measurements.size() > 1)
        p.warnings.push_back(std::to_string(measurements.size()) + " measurements in the file; the first is read");
    const pugi::xml_node measurement = measurements.front();
    p.radiation = radiationOf(measurement, name);

    const std::vector<pugi::xml_node> scans = children(measurement, "scan");
    if (scans.empty()) fail(name, "measurement without a <scan>");
    if (scans.size() > 1) p.warnings.push_back(std::to_string(scans.size()) + " scans in the measurement; the first is read");
    const pugi::xml_node points = child(scans.front(), "dataPoints");
    if (!points) fail(name, "scan without <dataPoints>");

    // The intensities first: their number fixes the positions'.
    pugi::xml_node values = child(points, "counts");
    const bool raw = static_cast<bool>(values);
    if (!raw) values = child(points, "intensities");
    if (!values) fail(name, "dataPoints without <counts> or <intensities>");
    const char* what = raw ? "counts" : "intensities";
    std::vector<double> y = listOf(values, name, what);
    const std::size_t n = y.size();
    if (n < 2) fail(name, std::string(what) + " hold " + std::to_string(n) + " value" + (n == 1 ? "" : "s"));

    pugi::xml_node twoTheta;
    for (pugi::xml_node pos : children(points, "positions"))
        if (std::string_view(pos.attribute("axis").value()) == "2Theta") twoTheta = pos;
    if (!twoTheta) fail(name, "dataPoints without <positions axis=\"2Theta\">");
    if (pugi::xml_node list = child(twoTheta, "listPositions")) {
        p.twoTheta = listOf(list, name, "listPositions");
        if (p.twoTheta.size() != n)
            fail(name, std::to_string(p.twoTheta.size()) + " listPositions for " + std::to_string(n) + " " + what);
    } else {
        const pugi::xml_node start = child(twoTheta, "startPosition"), end = child(twoTheta, "endPosition");
        if (!start || !end) fail(name, "2Theta positions without startPosition and endPosition or listPositions");
        const double a = numberOf(start, name, "startPosition"), b = numberOf(end, name, "endPosition");
        for (std::size_t i = 0; i < n; ++i)
            p.twoTheta.push_back(a + (b - a) * static_cast<double>(i) / static_cast<double>(n - 1));
    }

    // Counts per second times the counting time are counts.
    std::string unit = values.attribute("unit").value();
    if (unit == "counts per second" || unit == "cps") {
        std::vector<double> times;
        if (pugi::xml_node common = child(points, "commonCountingTime"))
            times.assign(n, numberOf(common, name, "commonCountingTime"));
        else if (pugi::xml_node list = child(points, "countingTimes"))
            times = listOf(list, name, "countingTimes");
        if (times.size() == n) {
            for (std::size_t i = 0; i < n; ++i) y[i] *= times[i];
        } else {
            p.warnings.push_back(std::string(what) + " in counts per second without a counting time for each point: "
                                 "weighted as if they were counts");
        }
    } else if (!unit.empty() && unit != "counts") {
        p.warnings.push_back(std::string(what) + " in '" + unit + "': weighted as if they were counts");
    }

    std::vector<double> factors(n, 1.0);
    if (pugi::xml_node att = child(points, "beamAttenuationFactors")) {
        factors = listOf(att, name, "beamAttenuationFactors");
        if (factors.size() != n)
            fail(name, std::to_string(factors.size()) + " beamAttenuationFactors for " + std::to_string(n) + " " + what);
    }
    // A count c through an attenuator of factor f stands for f c with the
    // variance f^2 c; an intensity I = f c already corrected has f I.
    for (std::size_t i = 0; i < n; ++i) {
        const double f = factors[i];
        if (!(f > 0.0)) fail(name, "beam attenuation factor " + std::to_string(i + 1) + " is not positive");
        const double counts = raw ? y[i] * f : y[i];
        p.counts.push_back(counts);
        p.variance.push_back(std::max(counts, 0.0) * f);
    }
    finishPattern(p, name);
    return p;
}

}  // namespace cohencell::pattern

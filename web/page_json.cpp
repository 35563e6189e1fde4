#include "page_json.hpp"

#include <cstdio>

#include "fp_check.hpp"
#include "diagnose/report_text.hpp"
#include "report/format.hpp"

namespace cohencell::page {

std::string jsonString(const std::string& bytes) {
    std::string out = "\"";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        char escaped[8];
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c >= 0x7f) {
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

std::string jsonNumber(double value) {
    if (fpwatch::nonFinite(value)) return "null";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

namespace {

std::string boolean(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string diagnosisJson(const diagnose::Refinement& refinement, const diagnose::Diagnosis& d,
                          const std::string& text, const std::string& svg) {
    std::string out = "{\"parameters\": " + std::to_string(d.parameters) +
                      ", \"linesInFit\": " + std::to_string(d.linesInFit) +
                      ", \"leverageLimit\": " + jsonNumber(d.leverageLimit) +
                      ", \"testFreedom\": " + std::to_string(d.testFreedom) +
                      ", \"outlierLevel\": " + jsonNumber(diagnose::kOutlierLevel) + ", \"quantities\": [";
    for (std::size_t q = 0; q < d.quantities.size(); ++q) {
        out += (q == 0 ? "" : ", ") + std::string("{\"name\": ") + jsonString(d.quantities[q].name) +
               ", \"isAngle\": " + boolean(d.quantities[q].isAngle) + "}";
    }
    out += "], \"lines\": [";
    for (int i = 1; i <= refinement.lineCount(); ++i) {
        const LineResult& line = refinement.line(i);
        const diagnose::LineDiagnosis& ld = d.line(i);
        out += i == 1 ? "" : ", ";
        out += "{\"n\": " + std::to_string(i) + ", \"h\": " + std::to_string(line.h) +
               ", \"k\": " + std::to_string(line.k) + ", \"l\": " + std::to_string(line.l) +
               ", \"weight\": " + jsonNumber(line.weight) + ", \"twoThetaObs\": " + jsonNumber(line.twoThetaObs) +
               ", \"delta\": " + jsonNumber(line.deltaTwoTheta) + ", \"inFit\": " + boolean(ld.inFit) +
               ", \"leverage\": " + jsonNumber(ld.leverage) +
               ", \"t\": " + (ld.hasStudentized ? jsonNumber(ld.studentized) : "null") +
               ", \"nTimesP\": " + (ld.hasStudentized ? jsonString(diagnose::probabilityText(ld.bonferroni)) : "null") +
               ", \"change\": ";
        if (ld.deletable) {
            out += "[";
            for (std::size_t q = 0; q < ld.cellChange.size(); ++q) {
                out += (q == 0 ? "" : ", ") + jsonNumber(ld.cellChange[q]);
            }
            out += "]";
        } else {
            out += "null";
        }
        out += std::string(", \"outlier\": ") + boolean(ld.outlier) + ", \"highLeverage\": " + boolean(ld.highLeverage) + "}";
    }
    out += "], \"text\": " + jsonString(text) + ", \"svg\": " + jsonString(svg) + "}";
    return out;
}

namespace {

// A number as the report prints it, without the blanks before it.
std::string reportDigits(double value, int decimals) {
    const std::string text = formatFixed(value, 24, decimals);
    return jsonString(text.substr(text.find_first_not_of(' ')));
}

std::string entry(const char* name, const ValueWithError& v, int decimals) {
    return std::string("{\"name\": ") + jsonString(name) + ", \"value\": " + reportDigits(v.value, decimals) +
           ", \"esd\": " + reportDigits(v.esd, decimals) + "}";
}

}  // namespace

std::string summaryJson(const Problem& problem, const Result& result) {
    if (result.failure || result.reached != Stage::Complete) return "null";
    const CrystalSystemInfo* system = crystalSystemInfo(problem.crystalSystem);
    const CorrectionCodeInfo* code = correctionCodeInfo(problem.correction.code);
    std::string out = "{\"system\": " + jsonString(system != nullptr ? system->name : "") +
                      ", \"systemCode\": " + std::to_string(problem.crystalSystem) +
                      ", \"correction\": " + jsonString(code != nullptr ? code->meaning : "") +
                      ", \"lines\": " + std::to_string(result.lines.size()) +
                      ", \"degreesOfFreedom\": " + std::to_string(result.degreesOfFreedom) +
                      ", \"sdDelta\": " + (result.sums.sdDefined ? reportDigits(result.sums.sdDelta, 3) : "null") +
                      ", \"cell\": [";
    if (result.cell) {
        const RefinedCellResult& c = *result.cell;
        out += entry("a", c.a, 5) + ", " + entry("b", c.b, 5) + ", " + entry("c", c.c, 5) + ", " +
               entry("alpha", c.alpha, 3) + ", " + entry("beta", c.beta, 3) + ", " + entry("gamma", c.gamma, 3) + ", " +
               entry("V", c.volume, 3);
    }
    return out + "]}";
}

std::string resultJson(int status, bool failed, const std::vector<std::string>& console,
                       const std::vector<Message>& messages, const bool present[3], const std::string& summary,
                       const std::string& diagnosis) {
    std::string out = "{\"status\": " + std::to_string(status) + ", \"failed\": " + boolean(failed) + ", \"console\": [";
    for (std::size_t i = 0; i < console.size(); ++i) out += (i == 0 ? "" : ", ") + jsonString(console[i]);
    out += "], \"messages\": [";
    for (std::size_t i = 0; i < messages.size(); ++i) {
        out += (i == 0 ? "" : ", ") + std::string("{\"level\": ") + jsonString(messages[i].level) +
               ", \"text\": " + jsonString(messages[i].text) + "}";
    }
    out += "], \"outputs\": {\"report\": " + boolean(present[0]) + ", \"json\": " + boolean(present[1]) +
           ", \"cif\": " + boolean(present[2]) + "}";
    out += ", \"summary\": " + summary + ", \"diagnosis\": " + diagnosis + "}";
    return out;
}

}  // namespace cohencell::page

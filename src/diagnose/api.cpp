// The diagnosis as values (cohencell/diagnose.hpp): the steps of
// diagnosis.cpp and the writers, each failure returned with what was
// computed before it.
#include <sstream>

#include "cohencell/diagnose.hpp"
#include "diagnosis.hpp"
#include "json_out.hpp"
#include "report_text.hpp"

namespace cohencell::diagnose {

DiagnosisOutcome diagnose(const Problem& problem, const Result& result, Centring lattice) {
    const FloatingPointScope scope;
    const Refinement s{problem, result};
    DiagnosisOutcome out;
    try {
        // Assigned before the nearest lines are searched: if that search or the check after it
        // throws, the leverages and tests already in out.diagnosis stay beside the failure. A
        // throw from this call itself leaves the diagnosis as it was constructed.
        out.diagnosis = diagnoseRefinement(s);
        addNearestLines(s, out.diagnosis, lattice);
        checkFloatingPoint("the nearest calculated lines");
    } catch (...) {
        out.failure = failureOfCurrentException();
    }
    return out;
}

// There is no outcome here to carry a failure, as the JSON and the plot have: an exception from
// the writer passes to the caller.
std::string diagnosisText(const Problem& problem, const Result& result, const Diagnosis& d,
                          const std::vector<std::string>& warnings) {
    const FloatingPointScope scope;
    std::ostringstream text;
    writeDiagnosis(text, Refinement{problem, result}, d, warnings);
    return std::move(text).str();
}

namespace {

template <typename Writer>
TextOutcome written(const char* where, const Writer& write) {
    const FloatingPointScope scope;
    TextOutcome out;
    try {
        std::ostringstream text;
        write(text);
        checkFloatingPoint(where);
        // Reached only when the writer and the check have both passed, so a failed output returns
        // its failure without partial text.
        out.text = std::move(text).str();
    } catch (...) {
        out.failure = failureOfCurrentException();
    }
    return out;
}

}  // namespace

// d must be the diagnosis of this same problem and result: the writer walks the refinement's lines
// and reads d under the same numbers.
TextOutcome diagnosisJson(const Problem& problem, const Result& result, const Diagnosis& d,
                          const std::vector<std::string>& warnings) {
    return written("the JSON diagnostics",
                   [&](std::ostream& o) { writeDiagnosisJson(o, Refinement{problem, result}, d, warnings); });
}

TextOutcome residualPlotSvg(const Problem& problem, const Result& result, const Diagnosis& d) {
    return written("the residual plot", [&](std::ostream& o) { writeResidualPlot(o, Refinement{problem, result}, d); });
}

std::vector<LineRowText> lineTableRows(const Problem& problem, const Result& result, const Diagnosis& d) {
    const FloatingPointScope scope;
    return lineRows(Refinement{problem, result}, d);
}

DiagnosisAdvice diagnosisAdvice(const Problem& problem, const Result& result, const Diagnosis& d) {
    const FloatingPointScope scope;
    return summaryAdvice(Refinement{problem, result}, d);
}

}  // namespace cohencell::diagnose

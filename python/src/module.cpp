// The extension module cohencell._cohencell; the package cohencell
// (python/cohencell/__init__.py) re-exports it.
#include "binding.hpp"

namespace cohencell::python {
namespace {

// code -> name of the crystal systems and code -> meaning of the correction
// codes, from the engine's tables.
py::dict crystalSystems() {
    py::dict table;
    for (const CrystalSystem system : kCrystalSystems) {
        const std::string name = crystalSystemInfo(system)->name;
        table[py::int_(codeOf(system))] = name.empty() ? std::string("reference cell") : name;
    }
    return table;
}

py::dict correctionCodes() {
    py::dict table;
    for (const CorrectionCode code : kCorrectionCodes) {
        table[py::int_(codeOf(code))] = std::string(correctionCodeInfo(code)->meaning);
    }
    return table;
}

}  // namespace
}  // namespace cohencell::python

PYBIND11_MODULE(_cohencell, m) {
    using namespace cohencell::python;
    m.doc() = "Refinement of unit-cell dimensions from indexed powder lines by Cohen's least squares on 1/d^2 "
              "(the cohencell engine).";
    bindProblem(m);
    bindRefine(m);
    bindDiagnose(m);
    bindLines(m);
    bindAssign(m);
    m.attr("CRYSTAL_SYSTEMS") = crystalSystems();
    m.attr("CORRECTION_CODES") = correctionCodes();
    m.attr("ENGINE_VERSION") = cohencell::engineVersion();
}

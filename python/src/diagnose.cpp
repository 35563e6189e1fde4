// cohencell.diagnose: the regression diagnostics of a completed refinement
// (which line is wrong), with the text, JSON and plot of cohencell-diagnose.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>

#include "binding.hpp"
#include "cohencell/diagnose.hpp"

namespace cohencell::python {

namespace {

// Runs the engine's diagnostics on a finished refinement and shows the outcome to Python as a
// read-only object. The arguments are checked while the GIL is held, the engine then runs without
// it, and the new object shares the Refined record with the Result it was made from. Text, JSON
// and plot are built again at each call from that record and the stored diagnosis; the properties
// read values already computed. Per-line properties go through column, which copies one field of
// the diagnosed lines into a numpy array.
struct DiagnosisObject {
    RefinedPtr refined;
    std::shared_ptr<const diagnose::Diagnosis> diagnosis;
};

// The engine's writers report trouble in their outcome instead of throwing, so a failure is turned
// into the Python exception here, with the refinement's warnings attached. The callers hold an
// EngineCall in scope; unwinding destroys it, so the caller's environment comes back in that case
// too.
py::str checkedText(const diagnose::TextOutcome& outcome, const Refined& r) {
    if (outcome.failure) raiseFailure(*outcome.failure, r.run.warnings);
    return textOf(outcome.text);
}

// `field` maps a LineDiagnosis to the wanted value, and T fixes the dtype. The length is that of
// d.lines, not linesInFit, so index i means the same line in all the arrays built here.
template <typename T, typename Field>
py::array_t<T> column(const diagnose::Diagnosis& d, Field field) {
    py::array_t<T> array(static_cast<py::ssize_t>(d.lines.size()));
    // The unchecked view skips numpy's bounds test on each write. The loop has to stay within
    // d.lines.size(), the length the array was made with.
    auto out = array.template mutable_unchecked<1>();
    for (std::size_t i = 0; i < d.lines.size(); ++i) out(static_cast<py::ssize_t>(i)) = static_cast<T>(field(d.lines[i]));
    return array;
}

py::object diagnoseResult(py::object problemArgument, py::object resultArgument, py::object lattice) {
    const ProblemObject& problem = objectOf<ProblemObject>(problemArgument, "problem", "cohencell.Problem");
    const ResultObject& result = objectOf<ResultObject>(resultArgument, "result", "cohencell.Result");
    // The reference stays valid while the GIL is released below: resultArgument keeps the Python
    // object alive for the whole call, and the record behind it is const.
    const Refined& r = *result.refined;
    // The engine gets r.run.problem, not the argument, because that copy carries the correction
    // used in the refinement. The comparison catches a Problem edited since: with its wavelength
    // changed from 1.5406 to 1.5418 after refine(), the call ends here in a ValueError.
    if (!sameData(problem.problem, r.run.problem)) {
        throw py::value_error("the result was not refined from this problem (its data differ)");
    }
    // Tested before the cast because pybind11 would also turn bytes into a std::string, and would
    // answer other types with a RuntimeError instead of a TypeError.
    if (!PyUnicode_Check(lattice.ptr())) {
        throw py::type_error("lattice must be one of 'P', 'A', 'B', 'C', 'I', 'F', 'R'");
    }
    const std::optional<Centring> centring = centringFromLetter(lattice.cast<std::string>());
    if (!centring) {
        throw py::value_error("lattice must be one of P A B C I F R, got " + std::string(py::repr(lattice)));
    }
    // Declared outside the block so that it outlives it. The failure can be raised only after the
    // block, when the GIL is held again, since raising creates Python objects.
    diagnose::DiagnosisOutcome outcome;
    {
        // The order of these two matters: destructors run in reverse, so the floating-point
        // environment and locale are restored first and the GIL is taken back last.
        py::gil_scoped_release released;
        const EngineCall call;
        outcome = diagnose::diagnose(r.run.problem, r.run.result, *centring);
    }
    if (outcome.failure) raiseFailure(*outcome.failure, r.run.warnings);
    // Copying the shared pointer keeps the refinement alive even when Python drops the Result
    // before the Diagnosis.
    return py::cast(DiagnosisObject{result.refined, std::make_shared<const diagnose::Diagnosis>(std::move(outcome.diagnosis))});
}

}  // namespace

void bindDiagnose(py::module_& m) {
    using diagnose::LineDiagnosis;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // No constructor is bound, so Python code gets a Diagnosis from diagnose() and cannot build an
    // empty one whose pointers would be null.
    py::class_<DiagnosisObject>(m, "Diagnosis",
                                "Which line is wrong: leverages, studentized deleted residuals and their "
                                "Bonferroni test, the correlation of the refined parameters and the correction the "
                                "lines call for, as cohencell-diagnose computes them. Per-line arrays hold line i at "
                                "index i - 1.")
        .def("text",
             [](const DiagnosisObject& d) {
                 // The GIL stays held here, unlike in diagnoseResult, because textOf creates a
                 // Python string within the same expression.
                 const EngineCall call;
                 return textOf(diagnose::diagnosisText(d.refined->run.problem, d.refined->run.result, *d.diagnosis,
                                                       d.refined->run.warnings));
             },
             "the text cohencell-diagnose prints")
        .def("to_json",
             [](const DiagnosisObject& d) {
                 const EngineCall call;
                 return checkedText(diagnose::diagnosisJson(d.refined->run.problem, d.refined->run.result, *d.diagnosis,
                                                            d.refined->run.warnings),
                                    *d.refined);
             },
             "the text cohencell-diagnose --json writes")
        .def("svg",
             [](const DiagnosisObject& d) {
                 const EngineCall call;
                 return checkedText(diagnose::residualPlotSvg(d.refined->run.problem, d.refined->run.result, *d.diagnosis),
                                    *d.refined);
             },
             "the residual plot cohencell-diagnose --svg writes")
        .def_property_readonly("parameters", [](const DiagnosisObject& d) { return d.diagnosis->parameters; })
        .def_property_readonly("lines_in_fit", [](const DiagnosisObject& d) { return d.diagnosis->linesInFit; })
        .def_property_readonly("test_freedom", [](const DiagnosisObject& d) { return d.diagnosis->testFreedom; },
                               "n - p - 1, the degrees of freedom of the outlier test")
        .def_property_readonly("leverage_limit", [](const DiagnosisObject& d) { return d.diagnosis->leverageLimit; })
        .def_property_readonly("exact_fit", [](const DiagnosisObject& d) { return d.diagnosis->exactFit; })
        .def_property_readonly(
            "slots",
            [](const DiagnosisObject& d) {
                // A slot's name depends on the crystal system and the correction code, so both
                // come from the problem as refined; a Python Problem carries no correction.
                py::list names;
                const Problem& p = d.refined->run.problem;
                for (const int slot : d.diagnosis->slots)
                    names.append(py::str(diagnose::slotName(slot, p.crystalSystem, p.correction.code)));
                return names;
            },
            "the names of the refined parameters, in the order of the correlation matrix")
        .def_property_readonly(
            "correlation",
            [](const DiagnosisObject& d) {
                const std::vector<std::vector<double>>& c = d.diagnosis->correlation;
                const auto n = static_cast<py::ssize_t>(c.size());
                py::array_t<double> matrix({n, n});
                auto out = matrix.mutable_unchecked<2>();
                // A row may be shorter than n; its absent columns become NaN. With three rows of
                // lengths 3, 2 and 3, element (1, 2) is NaN and the other eight are copied. With
                // no rows the result is a 0 by 0 array.
                for (py::ssize_t i = 0; i < n; ++i)
                    for (py::ssize_t j = 0; j < n; ++j)
                        out(i, j) = j < static_cast<py::ssize_t>(c[static_cast<std::size_t>(i)].size())
                                        ? c[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]
                                        : kNaN;
                return matrix;
            },
            "the correlation matrix of the refined parameters (slots); empty when it could not be computed")
        .def_property_readonly(
            "recommended_code",
            [](const DiagnosisObject& d) -> py::object {
                // The selection means something only when the advice was tested; otherwise None
                // keeps a code that was never tested from being read as a recommendation.
                const diagnose::CorrectionAdvice& a = d.diagnosis->advice;
                return a.tested ? py::object(py::int_(codeOf(a.selection.code))) : py::none();
            },
            "the correction code the lines call for (as code 'auto' chooses), or None when it could not be tested")
        .def_property_readonly("in_fit", [](const DiagnosisObject& d) { return column<bool>(*d.diagnosis, [](const LineDiagnosis& x) { return x.inFit; }); })
        .def_property_readonly("leverage", [](const DiagnosisObject& d) { return column<double>(*d.diagnosis, [](const LineDiagnosis& x) { return x.leverage; }); })
        .def_property_readonly("studentized",
                               [](const DiagnosisObject& d) {
                                   // The flag decides, not the stored number: a line without a
                                   // studentized residual must not show whatever value its field
                                   // holds.
                                   return column<double>(*d.diagnosis, [kNaN](const LineDiagnosis& x) {
                                       return x.hasStudentized ? x.studentized : kNaN;
                                   });
                               },
                               "the studentized deleted residual t; NaN for a line that cannot be tested")
        .def_property_readonly("p_value", [](const DiagnosisObject& d) { return column<double>(*d.diagnosis, [](const LineDiagnosis& x) { return x.pValue; }); })
        .def_property_readonly("bonferroni", [](const DiagnosisObject& d) { return column<double>(*d.diagnosis, [](const LineDiagnosis& x) { return x.bonferroni; }); })
        .def_property_readonly("high_leverage", [](const DiagnosisObject& d) { return column<bool>(*d.diagnosis, [](const LineDiagnosis& x) { return x.highLeverage; }); })
        .def_property_readonly("outlier", [](const DiagnosisObject& d) { return column<bool>(*d.diagnosis, [](const LineDiagnosis& x) { return x.outlier; }); })
        .def_property_readonly("suspect", [](const DiagnosisObject& d) { return column<bool>(*d.diagnosis, [](const LineDiagnosis& x) { return x.suspect(); }); });

    // The parameters are plain py::object, so pybind11 accepts any type and the checks in
    // diagnoseResult choose the exception and its wording.
    m.def("diagnose", &diagnoseResult, py::arg("problem"), py::arg("result"), py::arg("lattice") = "P",
          "The diagnosis of a result refined from this problem, as cohencell-diagnose gives it; lattice is the "
          "centring (P A B C I F R) whose absences the nearest calculated lines of a suspect line obey.");
}

}  // namespace cohencell::python

// cohencell.refine and cohencell.Result: a problem refined as the command
// line refines a file (refineReadProblem, the same road as
// `cohencell FILE.TRV --code N|auto`), and the result's values, per-line
// arrays, report, JSON and CIF. The GIL is released while the engine works,
// so threads can refine in parallel.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cctype>
#include <string>
#include <utility>

#include "binding.hpp"
#include "cohencell/writers.hpp"

namespace cohencell::python {

namespace {

// The report as the command line writes it: the header, then the sections
// whose values the result holds (all of them for a completed refinement).
std::string reportOf(const FileRefinement& run) {
    // The sink gathers the text in memory. The two flags are tested separately, so a run that
    // failed after its header was read gives the header alone, and one with neither flag set gives
    // an empty string.
    ReportText sink;
    if (run.headerRead) writeReportHeader(sink, run.problem);
    if (run.refined) writeReportResults(sink, run.problem, run.result);
    return sink.text;
}

// What the Python arguments code, zero, ssd and mu amount to. For "auto" only the flag is set:
// choice keeps code None and its default constants, since constants are refused together with
// "auto".
struct CodeArgument {
    CorrectionChoice choice{CorrectionCode::None, {}};
    bool automatic = false;
};

std::string lowerAscii(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, and a byte of a UTF-8 character is negative where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// code: 1 to 5 or "auto" (any case, as --code takes it); zero, ssd and mu go
// with code 1 only, as --zero, --ssd and --mu do.
CodeArgument codeArgumentOf(py::handle code, py::handle zero, py::handle ssd, py::handle mu) {
    CodeArgument argument;
    if (PyUnicode_Check(code.ptr())) {
        // A string is only compared with "auto" and not read as a number, so "AUTO" passes while
        // "2" raises ValueError although the integer 2 is accepted.
        if (lowerAscii(code.cast<std::string>()) != "auto") {
            throw py::value_error("code must be 1 to 5 or 'auto', got " + std::string(py::repr(code)));
        }
        argument.automatic = true;
    } else if (PyIndex_Check(code.ptr()) && !PyBool_Check(code.ptr())) {
        // PyNumber_Index also takes numpy integers and returns a new reference, which
        // reinterpret_steal then owns. The branch keeps bool out because True has an index value
        // too and would otherwise mean code 1.
        const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(code.ptr()));
        // A null here means that the object's own __index__ raised, and that exception is passed
        // on unchanged.
        if (!number) throw py::error_already_set();
        int overflow = 0;
        // An integer too large for long long sets overflow instead of raising, so 10**30 ends in
        // the same ValueError as 0 or 6.
        const long long value = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
        if (overflow != 0 || value < 1 || value > 5) {
            throw py::value_error("code must be 1 to 5 or 'auto', got " + std::string(py::repr(code)));
        }
        // The result is dereferenced without a test, which rests on the range check just above.
        // Accepting a further code means changing that check and correctionCodeFromCode together.
        argument.choice.code = *correctionCodeFromCode(static_cast<std::int32_t>(value));
    } else {
        throw py::type_error("code must be an integer 1 to 5 or 'auto', not " +
                             std::string(py::str(py::type::handle_of(code).attr("__name__"))));
    }
    // None stands for "not given", so an explicit zero=0.0 counts as a constant and is refused
    // with code 2 just as zero=0.02 is.
    const bool constants = !zero.is_none() || !ssd.is_none() || !mu.is_none();
    if (constants && (argument.automatic || argument.choice.code != CorrectionCode::KnownConstants)) {
        throw py::value_error("zero, ssd and mu go with code 1 only");
    }
    // k refers into argument.choice, so the assignments below fill the value returned. A constant
    // left at None keeps its default, and finiteRealOf raises for NaN, infinity or anything that
    // is not a number.
    InstrumentConstants& k = argument.choice.constants;
    if (!zero.is_none()) k.zeroError = finiteRealOf(zero, "zero");
    if (!ssd.is_none()) k.ssd = finiteRealOf(ssd, "ssd");
    if (!mu.is_none()) k.mu = finiteRealOf(mu, "mu");
    return argument;
}

// Works in three stages: the arguments are checked and copied under the GIL, the engine runs
// without it, and the outcome becomes an exception or a Result once the GIL is held again. Code
// that touches Python objects belongs in the first or last stage.
py::object refineProblem(py::object problemArgument, py::object code, py::object zero, py::object ssd, py::object mu) {
    const ProblemObject& problem = objectOf<ProblemObject>(problemArgument, "problem", "cohencell.Problem");
    const CodeArgument argument = codeArgumentOf(code, zero, ssd, mu);
    // No file is read here, so the outcome of a read is filled in by hand from the Problem: its
    // data, its warnings and a header marked as complete.
    ReadOutcome read;
    read.problem = problem.problem;  // copied while the GIL is held: another thread may change the Problem
    read.problem.correction = argument.choice;
    read.headerComplete = true;
    read.warnings = problem.warnings;
    RefinementOptions options;
    // The choice goes into the options as well as into the problem. For "auto" it is still code
    // None at this point, and chooseCorrection tells the engine to select a code.
    options.correction = argument.choice;
    options.chooseCorrection = argument.automatic;
    // Owned jointly by the Result and the Lines, Correction and Candidate objects taken from it,
    // so each of them stays usable after the Result itself is gone.
    auto refined = std::make_shared<Refined>();
    refined->automatic = argument.automatic;
    // Kept apart from run.warnings, which also holds the refinement's warnings, so that
    // Result.problem can return a Problem with the reader's warnings alone.
    refined->readerWarnings = problem.warnings;
    // Declared outside the block because it is filled without the GIL and used after the GIL is
    // back.
    std::optional<std::string> failedReport;
    {
        // The order of these two guards matters. Destruction runs in reverse, so the thread's
        // locale and floating-point environment are restored before the GIL is taken again and
        // Python code can run, also when the engine throws.
        py::gil_scoped_release released;
        const EngineCall call;
        refined->run = refineReadProblem(std::move(read), options);
        // The report of a failed run is written inside the block, so that its numbers are
        // formatted while the engine's locale and floating-point settings are in force.
        if (refined->run.failure) failedReport = reportOf(refined->run);
    }
    // Tested a second time outside the block because a Python exception can be raised only with
    // the GIL held.
    if (refined->run.failure) raiseFailure(*refined->run.failure, refined->run.warnings, failedReport);
    return py::cast(ResultObject{std::move(refined)});
}

// ---------------------------------------------------------------- per-line arrays

template <typename T, typename Field>
py::array_t<T> column(const RefinedPtr& r, Field field) {
    // Backs the array properties of Lines: field picks one member of a LineResult and the cast
    // brings it to T. The array is a fresh copy, so writing to it in Python changes neither the
    // result nor an array fetched later.
    const std::vector<LineResult>& lines = r->run.result.lines;
    py::array_t<T> array(static_cast<py::ssize_t>(lines.size()));
    // The accessor for one dimension skips bounds checks. That holds because the array was made
    // with lines.size() elements and the loop stops there; an empty table gives an array of length
    // 0.
    auto out = array.template mutable_unchecked<1>();
    for (std::size_t i = 0; i < lines.size(); ++i) out(static_cast<py::ssize_t>(i)) = static_cast<T>(field(lines[i]));
    return array;
}

// A view of the table of lines: it shares ownership of the result and holds no copy of the lines.
struct LinesObject {
    RefinedPtr refined;
};

// A view of the correction. The code and constants come from run.problem.correction, and the
// account of how the code was chosen comes from selection(), which can be null.
struct CorrectionObject {
    RefinedPtr refined;
};

// A candidate is identified by its position in the selection's vector, and the shared pointer
// keeps that vector alive. The vector must therefore not change once a Result exists.
struct CandidateObject {
    RefinedPtr refined;
    std::size_t index;
    // Neither the selection nor the index is tested here. Correction.selection creates these
    // objects after its null check and with an index below the vector's size.
    const CorrectionCandidate& get() const { return refined->run.selection->candidates[index]; }
};

// Turns a value and its validity flag into a float or None, so a number the engine marked as
// undefined does not reach Python as if it were real. The explicit py::object gives both branches
// a common type.
py::object optionalReal(bool defined, double value) { return defined ? py::object(py::float_(value)) : py::none(); }

std::string sourceOf(const Refined& r) { return r.run.problem.source; }

py::str jsonOf(const Refined& r) {
    // The guard lives until the return value is complete, so the writer formats its numbers under
    // the C locale. The text is built anew from the stored result at each call.
    const EngineCall call;
    return textOf(writers::resultsJsonText(r.run.problem, r.run.result,
                                           writers::JsonSource{sourceOf(r), engineVersion(), r.run.warnings, r.selection()}));
}

py::str cifOf(const Refined& r) {
    // The same guard as for the JSON. The CIF gets its block name derived from the source, and
    // unlike the JSON it is given no list of warnings.
    const EngineCall call;
    return textOf(writers::formatCif(r.run.problem, r.run.result,
                                     writers::CifSource{writers::cifBlockName(sourceOf(r)), engineVersion(), r.selection()}));
}

py::bytes reportBytesOf(const Refined& r) {
    // Returned as bytes so that line ends and bytes that are not UTF-8 reach the caller unaltered;
    // a str would have to be encoded again and could have its line ends translated by a text file.
    const EngineCall call;
    return py::bytes(reportOf(r.run));
}

// Gives the source, the code and, where there is a cell, its refined parameters with their esds.
// Without a cell the text ends after the code.
std::string resultRepr(const Refined& r) {
    std::string text = "<cohencell.Result " + std::string(py::repr(textOf(sourceOf(r)))) + " code " +
                       std::to_string(codeOf(r.run.problem.correction.code));
    const std::optional<RefinedCellResult>& cell = r.run.result.cell;
    if (cell) {
        const EngineCall call;
        // The first parameter follows a colon and the later ones a comma, so two parameters read
        // ": ... , ..." with nothing to trim at the end.
        const char* separator = ": ";
        // Lists the parameters that refinedCellParameters names for the crystal system, not simply
        // all six members of the cell.
        for (const CellParameter p : refinedCellParameters(r.run.problem.crystalSystem)) {
            // The switch has no default and v is dereferenced right after it, so a new
            // CellParameter needs a case of its own here.
            const ValueWithError* v = nullptr;
            switch (p) {
                case CellParameter::A: v = &cell->a; break;
                case CellParameter::B: v = &cell->b; break;
                case CellParameter::C: v = &cell->c; break;
                case CellParameter::Alpha: v = &cell->alpha; break;
                case CellParameter::Beta: v = &cell->beta; break;
                case CellParameter::Gamma: v = &cell->gamma; break;
            }
            text += separator + std::string(cellParameterName(p)) + " = " + writers::formatWithEsd(v->value, v->esd);
            separator = ", ";
        }
    }
    return text + ">";
}

}  // namespace

// Registers the classes before those that return them, such as NestedTest before Candidate and
// Lines before Result, so that pybind11 can put the Python names in the signatures it generates.
// Value alone gets a constructor; the other objects come from a refinement.
void bindRefine(py::module_& m) {
    // Iteration yields value and then esd, so "value, esd = v" unpacks one. Equality is by content
    // and __hash__ is None, so a Value cannot be a dict key or a set member.
    py::class_<ValueWithError>(m, "Value", "A refined quantity and its estimated standard deviation (esd).")
        .def(py::init([](double value, double esd) { return ValueWithError{value, esd}; }), py::arg("value"),
             py::arg("esd") = 0.0)
        .def_readonly("value", &ValueWithError::value)
        .def_readonly("esd", &ValueWithError::esd)
        .def("__iter__", [](const ValueWithError& v) { return py::iter(py::make_tuple(v.value, v.esd)); })
        .def("__eq__",
             [](const ValueWithError& x, py::object y) {
                 // Another type compares unequal instead of raising: Value(1.0) == 1.0 is False,
                 // and so is a comparison with the tuple (1.0, 0.0).
                 if (!py::isinstance<ValueWithError>(y)) return false;
                 const ValueWithError& other = y.cast<const ValueWithError&>();
                 // The comparison is exact, without a tolerance from the esd, and a Value holding
                 // NaN is not equal even to itself.
                 return x.value == other.value && x.esd == other.esd;
             })
        .def("__str__",
             [](const ValueWithError& v) {
                 const EngineCall call;
                 return writers::formatWithEsd(v.value, v.esd);
             },
             "value(esd) as crystallographers quote it: 4.9134(2)")
        .def("__repr__",
             [](const ValueWithError& v) {
                 // Python's float repr gives digits that read back as the same double, so
                 // Value(4.9134, esd=0.0002) evaluates to an equal Value, whereas str rounds to
                 // suit the esd.
                 return "Value(" + std::string(py::repr(py::float_(v.value))) + ", esd=" +
                        std::string(py::repr(py::float_(v.esd))) + ")";
             })
        .attr("__hash__") = py::none();

    // Each member is returned as a reference into the Cell that keeps the Cell alive, so a Value
    // taken from it can be held on its own.
    py::class_<RefinedCellResult>(m, "Cell",
                                  "The refined cell: a, b, c (Angstrom), alpha, beta, gamma (degrees), volume (A^3), "
                                  "each a Value.")
        .def_readonly("a", &RefinedCellResult::a)
        .def_readonly("b", &RefinedCellResult::b)
        .def_readonly("c", &RefinedCellResult::c)
        .def_readonly("alpha", &RefinedCellResult::alpha)
        .def_readonly("beta", &RefinedCellResult::beta)
        .def_readonly("gamma", &RefinedCellResult::gamma)
        .def_readonly("volume", &RefinedCellResult::volume);

    // These are the terms as results with esds. The constants passed in for code 1 are found as
    // plain numbers in Correction.zero, ssd and mu.
    py::class_<CorrectionResult>(m, "Instrument",
                                 "The instrumental terms: zero error (degrees of 2-theta), ssd (specimen "
                                 "displacement, mm), mu (1/mm), and the correction function A + B cos(theta) + "
                                 "C sin(2 theta) (degrees of 2-theta), each a Value.")
        .def_readonly("zero", &CorrectionResult::zeroError)
        .def_readonly("ssd", &CorrectionResult::ssd)
        .def_readonly("mu", &CorrectionResult::mu)
        .def_readonly("A", &CorrectionResult::a)
        .def_readonly("B", &CorrectionResult::b)
        .def_readonly("C", &CorrectionResult::c);

    // sdDefined decides whether the deviation is shown, as N - 1 is 0 for one line. The factor 1e5
    // is already in sum_vc: misfits adding up to 0.00002 give 2.
    py::class_<ResidualSums>(m, "Sums", "The closing sums of the table of lines.")
        .def_readonly("sum_delta_two_theta", &ResidualSums::sumDelta, "degrees")
        .def_property_readonly(
            "sd_delta_two_theta", [](const ResidualSums& s) { return optionalReal(s.sdDefined, s.sdDelta); },
            "root mean square of Delta 2-theta with N - 1, degrees; None for a single line")
        .def_readonly("sum_vc", &ResidualSums::sumVcTimes1e5, "sum of the Q misfits Qcalc - Qcor times 1e5 (in units of 1e-5 / A^2, as the report's column), unrounded");

    // When defined is False, f and p are None, while against, added_terms and freedom can still be
    // read.
    py::class_<NestedTest>(m, "NestedTest", "One F-test of a correction code against a simpler one nested in it.")
        .def_property_readonly("against", [](const NestedTest& t) { return codeOf(t.against); })
        .def_readonly("defined", &NestedTest::defined)
        .def_property_readonly("f", [](const NestedTest& t) { return optionalReal(t.defined, t.f); })
        .def_readonly("added_terms", &NestedTest::addedTerms)
        .def_readonly("freedom", &NestedTest::freedom)
        .def_property_readonly("p", [](const NestedTest& t) { return optionalReal(t.defined, t.p); });

    // A code that could not be refined stays in the list: refined is False, its deviation and
    // weighted squares are None, and failure gives the message if one was recorded.
    py::class_<CandidateObject>(m, "Candidate", "One correction code refined in the choice of code 'auto'.")
        .def_property_readonly("code", [](const CandidateObject& c) { return codeOf(c.get().code); })
        .def_property_readonly("parameters", [](const CandidateObject& c) { return c.get().parameters; })
        .def_property_readonly("refined", [](const CandidateObject& c) { return c.get().refined; })
        .def_property_readonly("lines_in_fit", [](const CandidateObject& c) { return c.get().linesInFit; })
        .def_property_readonly("sd_delta_two_theta",
                               [](const CandidateObject& c) {
                                   const CorrectionCandidate& k = c.get();
                                   // Both conditions are needed: a failed candidate has no fit to
                                   // quote, and a refined one may still have too few lines for a
                                   // deviation.
                                   return optionalReal(k.refined && k.result.sums.sdDefined, k.result.sums.sdDelta);
                               })
        .def_property_readonly("weighted_squares",
                               [](const CandidateObject& c) {
                                   return optionalReal(c.get().refined, c.get().weightedSquares);
                               })
        .def_property_readonly("tests", [](const CandidateObject& c) { return c.get().tests; })
        .def_property_readonly("cell_difference_from_code_5_esd",
                               [](const CandidateObject& c) {
                                   const CorrectionCandidate& k = c.get();
                                   // The comparison with code 5 is reported for ZeroError and
                                   // Displacement only. Other codes give None, so that the
                                   // member's stored number is not taken for a measured
                                   // difference.
                                   return optionalReal(k.code == CorrectionCode::ZeroError || k.code == CorrectionCode::Displacement, k.cellDifferenceFromBoth);
                               })
        .def_property_readonly("esd_growth_with_code_5",
                               [](const CandidateObject& c) {
                                   const CorrectionCandidate& k = c.get();
                                   // Follows the same condition as the cell difference, so the two
                                   // properties are either both numbers or both None.
                                   return optionalReal(k.code == CorrectionCode::ZeroError || k.code == CorrectionCode::Displacement, k.esdGrowthWithBoth);
                               })
        .def_property_readonly("failure",
                               [](const CandidateObject& c) -> py::object {
                                   const CorrectionCandidate& k = c.get();
                                   // The failure is optional even for a candidate that was not
                                   // refined, so it is tested before its message is read.
                                   if (k.refined || !k.result.failure) return py::none();
                                   return textOf(k.result.failure->message);
                               })
        .def("__repr__", [](const CandidateObject& c) {
            return "<cohencell.Candidate code " + std::to_string(codeOf(c.get().code)) +
                   (c.get().refined ? "" : " (failed)") + ">";
        });

    // After "auto", code is the one the engine settled on, while requested still says "auto"; with
    // a fixed code the two agree.
    py::class_<CorrectionObject>(m, "Correction",
                                 "The instrumental correction of a refinement: the code refined, code 1's constants, "
                                 "and for code 'auto' how the code was chosen.")
        .def_property_readonly("code", [](const CorrectionObject& c) { return codeOf(c.refined->run.problem.correction.code); })
        .def_property_readonly("zero",
                               [](const CorrectionObject& c) {
                                   return c.refined->run.problem.correction.constants.zeroError;
                               })
        .def_property_readonly("ssd",
                               [](const CorrectionObject& c) { return c.refined->run.problem.correction.constants.ssd; })
        .def_property_readonly("mu",
                               [](const CorrectionObject& c) { return c.refined->run.problem.correction.constants.mu; })
        .def_property_readonly("requested",
                               [](const CorrectionObject& c) -> py::object {
                                   // The problem holds the chosen code by now, so only the
                                   // automatic flag still tells that the choice was left to the
                                   // engine.
                                   if (c.refined->automatic) return py::str("auto");
                                   return py::int_(codeOf(c.refined->run.problem.correction.code));
                               })
        .def_property_readonly("level",
                               [](const CorrectionObject& c) -> py::object {
                                   // level, selection and reason share this rule: they are None
                                   // when the run holds no selection.
                                   const CorrectionSelection* s = c.refined->selection();
                                   return s != nullptr ? py::object(py::float_(s->level)) : py::none();
                               })
        .def_property_readonly("selection",
                               [](const CorrectionObject& c) -> py::object {
                                   const CorrectionSelection* s = c.refined->selection();
                                   if (s == nullptr) return py::none();
                                   // A new list is built at each access, in the order of the
                                   // engine's vector. Each entry carries its own share of the
                                   // result, so a Candidate outlives both the list and the
                                   // Correction.
                                   py::list candidates;
                                   for (std::size_t i = 0; i < s->candidates.size(); ++i)
                                       candidates.append(py::cast(CandidateObject{c.refined, i}));
                                   return candidates;
                               })
        .def_property_readonly("reason",
                               [](const CorrectionObject& c) -> py::object {
                                   const CorrectionSelection* s = c.refined->selection();
                                   return s != nullptr ? py::object(textOf(s->reason)) : py::none();
                               })
        .def("__repr__", [](const CorrectionObject& c) {
            return "<cohencell.Correction code " + std::to_string(codeOf(c.refined->run.problem.correction.code)) +
                   (c.refined->automatic ? " (chosen)" : "") + ">";
        });

    // Each property access walks the whole table and builds an array. Reading lines.h[i] inside a
    // loop over n lines thus copies n times n values; fetch the array once before the loop.
    py::class_<LinesObject>(m, "Lines",
                            "The table of observed and calculated lines as numpy arrays, line i at index i - 1 "
                            "(degrees, Angstrom, 1/A^2).")
        .def("__len__", [](const LinesObject& l) { return l.refined->run.result.lines.size(); })
        .def_property_readonly("h", [](const LinesObject& l) { return column<std::int32_t>(l.refined, [](const LineResult& x) { return x.h; }); })
        .def_property_readonly("k", [](const LinesObject& l) { return column<std::int32_t>(l.refined, [](const LineResult& x) { return x.k; }); })
        .def_property_readonly("l", [](const LinesObject& l) { return column<std::int32_t>(l.refined, [](const LineResult& x) { return x.l; }); })
        .def_property_readonly("weight", [](const LinesObject& l) { return column<double>(l.refined, [](const LineResult& x) { return x.weight; }); })
        .def_property_readonly("source_line", [](const LinesObject& l) { return column<std::int32_t>(l.refined, [](const LineResult& x) { return x.sourceLine; }); })
        .def_property_readonly("two_theta_obs", [](const LinesObject& l) { return column<double>(l.refined, [](const LineResult& x) { return x.twoThetaObs; }); })
        .def_property_readonly("two_theta_cor", [](const LinesObject& l) { return column<double>(l.refined, [](const LineResult& x) { return x.twoThetaCor; }); })
        .def_property_readonly("two_theta_calc", [](const LinesObject& l) { return column<double>(l.refined, [](const LineResult& x) { return x.twoThetaCalc; }); })
        .def_property_readonly("delta_two_theta", [](const LinesObject& l) { return column<double>(l.refined, [](const LineResult& x) { return x.deltaTwoTheta; }); })
        .def_property_readonly("d_obs", [](const LinesObject& l) { return column<double>(l.refined, [](const LineResult& x) { return x.dObs; }); })
        .def_property_readonly("d_calc", [](const LinesObject& l) { return column<double>(l.refined, [](const LineResult& x) { return x.dCalc; }); })
        .def_property_readonly("q_obs", [](const LinesObject& l) { return column<double>(l.refined, [](const LineResult& x) { return x.qObs; }); })
        .def_property_readonly("q_cor", [](const LinesObject& l) { return column<double>(l.refined, [](const LineResult& x) { return x.qCor; }); })
        .def_property_readonly("q_calc", [](const LinesObject& l) { return column<double>(l.refined, [](const LineResult& x) { return x.qCalc; }); });

    // The properties read the shared Refined. lines and correction return views that keep it
    // alive, while cell, instrument and sums return copies.
    py::class_<ResultObject>(m, "Result", "A completed refinement (cohencell.refine).")
        .def_property_readonly(
            "cell",
            [](const ResultObject& r) -> py::object {
                const std::optional<RefinedCellResult>& cell = r.refined->run.result.cell;
                // py::cast copies the cell because it is given an lvalue, so the Cell does not
                // depend on the lifetime of the result.
                return cell ? py::cast(*cell) : py::none();
            },
            "the refined Cell; None for the reference cell (crystal system 8)")
        .def_property_readonly(
            "axial_ratios",
            [](const ResultObject& r) {
                // The kind decides which ratios have a meaning, and only those become keys. Any
                // other kind leaves the dict empty, so callers should test for a key before
                // indexing.
                const AxialRatioResult& ratios = r.refined->run.result.ratios;
                py::dict d;
                if (ratios.kind == RatioKind::ABAndCB) {
                    d["a_over_b"] = ratios.aOverB;
                    d["c_over_b"] = ratios.cOverB;
                } else if (ratios.kind == RatioKind::CA) {
                    d["c_over_a"] = ratios.cOverA;
                }
                return d;
            },
            "a dict of Value: a_over_b and c_over_b, or c_over_a, or nothing")
        .def_property_readonly("instrument", [](const ResultObject& r) { return r.refined->run.result.correction; })
        .def_property_readonly("correction", [](const ResultObject& r) { return CorrectionObject{r.refined}; })
        .def_property_readonly("lines", [](const ResultObject& r) { return LinesObject{r.refined}; })
        .def_property_readonly("sums", [](const ResultObject& r) { return r.refined->run.result.sums; })
        .def_property_readonly("parameters", [](const ResultObject& r) { return r.refined->run.result.parameters; },
                               "refined parameters: cell slots and instrumental terms")
        .def_property_readonly("degrees_of_freedom",
                               [](const ResultObject& r) { return r.refined->run.result.degreesOfFreedom; })
        .def_property_readonly(
            "warnings", [](const ResultObject& r) { return textListOf(r.refined->run.warnings); },
            "the reader's warnings, then the refinement's (without \"warning: \"), as the JSON lists them")
        .def_property_readonly(
            "problem",
            [](const ResultObject& r) { return problemObjectOf(r.refined->run.problem, r.refined->readerWarnings); },
            "a copy of the problem as refined")
        .def("report", [](const ResultObject& r) { return reportBytesOf(*r.refined); },
             "the report file's bytes, CR LF and all, as `cohencell FILE.TRV --report R` writes them")
        .def("to_json", [](const ResultObject& r) { return jsonOf(*r.refined); },
             "the text `cohencell FILE.TRV --json J` writes")
        .def("to_cif", [](const ResultObject& r) { return cifOf(*r.refined); },
             "the text `cohencell FILE.TRV --cif C` writes")
        .def("__repr__", [](const ResultObject& r) { return resultRepr(*r.refined); });

    // zero, ssd and mu are keyword-only, so refine(p, 1, 0.02) raises TypeError. Their default
    // None lets codeArgumentOf tell a missing constant from 0.0, and code is taken as any object
    // because it may be an integer or a string.
    m.def("refine", &refineProblem, py::arg("problem"), py::arg("code") = 2, py::kw_only(),
          py::arg("zero") = py::none(), py::arg("ssd") = py::none(), py::arg("mu") = py::none(),
          "Refines the problem with correction code 1 to 5, or 'auto' (codes 2 to 5 compared by F-tests, as "
          "`cohencell --code auto`). zero (degrees of 2-theta), ssd (mm) and mu (1/mm) are code 1's known "
          "constants. A failure raises cohencell.Error with the command line's message and exit status.");
}

}  // namespace cohencell::python

// cohencell.Problem, its lines and cells, and read_trv: a problem read from
// a .TRV by the engine's reader, or built from Python values and checked at
// the boundary for what no .TRV can hold (a NaN, a non-integral index, more
// lines than a problem holds).
#include <pybind11/stl.h>

#include <utility>

#include "binding.hpp"

namespace cohencell::python {

namespace {

// Holds the Python side of a problem: the conversion and checking of its values, its reading from
// a file, its pickling and its bound classes. Python rows and numbers pass through lineOf, linesOf
// and cellOf whether they come from a constructor, a setter or a pickle, so the same refusals
// apply on each path. readTrv instead takes the problem from the engine's reader. Either way the
// problem holds no correction, which belongs to refine(). Comparison goes through sameData, which
// diagnose also uses to match a result to its problem.
constexpr const char* kDefaultSource = "problem";

// The title as the reader keeps it: its first 80 bytes, padded with blanks.
std::string title80(std::string title) {
    // The length counts bytes, not characters: a 90-byte title loses its last 10 bytes and a
    // 5-byte title gains 75 blanks. A cut may split a UTF-8 character; the leftover bytes still
    // reach Python through surrogateescape.
    if (title.size() > static_cast<std::size_t>(kTitleLength)) title.resize(static_cast<std::size_t>(kTitleLength));
    title.resize(static_cast<std::size_t>(kTitleLength), ' ');
    return title;
}

// The title without the blanks that pad it (as the JSON gives it).
std::string titleShown(const std::string& title) {
    // Blanks the caller put at the end cannot be told from the padding and go as well; a title of
    // blanks alone is shown as an empty string.
    std::string shown = title;
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    return shown;
}

std::string lineName(std::size_t i) { return "line " + std::to_string(i + 1); }

// A Line is copied whole, its source line included, while a plain row has no place in a file. `i`
// counts from 0 and serves only to name the line in messages.
ObservedLine lineOf(py::handle row, std::size_t i) {
    if (py::isinstance<ObservedLine>(row)) return row.cast<ObservedLine>();
    // Text and bytes are sequences to Python too; without these tests a string of four characters
    // would pass the length check and fail later with a less helpful message.
    if (!PySequence_Check(row.ptr()) || PyUnicode_Check(row.ptr()) || PyBytes_Check(row.ptr())) {
        throw py::type_error(lineName(i) + " must be a Line or a sequence (h, k, l, two_theta_obs[, weight]), not " +
                             std::string(py::str(py::type::handle_of(row).attr("__name__"))));
    }
    const py::sequence values = py::reinterpret_borrow<py::sequence>(row);
    const std::size_t n = py::len(values);
    if (n != 4 && n != 5) {
        raiseInput(lineName(i) + " must hold h, k, l, two_theta_obs and optionally weight, got " + std::to_string(n) +
                   " values");
    }
    ObservedLine line;
    line.h = integerOf(values[0], "h of " + lineName(i));
    line.k = integerOf(values[1], "k of " + lineName(i));
    line.l = integerOf(values[2], "l of " + lineName(i));
    line.twoThetaObs = finiteRealOf(values[3], "two_theta_obs of " + lineName(i));
    // A row of four values gets weight 1.0. Of the angle and the weight only finiteness is asked
    // here, not a range.
    line.weight = n == 5 ? finiteRealOf(values[4], "weight of " + lineName(i)) : 1.0;
    return line;
}

[[noreturn]] void tooManyLines(const std::string& count) {
    raiseInput("more than " + std::to_string(kMaxReflections) + " reflection lines (" + count +
               "); a problem holds at most " + std::to_string(kMaxReflections));
}

// Rows of (h, k, l, two_theta_obs[, weight]) or Line objects: a list, a
// tuple, a generator, a numpy array of 4 or 5 columns. The count is checked
// before any row is converted, so a huge array costs nothing.
std::vector<ObservedLine> linesOf(py::handle rows) {
    if (rows.is_none() || PyUnicode_Check(rows.ptr()) || PyBytes_Check(rows.ptr()) || !py::hasattr(rows, "__iter__")) {
        throw py::type_error("lines must be an iterable of rows (h, k, l, two_theta_obs[, weight]), not " +
                             std::string(py::str(py::type::handle_of(rows).attr("__name__"))));
    }
    // A generator has no length, so it skips this test and is counted in the loop instead.
    if (py::hasattr(rows, "__len__")) {
        const std::size_t n = py::len(rows);
        if (n > static_cast<std::size_t>(kMaxReflections)) tooManyLines("got " + std::to_string(n));
    }
    std::vector<ObservedLine> lines;
    for (py::handle row : rows) {
        // Tested before the row is added: exactly kMaxReflections rows pass, and the next one
        // raises. An endless generator therefore stops too.
        if (lines.size() == static_cast<std::size_t>(kMaxReflections)) tooManyLines("got more");
        lines.push_back(lineOf(row, lines.size()));
    }
    return lines;
}

// Each element is a copy, so changing the returned list leaves the problem as it was; the lines
// setter is the way to replace them.
py::list lineList(const std::vector<ObservedLine>& lines) {
    py::list list;
    for (const ObservedLine& line : lines) list.append(py::cast(line));
    return list;
}

// Python's repr gives the shortest digits that read back to the same double: 1.5405981 stays
// 1.5405981, where std::to_string would cut it to 1.540598.
std::string format(double value) { return std::string(py::repr(py::float_(value))); }

std::string cellRepr(const CellDimensions& c) {
    return "CellDimensions(a=" + format(c.a) + ", b=" + format(c.b) + ", c=" + format(c.c) + ", alpha=" +
           format(c.alpha) + ", beta=" + format(c.beta) + ", gamma=" + format(c.gamma) + ")";
}

// Exact comparison without a tolerance: the question is whether the data are the same, not whether
// they are close.
bool sameCell(const CellDimensions& x, const CellDimensions& y) {
    return x.a == y.a && x.b == y.b && x.c == y.c && x.alpha == y.alpha && x.beta == y.beta && x.gamma == y.gamma;
}

// sourceLine is left out, so a line read from a file equals the same line typed in Python.
bool sameLine(const ObservedLine& x, const ObservedLine& y) {
    return x.h == y.h && x.k == y.k && x.l == y.l && x.twoThetaObs == y.twoThetaObs && x.weight == y.weight;
}

// Each value is converted as it is assigned, and the first one refused raises; the half-filled
// object is then discarded and never reaches Python.
ProblemObject makeProblem(py::object wavelength, py::object radius, py::object crystalSystem, py::object trialCell,
                          py::object lines, py::object title, py::object source) {
    ProblemObject object;
    Problem& p = object.problem;
    p.source = bytesOf(source, "source");
    p.title = title80(bytesOf(title, "title"));
    p.wavelength = finiteRealOf(wavelength, "wavelength");
    p.radius = finiteRealOf(radius, "radius");
    p.crystalSystem = CrystalSystem{integerOf(crystalSystem, "crystal_system")};  // as given: refine() refuses a code outside 1-8
    p.trialCell = cellOf(trialCell, "trial_cell");
    p.lines = linesOf(lines);
    p.correction = CorrectionChoice{CorrectionCode::None, {}};
    return object;
}

// A problem as plain values for pickle (multiprocessing hands problems to
// other processes so); every value is checked again when it is read back.
py::tuple problemState(const ProblemObject& o) {
    // The order of these nine items is a contract with problemFromState, which reads them by
    // position. Source, title and warnings travel as bytes, so text that is not UTF-8 survives
    // unchanged. The correction is left out, because makeProblem sets it to None again.
    const Problem& p = o.problem;
    const CellDimensions& c = p.trialCell;
    py::list lines, warnings;
    for (const ObservedLine& x : p.lines) lines.append(py::make_tuple(x.h, x.k, x.l, x.twoThetaObs, x.weight, x.sourceLine));
    for (const std::string& w : o.warnings) warnings.append(py::bytes(w));
    return py::make_tuple(py::bytes(p.source), py::bytes(p.title), p.wavelength, p.radius, codeOf(p.crystalSystem),
                          py::make_tuple(c.a, c.b, c.c, c.alpha, c.beta, c.gamma), p.trialCellLine, lines, warnings);
}

ProblemObject problemFromState(const py::tuple& state) {
    if (state.size() != 9) throw py::value_error("not the state of a cohencell.Problem");
    // The state begins with source and title, whereas makeProblem takes them last, hence the
    // indices 2 to 5, then 1 and 0. The lines start out empty because their file positions need
    // separate treatment below.
    ProblemObject o = makeProblem(state[2], state[3], state[4], state[5], py::list(), state[1], state[0]);
    o.problem.trialCellLine = integerOf(state[6], "trial cell line");
    py::list rows;
    std::vector<std::int32_t> places;
    // Each stored line has six values, but a row may have at most five. The sixth, the source
    // line, is set aside in `places` in the same order.
    for (py::handle row : state[7]) {
        const py::tuple values = py::reinterpret_borrow<py::tuple>(row);
        if (values.size() != 6) throw py::value_error("not the state of a cohencell.Problem");
        rows.append(py::make_tuple(values[0], values[1], values[2], values[3], values[4]));
        places.push_back(integerOf(values[5], "source line"));
    }
    o.problem.lines = linesOf(rows);
    // linesOf returns one line per row or raises, so places[i] belongs to lines[i] and the index
    // stays in range.
    for (std::size_t i = 0; i < places.size(); ++i) o.problem.lines[i].sourceLine = places[i];
    for (py::handle w : state[8]) o.warnings.push_back(bytesOf(w, "warning"));
    return o;
}

// The path is converted first, because that needs Python, and the reading then runs without the
// GIL. Failure and object are declared outside the block so that the exception or the result can
// be made after it.
py::object readTrv(py::object pathArgument) {
    const std::string path = pathBytesOf(pathArgument);
    ProblemObject object;
    std::optional<Failure> failure;
    {
        py::gil_scoped_release released;
        const EngineCall call;
        InputOpening input = openAndTestInput(path);
        if (input.failure) {
            failure = input.failure;
        } else {
            ReadOutcome read = readInputFile(input.file, path, CorrectionChoice{CorrectionCode::None, {}});
            object.problem = std::move(read.problem);
            // Taken over even when the read failed, so that the exception raised below can carry
            // the warnings found before the failure.
            object.warnings = std::move(read.warnings);
            failure = std::move(read.failure);
        }
    }
    if (failure) raiseFailure(*failure, object.warnings);
    return py::cast(std::move(object));
}

}  // namespace

CellDimensions cellOf(py::handle value, const std::string& what) {
    // Copied without a new check: an instance built in Python already came through this function,
    // and its fields are read-only there.
    if (py::isinstance<CellDimensions>(value)) return value.cast<CellDimensions>();
    static const char* const kNames[] = {"a", "b", "c", "alpha", "beta", "gamma"};
    double v[6] = {};
    // Tested before the sequence case because PySequence_Check is also true for a mapping class
    // written in Python with __getitem__, which would then be indexed by number. Keys beyond the
    // six are ignored.
    if (py::hasattr(value, "keys") && py::hasattr(value, "__getitem__")) {
        for (int i = 0; i < 6; ++i) {
            if (!value.attr("__contains__")(kNames[i]).cast<bool>()) {
                raiseInput(what + " needs a, b, c, alpha, beta and gamma; " + kNames[i] + " is missing");
            }
            v[i] = finiteRealOf(value[py::str(kNames[i])], what + " " + kNames[i]);
        }
    } else if (PySequence_Check(value.ptr()) && !PyUnicode_Check(value.ptr()) && !PyBytes_Check(value.ptr())) {
        // Lists, tuples and numpy arrays arrive here. A generator is no sequence and ends in the
        // TypeError below.
        const py::sequence values = py::reinterpret_borrow<py::sequence>(value);
        if (py::len(values) != 6) {
            raiseInput(what + " must hold six numbers (a, b, c, alpha, beta, gamma), got " +
                       std::to_string(py::len(values)));
        }
        // The names follow the order of the values, so a NaN in the fourth place of a trial cell
        // is reported as "trial_cell alpha".
        for (int i = 0; i < 6; ++i) v[i] = finiteRealOf(values[static_cast<std::size_t>(i)], what + " " + kNames[i]);
    } else {
        throw py::type_error(what + " must be a CellDimensions, six numbers or a mapping of a ... gamma, not " +
                             std::string(py::str(py::type::handle_of(value).attr("__name__"))));
    }
    return CellDimensions{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// Titles are compared in their stored, padded form. The comparison of the line counts has to come
// before the loop, which indexes both vectors with the size of the first.
bool sameData(const Problem& a, const Problem& b) {
    if (a.title != b.title || a.wavelength != b.wavelength || a.radius != b.radius ||
        a.crystalSystem != b.crystalSystem || !sameCell(a.trialCell, b.trialCell) || a.lines.size() != b.lines.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.lines.size(); ++i)
        if (!sameLine(a.lines[i], b.lines[i])) return false;
    return true;
}

py::object problemObjectOf(const Problem& problem, const std::vector<std::string>& warnings) {
    ProblemObject object{problem, warnings};
    // The problem comes from a refinement and has its correction set; it is reset on the copy,
    // since a Python Problem carries none.
    object.problem.correction = CorrectionChoice{CorrectionCode::None, {}};
    return py::cast(std::move(object));
}

void bindProblem(py::module_& m) {
    // Fields are read-only, so a cell is replaced, not edited. Since equality goes by value,
    // __hash__ is set to None and a cell cannot be a dict key or a set member.
    py::class_<CellDimensions>(m, "CellDimensions",
                               "Direct cell dimensions: a, b, c in Angstrom, alpha, beta, gamma in degrees.")
        .def(py::init([](py::object a, py::object b, py::object c, py::object alpha, py::object beta, py::object gamma) {
                 // Packing the arguments into a tuple reuses the sequence path of cellOf, so a bad
                 // value is named as, for example, "cell beta".
                 return cellOf(py::make_tuple(a, b, c, alpha, beta, gamma), "cell");
             }),
             py::arg("a"), py::arg("b"), py::arg("c"), py::arg("alpha"), py::arg("beta"), py::arg("gamma"))
        .def_readonly("a", &CellDimensions::a)
        .def_readonly("b", &CellDimensions::b)
        .def_readonly("c", &CellDimensions::c)
        .def_readonly("alpha", &CellDimensions::alpha)
        .def_readonly("beta", &CellDimensions::beta)
        .def_readonly("gamma", &CellDimensions::gamma)
        .def("__iter__",
             [](const CellDimensions& c) { return py::iter(py::make_tuple(c.a, c.b, c.c, c.alpha, c.beta, c.gamma)); })
        .def("__eq__", [](const CellDimensions& x, py::object y) {
            // The type test must come first, as the cast would throw for a foreign object;
            // comparing with one gives False.
            return py::isinstance<CellDimensions>(y) && sameCell(x, y.cast<CellDimensions>());
        })
        .def("__repr__", &cellRepr)
        .attr("__hash__") = py::none();

    py::class_<ObservedLine>(m, "Line",
                             "One indexed powder line as read: h k l, the observed 2-theta (degrees) and the "
                             "weight its equation is multiplied by.")
        .def(py::init([](py::object h, py::object k, py::object l, py::object twoTheta, py::object weight) {
                 return lineOf(py::make_tuple(h, k, l, twoTheta, weight), 0);
             }),
             py::arg("h"), py::arg("k"), py::arg("l"), py::arg("two_theta_obs"), py::arg("weight") = 1.0)
        .def_readonly("h", &ObservedLine::h)
        .def_readonly("k", &ObservedLine::k)
        .def_readonly("l", &ObservedLine::l)
        .def_readonly("two_theta_obs", &ObservedLine::twoThetaObs, "degrees, as read")
        .def_readonly("weight", &ObservedLine::weight)
        .def_readonly("source_line", &ObservedLine::sourceLine,
                      "line of the input file where the reflection ends; 0 when not from a file")
        .def("__eq__",
             [](const ObservedLine& x, py::object y) {
                 return py::isinstance<ObservedLine>(y) && sameLine(x, y.cast<ObservedLine>());
             })
        .def("__repr__",
             [](const ObservedLine& x) {
                 // Written as a constructor call, such as Line(1, 1, 0, 28.44, weight=1.0), which
                 // builds an equal line; the source line is not shown.
                 return "Line(" + std::to_string(x.h) + ", " + std::to_string(x.k) + ", " + std::to_string(x.l) + ", " +
                        format(x.twoThetaObs) + ", weight=" + format(x.weight) + ")";
             })
        .attr("__hash__") = py::none();

    // The constructor takes keywords only, so wavelength and radius, both plain numbers, cannot be
    // swapped by position. Each setter converts before it assigns: a refused value raises and
    // leaves the old one in place. The getters return copies, so editing a returned list does not
    // reach the problem.
    py::class_<ProblemObject>(m, "Problem",
                              "A refinement problem: what a .TRV holds (title, wavelength, radius, crystal system, "
                              "trial cell, indexed lines). read_trv() reads one; Problem(...) builds one.")
        .def(py::init(&makeProblem), py::kw_only(), py::arg("wavelength"), py::arg("radius"), py::arg("crystal_system"),
             py::arg("trial_cell"), py::arg("lines"), py::arg("title") = "", py::arg("source") = kDefaultSource)
        .def_property(
            "source", [](const ProblemObject& o) { return textOf(o.problem.source); },
            [](ProblemObject& o, py::object v) { o.problem.source = bytesOf(v, "source"); },
            "how the input is named in messages, in the JSON's \"input\" and in the CIF block name")
        .def_property(
            "title", [](const ProblemObject& o) { return textOf(titleShown(o.problem.title)); },
            [](ProblemObject& o, py::object v) { o.problem.title = title80(bytesOf(v, "title")); },
            "the title without the blanks that pad it to 80 characters (longer titles are cut, as the reader cuts them)")
        .def_property(
            "wavelength", [](const ProblemObject& o) { return o.problem.wavelength; },
            [](ProblemObject& o, py::object v) { o.problem.wavelength = finiteRealOf(v, "wavelength"); }, "Angstrom")
        .def_property(
            "radius", [](const ProblemObject& o) { return o.problem.radius; },
            [](ProblemObject& o, py::object v) { o.problem.radius = finiteRealOf(v, "radius"); },
            "diffractometer radius, mm")
        .def_property(
            "crystal_system", [](const ProblemObject& o) { return codeOf(o.problem.crystalSystem); },
            [](ProblemObject& o, py::object v) { o.problem.crystalSystem = CrystalSystem{integerOf(v, "crystal_system")}; },
            "the .TRV's code, 1 to 8 (cohencell.CRYSTAL_SYSTEMS)")
        .def_property(
            "trial_cell", [](const ProblemObject& o) { return o.problem.trialCell; },
            [](ProblemObject& o, py::object v) { o.problem.trialCell = cellOf(v, "trial_cell"); },
            "CellDimensions; set from one, from six numbers or from a mapping of a ... gamma")
        .def_property(
            "lines", [](const ProblemObject& o) { return lineList(o.problem.lines); },
            [](ProblemObject& o, py::object v) { o.problem.lines = linesOf(v); },
            "a list of Line (copies: assign a new list to change them)")
        .def_property_readonly(
            "warnings", [](const ProblemObject& o) { return textListOf(o.warnings); },
            "the reader's warnings when read from a file (without \"warning: \")")
        .def(py::pickle(&problemState, &problemFromState))
        .def("copy", [](const ProblemObject& o) { return o; })
        .def("__copy__", [](const ProblemObject& o) { return o; })
        .def("__deepcopy__", [](const ProblemObject& o, py::object) { return o; })
        .def("__eq__",
             [](const ProblemObject& x, py::object y) {
                 // Source and warnings do not count, so a problem read from a file equals one
                 // built in Python from the same numbers.
                 return py::isinstance<ProblemObject>(y) && sameData(x.problem, y.cast<const ProblemObject&>().problem);
             })
        .def("__repr__",
             [](const ProblemObject& o) {
                 // repr also escapes the surrogates that stand for bytes outside UTF-8; without
                 // it, turning such a source name into a std::string would fail.
                 return "<cohencell.Problem " + std::string(py::repr(textOf(o.problem.source))) + ": crystal system " +
                        std::to_string(codeOf(o.problem.crystalSystem)) + ", " + std::to_string(o.problem.lines.size()) +
                        " lines>";
             })
        .attr("__hash__") = py::none();

    // The path may be a str, bytes or an os.PathLike object; pathBytesOf settles that before the
    // reader is called.
    m.def("read_trv", &readTrv, py::arg("path"),
          "Reads a .TRV file with the engine's reader (the exact name, else the one file of its folder that matches it "
          "ignoring case). A file that cannot be read raises cohencell.Error with the command line's message.");
}

}  // namespace cohencell::python

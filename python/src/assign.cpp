// cohencell.assign and cohencell.Assignment: a peak list and a trial cell to
// an indexed .TRV, as cohencell-assign makes it (assignPeakList on the bytes
// of the peak file, the same road as prog/cohencell-assign), then the
// written file read back and refined as its refine command refines it.
//
// The peak list is a path, read within the programs' limits, or the file's
// content. The GIL is released while the file is read and the engine works.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include "binding.hpp"
#include "cohencell/assign.hpp"
#include "cohencell/output_files.hpp"

namespace cohencell::python {

namespace {

// The name of the .TRV in the refine command, the table and the JSON, as
// cohencell-assign -o OUT.TRV names it; also the source of the problem read
// back, so that its report and JSON are those of `cohencell OUT.TRV`.
constexpr const char* kTrvName = "OUT.TRV";
constexpr const char* kDefaultContentName = "peaks";
constexpr const char* kPeakFileKind = "peak file";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Everything one assign() call produced; the Assignment and its peaks share it.
struct Assigned {
    AssignRun run;
    std::string peakName;  // the path as given, or the name of the content
    std::string peakPath;  // the path read; empty for content
    std::vector<std::string> warnings, notes;  // run.messages by level
    // The written .TRV read back (the reader's warnings with it); absent if
    // it could not be read, which would be a fault of the writer.
    std::optional<ProblemObject> written;
    RefinedPtr refined;  // that problem refined with the run's code; null unless complete
};
using AssignedPtr = std::shared_ptr<const Assigned>;

struct AssignmentObject {
    AssignedPtr assigned;
};

struct PeaksObject {
    AssignedPtr assigned;
};

// ---------------------------------------------------------------- the peak list argument

struct PeakSource {
    bool isPath = false;
    std::string path;     // the file to read
    std::string content;  // the file's bytes given
    std::string name;     // in messages and the default title
};

bool holdsLineEnd(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string typeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

// A str or bytes with a line end is a file's content, without one a path; an
// os.PathLike is a path; a bytearray or memoryview is content.
PeakSource peakSourceOf(py::handle peaks, py::handle name) {
    PeakSource source;
    const bool text = PyUnicode_Check(peaks.ptr()) || PyBytes_Check(peaks.ptr());
    if (text) {
        std::string bytes = bytesOf(peaks, "peaks");
        if (holdsLineEnd(bytes)) {
            source.content = std::move(bytes);
        } else {
            source.isPath = true;
        }
    } else if (py::hasattr(peaks, "__fspath__")) {
        source.isPath = true;
    } else if (PyObject_CheckBuffer(peaks.ptr())) {
        const py::bytes bytes = py::reinterpret_steal<py::bytes>(PyBytes_FromObject(peaks.ptr()));
        if (!bytes) throw py::error_already_set();
        source.content = std::string(bytes);
    } else {
        throw py::type_error("peaks must be a path (str, bytes or os.PathLike) or the peak file's content (str or "
                             "bytes with its line ends), not " + typeName(peaks));
    }
    if (source.isPath) {
        if (!name.is_none()) {
            throw py::value_error("name names a peak list given as content; a file is named by its path");
        }
        source.path = pathBytesOf(peaks);
        source.name = source.path;
    } else {
        source.name = name.is_none() ? std::string(kDefaultContentName) : bytesOf(name, "name");
    }
    return source;
}

// The bytes of the peak list within the limits of the programs: a file as
// cohencell-assign reads it (the same messages), content through the same
// reader, so that the limits and their messages are the file's.
FileBytes peakBytesOf(const PeakSource& source) {
    if (source.isPath) {
        OpenedFile opened = openForReading(source.path, kPeakFileKind);
        if (opened.failure) return FileBytes{{}, opened.failure};
        return readBoundedFile(opened.file.get(), source.path, kPeakFileKind);
    }
    if (source.content.empty()) return FileBytes{};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> memory(
        fmemopen(const_cast<char*>(source.content.data()), source.content.size(), "rb"), &std::fclose);
    if (!memory) {
        const int reason = errno;
        Failure failure;
        failure.kind = FailureKind::Other;
        failure.message = "cannot read peak file " + source.name + ": " + std::strerror(reason);
        return FileBytes{{}, failure};
    }
    return readBoundedFile(memory.get(), source.name, kPeakFileKind);
}

// ---------------------------------------------------------------- the other arguments

// A cell of six values as the request takes it: CellDimensions, a mapping
// of a ... gamma, or a sequence of numbers (of any length: the engine's
// check says a wrong count as cohencell-assign does).
std::vector<double> cellValuesOf(py::handle value, const std::string& what) {
    if (py::isinstance<CellDimensions>(value) || (py::hasattr(value, "keys") && py::hasattr(value, "__getitem__"))) {
        const CellDimensions c = cellOf(value, what);
        return {c.a, c.b, c.c, c.alpha, c.beta, c.gamma};
    }
    if (!PySequence_Check(value.ptr()) || PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr())) {
        throw py::type_error(what + " must be a CellDimensions, six numbers or a mapping of a ... gamma, not " +
                             typeName(value));
    }
    static const char* const kNames[] = {"a", "b", "c", "alpha", "beta", "gamma"};
    std::vector<double> values;
    const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
    for (std::size_t i = 0; i < py::len(items); ++i) {
        const std::string part = i < 6 ? what + " " + kNames[i] : what + " value " + std::to_string(i + 1);
        values.push_back(finiteRealOf(items[i], part));
    }
    return values;
}

std::string lowerAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// code: "auto" (any case) or a correction code 1 to 5, as --code takes it;
// any other value goes to the engine, which refuses it in its words.
std::string codeTextOf(py::handle code) {
    if (PyUnicode_Check(code.ptr())) {
        const std::string text = code.cast<std::string>();
        return lowerAscii(text) == "auto" ? std::string("auto") : text;
    }
    if (PyIndex_Check(code.ptr()) && !PyBool_Check(code.ptr())) {
        const py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(code.ptr()));
        if (!number) throw py::error_already_set();
        return py::str(number);
    }
    throw py::type_error("code must be 'auto' or an integer 1 to 5, not " + typeName(code));
}

// A text option: None is absent (empty), str or bytes as given.
std::string optionText(py::handle value, const char* what) {
    return value.is_none() ? std::string() : bytesOf(value, what);
}

// A pdCIF phase id: text, or an integer written as one.
std::string phaseOf(py::handle value) {
    if (!value.is_none() && PyLong_Check(value.ptr()) && !PyBool_Check(value.ptr())) return py::str(value);
    return optionText(value, "phase");
}

struct Arguments {
    py::object wavelength, system, cell, lattice, spaceGroup;
    bool dSpacings, keepIndices, keepAmbiguous, keepOutliers, unitWeights;
    py::object tolerance, code, radius, title, phase, standard, standardCell, standardSystem, standardLattice;
};

AssignRequest requestOf(const Arguments& a, const std::string& peakName) {
    AssignRequest r;
    r.peakFile = peakName;
    if (!a.wavelength.is_none()) r.wavelength = finiteRealOf(a.wavelength, "wavelength");
    if (!a.system.is_none()) r.crystalSystem = CrystalSystem{integerOf(a.system, "system")};
    if (!a.cell.is_none()) r.cell = cellValuesOf(a.cell, "cell");
    r.lattice = optionText(a.lattice, "lattice");
    r.spaceGroup = optionText(a.spaceGroup, "space_group");
    r.dSpacings = a.dSpacings;
    r.keepIndices = a.keepIndices;
    r.keepAmbiguous = a.keepAmbiguous;
    r.keepOutliers = a.keepOutliers;
    r.unitWeights = a.unitWeights;
    r.tolerance = finiteRealOf(a.tolerance, "tolerance");
    r.code = codeTextOf(a.code);
    r.radius = finiteRealOf(a.radius, "radius");
    r.title = optionText(a.title, "title");
    r.phase = phaseOf(a.phase);
    r.standard = optionText(a.standard, "standard");
    if (!a.standardCell.is_none()) r.standardCell = cellValuesOf(a.standardCell, "standard_cell");
    if (!a.standardSystem.is_none()) r.standardSystem = CrystalSystem{integerOf(a.standardSystem, "standard_system")};
    r.standardLattice = optionText(a.standardLattice, "standard_lattice");
    r.trvName = kTrvName;
    r.json = true;
    return r;
}

// ---------------------------------------------------------------- the run

// The written .TRV read back and refined as `cohencell OUT.TRV --code N`
// (with --zero and --ssd for code 1) refines it: the problem, and the result
// when that refinement completes.
void readBackAndRefine(Assigned& a) {
    const CorrectionCode code = a.run.correctionCode;
    CorrectionChoice choice{code, {}};
    if (code == CorrectionCode::KnownConstants) {
        choice.constants.zeroError = a.run.problem.correction.constants.zeroError;
        choice.constants.ssd = a.run.problem.correction.constants.ssd;
    }
    ReadOutcome read = readProblem(a.run.trv, kTrvName, choice);
    if (read.failure) return;
    a.written = ProblemObject{read.problem, read.warnings};
    a.written->problem.correction = CorrectionChoice{CorrectionCode::None, {}};
    RefinementOptions options;
    options.correction = choice;
    auto refined = std::make_shared<Refined>();
    refined->readerWarnings = read.warnings;
    refined->run = refineReadProblem(std::move(read), options);
    if (!refined->run.failure && refined->run.refined && refined->run.result.reached == Stage::Complete)
        a.refined = std::move(refined);
}

py::object assignPeaks(py::object peaks, const Arguments& arguments, py::object name) {
    const PeakSource source = peakSourceOf(peaks, name);
    const AssignRequest request = requestOf(arguments, source.name);
    if (const std::optional<Failure> refused = checkAssignRequest(request)) raiseFailure(*refused);
    auto assigned = std::make_shared<Assigned>();
    assigned->peakName = source.name;
    assigned->peakPath = source.path;
    std::optional<Failure> failure;
    {
        py::gil_scoped_release released;
        const EngineCall call;
        FileBytes bytes = peakBytesOf(source);
        if (bytes.failure) {
            failure = std::move(bytes.failure);
        } else {
            assigned->run = assignPeakList(bytes.bytes, request);
            for (const AssignMessage& m : assigned->run.messages)
                (m.level == AssignMessage::Level::Warning ? assigned->warnings : assigned->notes).push_back(m.text);
            failure = assigned->run.failure;
            if (!failure) readBackAndRefine(*assigned);
        }
    }
    if (failure) raiseFailure(*failure, assigned->warnings);
    return py::cast(AssignmentObject{std::move(assigned)});
}

// Writes the .TRV as cohencell-assign -o writes it: replaced whole when
// complete, never over the peak file read; "-" is sys.stdout.
void writeTrv(const AssignmentObject& a, py::object pathArgument) {
    const std::string path = pathBytesOf(pathArgument);
    const std::string& trv = a.assigned->run.trv;
    if (path == kStandardOutput) {
        py::module_::import("sys").attr("stdout").attr("write")(textOf(trv));
        return;
    }
    std::optional<Failure> failure;
    {
        py::gil_scoped_release released;
        const EngineCall call;
        if (!a.assigned->peakPath.empty()) failure = checkNotInput(nullptr, a.assigned->peakPath, {path});
        ResultFile file(path);
        std::ostringstream unused;  // where a file named "-" would go; handled above
        if (!failure) failure = file.prepare();
        if (!failure) failure = file.write(trv, unused);
        if (!failure) failure = file.commit();
    }
    if (failure) raiseFailure(*failure);
}

// ---------------------------------------------------------------- per-peak arrays

template <typename T, typename Field>
py::array_t<T> peakColumn(const PeaksObject& p, Field field) {
    const std::vector<PeakAssignment>& peaks = p.assigned->run.peaks;
    py::array_t<T> array(static_cast<py::ssize_t>(peaks.size()));
    auto out = array.template mutable_unchecked<1>();
    for (std::size_t i = 0; i < peaks.size(); ++i) out(static_cast<py::ssize_t>(i)) = static_cast<T>(field(peaks[i]));
    return array;
}

// The first candidate's index (the one written), 0 when there is none.
std::int32_t firstIndex(const PeakAssignment& a, std::int32_t MillerIndex::*component) {
    return a.candidates.empty() ? 0 : a.candidates.front().hkl.*component;
}

std::string assignmentRepr(const Assigned& a) {
    const auto written = std::count_if(a.run.peaks.begin(), a.run.peaks.end(),
                                       [](const PeakAssignment& p) { return p.written; });
    return "<cohencell.Assignment " + std::string(py::repr(textOf(a.peakName))) + ": " +
           std::to_string(written) + " of " + std::to_string(a.run.peaks.size()) + " peaks written, code " +
           std::to_string(codeOf(a.run.correctionCode)) + (a.run.doubtful ? ", doubtful" : "") + ">";
}

}  // namespace

void bindAssign(py::module_& m) {
    py::class_<PeaksObject>(m, "AssignedPeaks",
                            "What became of every peak of the list, in file order, as numpy arrays (peak i at index "
                            "i - 1; degrees, Angstrom), with status and hint as lists of str.")
        .def("__len__", [](const PeaksObject& p) { return p.assigned->run.peaks.size(); })
        .def_property_readonly("peak", [](const PeaksObject& p) { return peakColumn<std::int32_t>(p, [](const PeakAssignment& a) { return a.peak; }); },
                               "the peak's number, 1 to N in file order")
        .def_property_readonly("two_theta", [](const PeaksObject& p) { return peakColumn<double>(p, [](const PeakAssignment& a) { return a.twoTheta; }); },
                               "observed 2-theta, degrees (from d for a list of d)")
        .def_property_readonly("intensity", [](const PeaksObject& p) { return peakColumn<double>(p, [](const PeakAssignment& a) { return a.intensity; }); },
                               "intensity as the file gives it (counts, per cent, area); NaN where it gives none")
        .def_property_readonly("two_theta_corrected", [](const PeaksObject& p) { return peakColumn<double>(p, [](const PeakAssignment& a) { return a.twoThetaCorrected; }); },
                               "2-theta with the refined instrumental terms, degrees")
        .def_property_readonly("d", [](const PeaksObject& p) { return peakColumn<double>(p, [](const PeakAssignment& a) { return a.d; }); },
                               "d from the corrected 2-theta, Angstrom")
        .def_property_readonly("h", [](const PeaksObject& p) { return peakColumn<std::int32_t>(p, [](const PeakAssignment& a) { return firstIndex(a, &MillerIndex::h); }); },
                               "h of the first candidate line (the one written); 0 when there is none")
        .def_property_readonly("k", [](const PeaksObject& p) { return peakColumn<std::int32_t>(p, [](const PeakAssignment& a) { return firstIndex(a, &MillerIndex::k); }); })
        .def_property_readonly("l", [](const PeaksObject& p) { return peakColumn<std::int32_t>(p, [](const PeakAssignment& a) { return firstIndex(a, &MillerIndex::l); }); })
        .def_property_readonly("delta_two_theta",
                               [](const PeaksObject& p) {
                                   return peakColumn<double>(p, [](const PeakAssignment& a) {
                                       return a.candidates.empty() ? kNaN : a.deltaTwoTheta;
                                   });
                               },
                               "2-theta calculated for the first candidate less the corrected one, degrees; NaN "
                               "when there is none")
        .def_property_readonly("weight", [](const PeaksObject& p) { return peakColumn<double>(p, [](const PeakAssignment& a) { return a.written ? a.weight : 0.0; }); },
                               "the weight of its line in the .TRV; 0 when not written")
        .def_property_readonly("written", [](const PeaksObject& p) { return peakColumn<bool>(p, [](const PeakAssignment& a) { return a.written; }); },
                               "a line of the .TRV")
        .def_property_readonly("status",
                               [](const PeaksObject& p) {
                                   py::list names;
                                   for (const PeakAssignment& a : p.assigned->run.peaks) names.append(peakStatusName(a.status));
                                   return names;
                               },
                               "assigned, ambiguous, unassigned, flagged, standard or outlier, as the JSON names them")
        .def_property_readonly("hint",
                               [](const PeaksObject& p) {
                                   py::list hints;
                                   for (const PeakAssignment& a : p.assigned->run.peaks) hints.append(textOf(a.hint));
                                   return hints;
                               },
                               "unassigned: what the peak may be; flagged, outlier: why; standard: its name; else empty");

    py::class_<AssignmentObject>(m, "Assignment",
                                 "A peak list assigned from a trial cell (cohencell.assign), as cohencell-assign "
                                 "assigns it with -o OUT.TRV --json.")
        .def_property_readonly("trv", [](const AssignmentObject& a) { return textOf(a.assigned->run.trv); },
                               "the .TRV text, as -o writes it")
        .def("write_trv", &writeTrv, py::arg("path"),
             "Writes the .TRV to path as -o does: replaced whole once complete, never over the peak file read; "
             "'-' writes it to sys.stdout.")
        .def_property_readonly("table", [](const AssignmentObject& a) { return textOf(a.assigned->run.table); },
                               "the search, the iterations and the table, as cohencell-assign prints them")
        .def("to_json", [](const AssignmentObject& a) { return textOf(a.assigned->run.json); },
             "the text cohencell-assign --json writes")
        .def_property_readonly("peaks", [](const AssignmentObject& a) { return PeaksObject{a.assigned}; })
        .def_property_readonly(
            "problem",
            [](const AssignmentObject& a) -> py::object {
                if (!a.assigned->written) return py::none();
                return problemObjectOf(a.assigned->written->problem, a.assigned->written->warnings);
            },
            "the written .TRV read back (named OUT.TRV), ready for cohencell.refine; a new copy each time")
        .def_property_readonly(
            "result",
            [](const AssignmentObject& a) -> py::object {
                if (!a.assigned->refined) return py::none();
                return py::cast(ResultObject{a.assigned->refined});
            },
            "the written .TRV refined as its refine command refines it (cohencell.Result); None when that "
            "refinement does not complete")
        .def_property_readonly("correction_code", [](const AssignmentObject& a) { return codeOf(a.assigned->run.correctionCode); },
                               "the correction code of the final refinement, 1 to 5")
        .def_property_readonly("refine_command", [](const AssignmentObject& a) { return textOf(a.assigned->run.refineCommand); },
                               "the command line that refines the .TRV as it was refined here")
        .def_property_readonly("warnings", [](const AssignmentObject& a) { return textListOf(a.assigned->warnings); },
                               "the warning lines cohencell-assign prints, without \"warning: \"")
        .def_property_readonly("notes", [](const AssignmentObject& a) { return textListOf(a.assigned->notes); },
                               "the note lines cohencell-assign prints, without \"note: \"")
        .def_property_readonly("doubtful", [](const AssignmentObject& a) { return a.assigned->run.doubtful; },
                               "the assessment calls the result doubtful (a warning says why)")
        .def("__repr__", [](const AssignmentObject& a) { return assignmentRepr(*a.assigned); });

    m.def(
        "assign",
        [](py::object peaks, py::object wavelength, py::object system, py::object cell, py::object lattice,
           py::object spaceGroup, bool dSpacings, bool keepIndices, bool keepAmbiguous, bool keepOutliers,
           bool unitWeights, py::object tolerance, py::object code, py::object radius, py::object title,
           py::object phase, py::object standard, py::object standardCell, py::object standardSystem,
           py::object standardLattice, py::object name) {
            const Arguments arguments{wavelength, system, cell, lattice, spaceGroup, dSpacings, keepIndices,
                                      keepAmbiguous, keepOutliers, unitWeights, tolerance, code, radius, title,
                                      phase, standard, standardCell, standardSystem, standardLattice};
            return assignPeaks(peaks, arguments, name);
        },
        py::arg("peaks"), py::kw_only(), py::arg("wavelength") = py::none(), py::arg("system") = py::none(),
        py::arg("cell") = py::none(), py::arg("lattice") = py::none(), py::arg("space_group") = py::none(),
        py::arg("d_spacings") = false, py::arg("keep_indices") = false, py::arg("keep_ambiguous") = false,
        py::arg("keep_outliers") = false, py::arg("unit_weights") = false, py::arg("tolerance") = 0.05,
        py::arg("code") = "auto", py::arg("radius") = 173.0, py::arg("title") = py::none(),
        py::arg("phase") = py::none(), py::arg("standard") = py::none(), py::arg("standard_cell") = py::none(),
        py::arg("standard_system") = py::none(), py::arg("standard_lattice") = py::none(),
        py::arg("name") = py::none(),
        "Assigns h k l to the peaks of a peak list from a trial cell, refining the cell with the engine, as "
        "cohencell-assign does. peaks is a path (str, bytes or os.PathLike) or the file's content (str or bytes with "
        "its line ends, named `name` in messages). The keywords are the program's options; an absent one is taken "
        "from the file. A failure raises cohencell.Error with the program's message and the warnings before it.");
}

}  // namespace cohencell::python

// The Python module _cohencell: one more front end on the engine's public
// headers. Each file binds one topic (problem, refine, diagnose, lines,
// assign); this header holds what they share: the records the Python
// objects wrap, the conversion of text and numbers at the boundary, the
// raising of a Failure as a cohencell.Error, and the guard around every
// engine call.
//
// Conventions of the whole module:
//   - names are the JSON's (snake_case: two_theta_obs, refined cell a ... gamma,
//     volume), units those of the engine (Angstrom, degrees, mm, 1/mm);
//   - text the engine holds as bytes (a title, a file name, a message that
//     quotes what it found) reaches Python as str decoded from UTF-8 with
//     surrogateescape, as os.fsdecode does: bytes that are not UTF-8 (a
//     Latin-1 title) survive, and .encode("utf-8", "surrogateescape")
//     gives them back exactly;
//   - lines are numbered 1 to N as in the engine; numpy arrays hold line i at
//     index i - 1.
#pragma once

#include <pybind11/pybind11.h>

#include <cfenv>
#include <locale.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "cohencell/files.hpp"

namespace cohencell::python {

namespace py = pybind11;

// ---------------------------------------------------------------- records behind the Python objects

// cohencell.Problem: a problem and what its reader said of it.
struct ProblemObject {
    Problem problem;                    // its correction is refine()'s argument, not the problem's
    std::vector<std::string> warnings;  // of the reader, when read from a file (without "warning: ")
};

// What one refine() call produced, shared by the Result and the objects
// taken from it (its correction, its lines, a diagnosis).
struct Refined {
    FileRefinement run;     // the problem as refined (its correction set), the result, the warnings, the selection
    std::vector<std::string> readerWarnings;  // the problem's own, which run.warnings begins with
    bool automatic = false;  // code "auto": the selection holds how the code was chosen
    const CorrectionSelection* selection() const { return run.selection ? &*run.selection : nullptr; }
};
using RefinedPtr = std::shared_ptr<const Refined>;

// cohencell.Result: one completed refinement.
struct ResultObject {
    RefinedPtr refined;
};

// ---------------------------------------------------------------- one engine call

// Around every call into the engine: the thread runs it in the default
// floating-point environment (round to nearest, no exception traps, the
// flags clear) and in the C locale, as the programs do; the caller's
// environment and locale are put back when it ends. So a rounding mode or a
// trap that other code of the interpreter set cannot change or stop a
// refinement, and the engine's flags never reach the interpreter. Both are
// per thread: calls in several threads do not disturb one another.
class EngineCall {
public:
    EngineCall();
    ~EngineCall();
    EngineCall(const EngineCall&) = delete;
    EngineCall& operator=(const EngineCall&) = delete;

private:
    std::fenv_t saved_;
    locale_t previousLocale_;
};

// ---------------------------------------------------------------- conversions

// Engine bytes as str (UTF-8, surrogateescape).
py::str textOf(const std::string& bytes);
py::list textListOf(const std::vector<std::string>& items);
// str (encoded back with surrogateescape) or bytes, as the engine's bytes;
// `what` names the argument in the TypeError.
std::string bytesOf(py::handle text, const char* what);
// A path as os.fspath gives it (str, bytes or os.PathLike), as the bytes the
// file system takes; a NUL byte is refused as Python's open() refuses it.
std::string pathBytesOf(py::handle path);

// A finite real (an int, a float, a numpy number); InputError when it is NaN
// or infinite (no .TRV can hold one), TypeError when it is no number.
double finiteRealOf(py::handle value, const std::string& what);
// An integer that fits 32 bits (an int, a numpy integer, or a float with an
// integral value, as np.loadtxt gives); InputError otherwise.
std::int32_t integerOf(py::handle value, const std::string& what);
// A cell from CellDimensions, a sequence of six numbers (a b c alpha beta
// gamma) or a mapping with those keys.
CellDimensions cellOf(py::handle value, const std::string& what);

// The object behind an argument that must be one of the module's classes;
// TypeError naming `what` and the class otherwise.
template <typename T>
const T& objectOf(py::handle value, const char* what, const char* className) {
    if (!py::isinstance<T>(value)) {
        throw py::type_error(std::string(what) + " must be a " + className + ", not " +
                             std::string(py::str(py::type::handle_of(value).attr("__name__"))));
    }
    return value.cast<const T&>();
}

// ---------------------------------------------------------------- failures

// Raises the cohencell.Error subclass of the failure's kind, with its
// message exactly as the command line prints it, its exit status, the
// warnings found before it and, when a refinement failed, the report as the
// command line leaves it (its lines up to the failed step).
[[noreturn]] void raiseFailure(const Failure& failure, const std::vector<std::string>& warnings = {},
                               const std::optional<std::string>& report = std::nullopt);
// A value refused at the boundary: cohencell.InputError with this message.
[[noreturn]] void raiseInput(const std::string& message);

// ---------------------------------------------------------------- the topics

void bindProblem(py::module_& m);
void bindRefine(py::module_& m);
void bindDiagnose(py::module_& m);
void bindLines(py::module_& m);
void bindAssign(py::module_& m);

// The Python Problem of a problem the engine holds (result.problem).
py::object problemObjectOf(const Problem& problem, const std::vector<std::string>& warnings);
// The data of two problems are equal: title, wavelength, radius, crystal
// system, trial cell and lines (h k l, 2-theta, weight); the source, the
// lines' places in a file and the correction do not count.
bool sameData(const Problem& a, const Problem& b);

}  // namespace cohencell::python

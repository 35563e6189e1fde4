// A Failure of the engine raised as the exception class of its kind
// (cohencell/_errors.py defines them).
#include <iterator>

#include "binding.hpp"

namespace cohencell::python {

namespace {

// Turns an engine Failure into the Python exception class of its kind. Constant tables translate
// the engine's enums into class names and strings, raiseFailure gathers the details as keyword
// arguments, and raise sets the Python error and throws. raiseInput sends refused arguments down
// the same path. The GIL must be held throughout.
struct KindName {
    FailureKind kind;
    const char* className;  // in cohencell._errors
    const char* name;       // Error.kind
};

// The last row doubles as the fallback of kindName, so Other has to stay last when a kind is
// added.
constexpr KindName kKinds[] = {
    {FailureKind::FileOpen, "FileOpenError", "file_open"},
    {FailureKind::Input, "InputError", "input"},
    {FailureKind::ReportWrite, "ReportWriteError", "report_write"},
    {FailureKind::Unrefinable, "UnrefinableError", "unrefinable"},
    {FailureKind::FloatingPoint, "FloatingPointError", "floating_point"},
    {FailureKind::Other, "Error", "other"},
};

struct FloatingPointName {
    FloatingPointKind kind;
    const char* name;
};

constexpr FloatingPointName kFloatingPoint[] = {
    {FloatingPointKind::None, nullptr},
    {FloatingPointKind::InvalidOperation, "invalid_operation"},
    {FloatingPointKind::DivisionByZero, "division_by_zero"},
    {FloatingPointKind::Overflow, "overflow"},
};

const KindName& kindName(FailureKind kind) {
    for (const KindName& k : kKinds)
        if (k.kind == kind) return k;
    return kKinds[std::size(kKinds) - 1];
}

// Empty text and the number 0 stand for "not known" in a Failure, so Python sees None instead.
py::object orNone(const std::string& text) { return text.empty() ? py::none() : py::object(textOf(text)); }
py::object orNone(int number) { return number == 0 ? py::none() : py::object(py::int_(number)); }

[[noreturn]] void raise(py::object error) {
    // The error must be set before the throw: error_already_set takes the pending Python error
    // when it is constructed.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

}  // namespace

void raiseFailure(const Failure& failure, const std::vector<std::string>& warnings,
                  const std::optional<std::string>& report) {
    const KindName& kind = kindName(failure.kind);
    const py::object errors = py::module_::import("cohencell._errors");
    py::object floatingPoint = py::none();
    // The None row has a null name, which leaves floating_point as None.
    for (const FloatingPointName& f : kFloatingPoint)
        if (f.kind == failure.floatingPoint && f.name != nullptr) floatingPoint = py::str(f.name);
    py::dict details;
    details["status"] = exitStatusOf(failure);
    details["kind"] = kind.name;
    details["file"] = orNone(failure.file);
    details["file_line"] = orNone(failure.fileLine);
    details["reflection"] = orNone(failure.reflection);
    details["quantity"] = orNone(failure.quantity);
    details["floating_point"] = floatingPoint;
    details["step"] = orNone(failure.step);
    details["warnings"] = textListOf(warnings);
    // The report is passed as undecoded bytes. An empty report still gives b"", distinct from
    // None, which means there was no report.
    details["report"] = report ? py::object(py::bytes(*report)) : py::none();
    raise(errors.attr(kind.className)(textOf(failure.message), **details));
}

void raiseInput(const std::string& message) {
    Failure failure;
    failure.kind = FailureKind::Input;
    failure.message = message;
    raiseFailure(failure);
}

}  // namespace cohencell::python

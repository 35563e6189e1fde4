// Conversions at the boundary and the guard of an engine call.
#include <cmath>
#include <cstdint>
#include <limits>

#include "binding.hpp"

namespace cohencell::python {

namespace {

// The C locale, made once for every thread's use (uselocale takes it per
// thread; the engine's few snprintf and strtod calls then read and write
// numbers with a decimal point whatever the interpreter's LC_NUMERIC).
locale_t cLocale() {
    // Initialisation of a local static runs once even when threads arrive together. The locale is
    // not freed, since any thread may be using it; newlocale gives null on failure, which
    // EngineCall handles.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

std::string typeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

}  // namespace

// Saves the thread's floating-point environment and installs the default one, then switches the
// locale. Both belong to the thread, so a guard must be destroyed on the thread that made it, and
// nested guards in reverse order.
EngineCall::EngineCall() {
    std::fegetenv(&saved_);
    std::fesetenv(FE_DFL_ENV);
    const locale_t c = cLocale();
    // uselocale with null would only query the current locale. A null previousLocale_ therefore
    // means that nothing was switched.
    previousLocale_ = c != static_cast<locale_t>(nullptr) ? uselocale(c) : static_cast<locale_t>(nullptr);
}

// Restoring the saved environment also puts back the old exception flags, so those the engine
// raised do not leak to the caller.
EngineCall::~EngineCall() {
    if (previousLocale_ != static_cast<locale_t>(nullptr)) uselocale(previousLocale_);
    std::fesetenv(&saved_);
}

// A byte that is not valid UTF-8 becomes a lone surrogate instead of an error: 0xE9 turns into
// U+DCE9, which bytesOf turns back into 0xE9.
py::str textOf(const std::string& bytes) {
    PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
    if (text == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

py::list textListOf(const std::vector<std::string>& items) {
    py::list list;
    for (const std::string& item : items) list.append(textOf(item));
    return list;
}

std::string bytesOf(py::handle text, const char* what) {
    if (PyBytes_Check(text.ptr())) {
        // The size is passed explicitly, so zero bytes inside the value are kept.
        return std::string(PyBytes_AS_STRING(text.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(text.ptr())));
    }
    if (PyUnicode_Check(text.ptr())) {
        PyObject* encoded = PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogateescape");
        if (encoded == nullptr) throw py::error_already_set();
        const py::bytes bytes = py::reinterpret_steal<py::bytes>(encoded);
        return std::string(bytes);
    }
    throw py::type_error(std::string(what) + " must be str or bytes, not " + typeName(text));
}

std::string pathBytesOf(py::handle path) {
    const py::object os = py::module_::import("os");
    const py::object encoded = os.attr("fsencode")(os.attr("fspath")(path));
    std::string bytes = bytesOf(encoded, "path");
    // C file functions stop at a zero byte, so a path with one inside would name a different,
    // shorter path.
    if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    return bytes;
}

double finiteRealOf(py::handle value, const std::string& what) {
    // bool is a subclass of int, so without this test True would pass as 1.0. A str has no
    // __float__ and is refused too.
    if (value.is_none() || PyBool_Check(value.ptr()) ||
        !(PyFloat_Check(value.ptr()) || PyLong_Check(value.ptr()) || PyIndex_Check(value.ptr()) ||
          py::hasattr(value, "__float__"))) {
        throw py::type_error(what + " must be a number, not " + typeName(value));
    }
    const double real = PyFloat_AsDouble(value.ptr());
    // -1.0 is both a valid value and the error signal, so the pending exception decides. An int
    // too large for a double ends here.
    if (real == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    if (!std::isfinite(real)) raiseInput(what + " must be a finite number, got " + std::string(py::repr(value)));
    return real;
}

// Accepts 3 and 3.0 but not 3.5. The index path comes first, so integers do not pass through a
// double.
std::int32_t integerOf(py::handle value, const std::string& what) {
    if (value.is_none() || PyBool_Check(value.ptr())) {
        throw py::type_error(what + " must be an integer, not " + typeName(value));
    }
    long long integer = 0;
    if (PyIndex_Check(value.ptr())) {
        int overflow = 0;
        const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
        if (!index) throw py::error_already_set();
        integer = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
        if (integer == -1 && PyErr_Occurred()) throw py::error_already_set();
        // On overflow the call returns -1, which would pass the 32-bit check; the extreme value
        // makes that check refuse it.
        if (overflow != 0) integer = overflow > 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
    } else if (PyFloat_Check(value.ptr()) || py::hasattr(value, "__float__")) {
        const double real = PyFloat_AsDouble(value.ptr());
        if (real == -1.0 && PyErr_Occurred()) throw py::error_already_set();
        if (!std::isfinite(real) || real != std::trunc(real)) {
            raiseInput(what + " must be an integer, got " + std::string(py::repr(value)));
        }
        // Converting a double outside the range of long long is undefined. The maximum stands in
        // for either sign, as the check below refuses it anyway.
        integer = std::fabs(real) < 1e18 ? static_cast<long long>(real) : std::numeric_limits<long long>::max();
    } else {
        throw py::type_error(what + " must be an integer, not " + typeName(value));
    }
    if (integer < std::numeric_limits<std::int32_t>::min() || integer > std::numeric_limits<std::int32_t>::max()) {
        raiseInput(what + " must fit in 32 bits, got " + std::string(py::repr(value)));
    }
    return static_cast<std::int32_t>(integer);
}

}  // namespace cohencell::python

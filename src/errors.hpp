// The ways a run can end early. Deeper code throws one of these; each carries
// the Failure record of the public API (kind, message, and where known the
// file, line, reflection, quantity or floating-point step), so that the engine
// can hand it back and a front end can say what happened.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "cohencell/cohencell.hpp"

namespace cohencell {

struct CohencellError : std::runtime_error {
    explicit CohencellError(Failure f) : std::runtime_error(f.message), failure(std::move(f)) {}
    Failure failure;
};

namespace detail {
inline Failure failureOf(FailureKind kind, std::string message) {
    Failure f;
    f.kind = kind;
    f.message = std::move(message);
    return f;
}
}  // namespace detail

// The input data file or the report file cannot be opened, or the input file
// is empty or unreadable at its first line.
struct FileOpenError : CohencellError {
    explicit FileOpenError(std::string message)
        : CohencellError(detail::failureOf(FailureKind::FileOpen, std::move(message))) {}
};

// An invalid value, the end of a file inside the header, the end of console
// input, or data the program refuses (too many lines, an index too large).
struct InputError : CohencellError {
    explicit InputError(std::string message)
        : CohencellError(detail::failureOf(FailureKind::Input, std::move(message))) {}
    explicit InputError(Failure f) : CohencellError(std::move(f)) {}
};

// A line could not be written to the report file.
struct ReportWriteError : CohencellError {
    explicit ReportWriteError(std::string message)
        : CohencellError(detail::failureOf(FailureKind::ReportWrite, std::move(message))) {}
};

// The lines read cannot determine the refined parameters.
struct RefinementError : CohencellError {
    explicit RefinementError(std::string message, std::string quantity = {})
        : CohencellError(detail::failureOf(FailureKind::Unrefinable, std::move(message))) {
        failure.quantity = std::move(quantity);
    }
};

// An invalid operation, a division by zero or an overflow.
struct FloatingPointError : CohencellError {
    explicit FloatingPointError(Failure f) : CohencellError(std::move(f)) {}
};

// The Failure of the exception being handled (call it only inside a catch
// block): an engine error as it is; out of memory and any other exception as
// FailureKind::Other with its message.
Failure failureOfCurrentException();

}  // namespace cohencell

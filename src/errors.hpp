// The ways a run can end early. Deeper code throws one of these with a message
// a user can act on; only the run driver turns them into console text,
// standard-error text and an exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace cohencell {

// The input data file or the report file cannot be opened, or the input file
// is empty or unreadable at its first line.
struct FileOpenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An invalid value, the end of a file inside the header, the end of console
// input, or data the program refuses (too many lines, an index too large).
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A line could not be written to the report file.
struct ReportWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The lines read cannot determine the refined parameters.
struct RefinementError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An invalid operation, a division by zero or an overflow.
struct FloatingPointError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace cohencell

// How a front end ends when a run fails: the message of the failure and the
// exit status, the same for every program on the engine.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "cohencell/cohencell.hpp"

namespace cohencell {

struct Ending {
    std::string message;               // one line, without its line end
    std::optional<FailureKind> kind;   // absent for a failure outside the engine's kinds
    int status = kExitFailure;
};

// The ending of the exception being handled; call it only inside a catch block.
Ending currentEnding();

// A normal end whose console output could not be written is a failure:
// says so on `err` and returns kExitFailure; otherwise returns `status`.
int checkConsoleWritten(int status, std::ostream& out, std::ostream& err, const char* what);

}  // namespace cohencell

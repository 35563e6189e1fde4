// How a front end ends when a run fails (cohencell/files.hpp): the message
// of the failure and the exit status, the same for every program on the
// engine; inside the library, the ending of an exception being handled.
#pragma once

#include "cohencell/files.hpp"

namespace cohencell {

// The ending of the exception being handled; call it only inside a catch block.
Ending currentEnding();

}  // namespace cohencell

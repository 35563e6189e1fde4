// One run of cohencell: the dialogue on `in`/`out`, the input data file and the
// report file in the current directory, error reports on `err`. Returns the
// exit status: 0 normal stop; 1 a file that cannot be opened or read, an
// input error, a failed report write, or data that cannot be refined; 2 a
// floating-point error.
#pragma once

#include <istream>
#include <ostream>

namespace cohencell {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitFloatingPoint = 2;

int runProgram(std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace cohencell

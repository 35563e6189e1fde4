// Opening the input data file by the name built from the answer. The exact
// name is tried first; failing that, a file in the same directory whose name
// matches it case-insensitively, and uniquely, is opened instead, since data
// from other systems often arrives as abc.trv.
#pragma once

#include <cstdio>
#include <string>

namespace cohencell {

// Throws FileOpenError naming the file and the system's reason.
std::FILE* openInputFile(const std::string& path);

}  // namespace cohencell

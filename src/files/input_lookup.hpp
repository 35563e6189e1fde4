// Opening the input data file by the name built from an answer or given on a
// command line (cohencell/files.hpp): the exact name first, then a file in
// the same directory whose name matches it case-insensitively, and uniquely,
// since data from other systems often arrives as abc.trv. The lines are read
// within the limits of bounded_input.hpp.
#pragma once

#include <cstdio>
#include <string>

#include "cohencell/files.hpp"
#include "../input/line_source.hpp"
#include "bounded_input.hpp"

namespace cohencell {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace cohencell

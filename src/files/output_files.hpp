// The results files' checks and writer are public (front ends outside src/
// use them); this name is kept for the code that includes it from here.
#pragma once

#include "cohencell/output_files.hpp"

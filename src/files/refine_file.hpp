// One input data file read and refined as cohencell does it
// (cohencell/files.hpp): the console dialogue, the command line,
// cohencell-diagnose and the page all refine through here.
#pragma once

#include "cohencell/files.hpp"


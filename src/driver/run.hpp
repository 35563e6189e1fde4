// The console program's run: declared in the public console header.
#pragma once

#include "cohencell/cohencell.hpp"
#include "cohencell/console.hpp"

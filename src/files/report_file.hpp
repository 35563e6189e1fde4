// The report file (cohencell/files.hpp: ReportFile): opened without
// truncation, cut at its first line, each burst written in one write and cut
// back to its last whole line when a write fails part-way.
#pragma once

#include "cohencell/files.hpp"

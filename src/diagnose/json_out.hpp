// The per-line diagnostics as one JSON object (snake_case keys, numbers at
// full double precision), for scripts: see docs/cohencell-diagnose.1.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "diagnosis.hpp"

namespace cohencell::diagnose {

void writeDiagnosisJson(std::ostream& out, const Refinement& s, const Diagnosis& d,
                        const std::vector<std::string>& warnings);

}  // namespace cohencell::diagnose

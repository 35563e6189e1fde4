// The steps of one refinement on the run state, from the reflection list to
// the d-spacing table. cohencell writes each report line as soon as its
// values exist; with no report file the same steps only compute, which is
// how companion tools reuse them and always agree with the report.
#pragma once

#include "../input/line_source.hpp"
#include "../report/report_file.hpp"
#include "run_state.hpp"

namespace cohencell {

// Reads the reflections after the header, applying the code-1 correction.
void readReflectionList(RunState& s, LineSource& data);

// Throws RefinementError when there are no more lines than refined parameters.
void checkDegreesOfFreedom(RunState& s);

// Trial cell, observation equations and normal equations.
void formNormalEquations(RunState& s);

// Inverts the normal equations and solves the shifts; throws RefinementError
// for a singular matrix, naming the undetermined quantity where it can.
void solve(RunState& s);

void residualPass(RunState& s);

// Everything from the normal equations to the residual sums; `report` may be null.
void refineAndReport(RunState& s, ReportFile* report);

}  // namespace cohencell

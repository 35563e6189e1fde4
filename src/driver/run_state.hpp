// Every value of one run, in one record that starts all zero.
#pragma once

#include <cstdint>

#include "../input/correction.hpp"
#include "../input/input_file.hpp"
#include "../input/line_source.hpp"
#include "../records.hpp"
#include "../refine/normal.hpp"
#include "../report/report_file.hpp"
#include "../report/sections.hpp"
#include "../results/cell.hpp"
#include "../results/corrections.hpp"
#include "../results/errors.hpp"
#include "dialogue.hpp"

namespace cohencell {

struct RunState {
    double pi = 0.0;

    FileName inputName;
    FileName reportName;
    CorrectionChoice correction;

    InputHeader header;
    CellDimensions trialRadians;  // the trial cell with its angles in radians
    LineTable<Reflection> reflections{};
    int lineCount = 0;
    InstrumentCoefficients knownCoefficients;  // set by the code-1 correction

    FitShape shape;
    int degreesOfFreedom = 0;
    ParameterVector trial{};
    CoefficientTable coefficients{};
    LineTable<double> qObs{};
    LineTable<double> dObs{};
    LineTable<double> qTrial{};
    NormalEquations normal;
    Solution solution;

    RefinedCell refined;
    LineTable<ResidualLine> residuals{};
    double varianceFactor = 0.0;
    CellErrors errors;
    AxialRatios ratios;
    InstrumentalSlots instrumental;
    CorrectionValues correctionValues;
    LineTable<DSpacingRow> tableRows{};
    ResidualStatistics statistics;
};

}  // namespace cohencell

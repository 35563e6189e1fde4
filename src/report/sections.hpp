// One writer per report section (or per part of a section, where the values
// of its lines become available at different steps of the run). Each writes
// whole lines through ReportFile; layouts are fixed-column.
#pragma once

#include <cstdint>
#include <string>

#include "../records.hpp"
#include "report_file.hpp"

namespace cohencell {

// Values of one row of the d-spacing table.
struct DSpacingRow {
    std::int32_t h = 0, k = 0, l = 0;
    double twoThetaObs = 0.0, twoThetaCor = 0.0, twoThetaCalc = 0.0, deltaTwoTheta = 0.0;
    std::int32_t vcX10 = 0;
    double dObs = 0.0, dCalc = 0.0, dDiff = 0.0;
};

struct ResidualStatistics {
    double sumDelta = 0.0;
    double sdDelta = 0.0;
    bool sdDefined = true;  // false with a single line: N - 1 = 0
    double sumVc = 0.0;
};

struct CorrectionValues {
    double a = 0.0, b = 0.0, c = 0.0;
    double sdA = 0.0, sdB = 0.0, sdC = 0.0;
    double zero = 0.0, sdZero = 0.0;
    double ssd = 0.0, sdSsd = 0.0;
    double mu = 0.0, sdMu = 0.0;
};

// First burst.
void writeTitleBlock(ReportFile& file, const std::string& title80);
void writeHeadingBlock(ReportFile& file);
void writeRefinementCodeBlock(ReportFile& file, std::int32_t correctionCode);
void writeCrystalSystemBlock(ReportFile& file, std::int32_t crystalSystem);  // codes 1-7 only
void writeWavelengthBlock(ReportFile& file, double wavelength);
void writeTrialCellBlock(ReportFile& file, std::int32_t crystalSystem, const CellDimensions& trialDegrees);

// Second burst.
void writeCellLengthsLine(ReportFile& file, double a, double b, double c);
void writeCellAnglesLine(ReportFile& file, double alpha, double beta, double gamma);
void writeRefinedCellHeading(ReportFile& file, double a, double b, double c);  // lines 1-4
void writeCellLengthErrors(ReportFile& file, double sa, double sb, double sc);  // line 5
void writeAnglesVolumeBlock(ReportFile& file, const CellDimensions& refinedDegrees, double sdAlpha,
                            double sdBeta, double sdGamma, double volume, double sdVolume);
void writeAxialRatioBlock(ReportFile& file, std::int32_t crystalSystem, double aOverB, double cOverB,
                          double cOverA, double sdAOverB, double sdCOverB, double sdCOverA);
void writeCorrectionCoefficients(ReportFile& file, const CorrectionValues& values);  // lines 1-4
void writeInstrumentConstants(ReportFile& file, const CorrectionValues& values);     // lines 5-9
void writeDSpacingHeading(ReportFile& file, std::int32_t lineCount);
void writeDSpacingRow(ReportFile& file, const DSpacingRow& row);
void writeResidualSums(ReportFile& file, const ResidualStatistics& stats);

}  // namespace cohencell

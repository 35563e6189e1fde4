// One writer per report section (or per part of a section, where the values
// of its lines become available at different steps of the run). Each writes
// whole lines to a LineSink; layouts are fixed-column.
#pragma once

#include <cstdint>
#include <string>

#include "../records.hpp"
#include "report_line.hpp"

namespace cohencell {

// First burst.
void writeTitleBlock(LineSink& file, const std::string& title80);
void writeHeadingBlock(LineSink& file);
void writeRefinementCodeBlock(LineSink& file, CorrectionCode correctionCode);
void writeCrystalSystemBlock(LineSink& file, CrystalSystem crystalSystem);  // codes 1-7 only
void writeWavelengthBlock(LineSink& file, double wavelength);
void writeTrialCellBlock(LineSink& file, CrystalSystem crystalSystem, const CellDimensions& trialDegrees);

// Second burst.
void writeCellLengthsLine(LineSink& file, double a, double b, double c);
void writeCellAnglesLine(LineSink& file, double alpha, double beta, double gamma);
void writeRefinedCellHeading(LineSink& file, double a, double b, double c);  // lines 1-4
void writeCellLengthErrors(LineSink& file, double sa, double sb, double sc);  // line 5
void writeAngleErrorsLine(LineSink& file, double sdAlpha, double sdBeta, double sdGamma);
void writeVolumeLine(LineSink& file, double volume, double sdVolume);
void writeAnglesVolumeBlock(LineSink& file, const RefinedCellResult& cell);
void writeAxialRatioBlock(LineSink& file, const AxialRatioResult& ratios);
void writeCorrectionCoefficients(LineSink& file, const CorrectionResult& values);  // lines 1-4
void writeZeroLine(LineSink& file, const ValueWithError& zero);
void writeSsdLine(LineSink& file, const ValueWithError& ssd);
void writeInstrumentConstants(LineSink& file, const CorrectionResult& values);     // lines 5-9
void writeDSpacingHeading(LineSink& file, std::int32_t lineCount);
void writeDSpacingRow(LineSink& file, const LineResult& row);
void writeResidualSums(LineSink& file, const ResidualSums& stats);

}  // namespace cohencell

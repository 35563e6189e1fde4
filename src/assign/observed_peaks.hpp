// The peaks of a list as the assignment takes them: 2-theta in degrees at
// the wavelength of the run, the lines that cannot diffract at it left out,
// and peaks listed twice merged into one.
//
// A list of d is turned into 2-theta by Bragg's law, lambda = 2 d sin(theta),
// and rounded to the 0.00001 degrees the .TRV holds, so that the refinement
// in memory and cohencell's refinement of the file see the same numbers. A
// list of 2-theta for another wavelength than the run's (a file that states
// its own) goes through d at the file's wavelength the same way.
//
// Two peaks closer than kDuplicateFraction of the 2-theta tolerance are one
// peak listed twice (a peak search that found the same maximum twice, lists
// joined from two scans, the equivalent reflections of a reflection list):
// a profile fit places a peak to 0.01-0.02 degrees and resolves two peaks
// half a width (some 0.04 degrees on a laboratory instrument) apart, so
// two peaks within a tenth of the 0.05 degree default tolerance, 0.005
// degrees, are below what any fit can separate, while two resolvable peaks
// lie eight times as far apart. The first in file order stands for both.
// On simulated lists (observed_test.cpp: silicon's lines placed with a fit
// error of 0.015 degrees, repeated with a scan-to-scan repeatability of
// 0.001 degrees) every repeat merges and no two lines do.
#pragma once

#include <string>
#include <vector>

#include "assignment.hpp"
#include "peaks.hpp"

namespace cohencell::assign {

inline constexpr double kDuplicateFraction = 0.1;  // of the 2-theta tolerance
inline constexpr int kPeaksNamed = 3;              // peaks a warning names before it counts the rest

struct ObservedList {
    std::vector<ObservedPeak> peaks;    // in file order, the kept peaks
    std::vector<Peak> source;           // the file's record of each, in the same order
    std::vector<int> number;            // each one's place in the file's list, from 1
    std::vector<std::string> warnings;  // sentences that name the file, without "warning: "
};

// "line 12", or in a CIF "row 12" (of its loop), else "peak 12" (of the list).
std::string peakLabel(const Peak& peak, int number);

// `statedWavelength`: the wavelength the file's own 2-theta are for (NaN:
// none stated, they are taken at `wavelength`).
ObservedList observedPeaks(const PeakList& list, double wavelength, double statedWavelength, double tolerance,
                           const std::string& file);

}  // namespace cohencell::assign

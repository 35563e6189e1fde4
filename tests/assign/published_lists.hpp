// The published line lists of the project's shared data, as the tests of
// cohencell-assign use them: silicon from the NIST SRM 640e certificate
// (2-theta for Cu Kalpha1 = 1.5405929 A), quartz, corundum and indium from
// their powder-diffraction cards (d; 2-theta derived for 1.540598 A).
// Expected esds are those of an unweighted fit of the same lines, as the
// notes kept with the lists give them.
#pragma once

#include <array>
#include <vector>

namespace published {

struct Line {
    std::array<int, 3> hkl;
    double d;         // Angstrom, as published; 0: by Bragg's law from the 2-theta (silicon)
    double twoTheta;  // degrees, as published or derived in the list
    double intensity;
};

struct Material {
    const char* name;
    int system;
    const char* lattice;
    const char* spaceGroup;
    double wavelength;
    double a, c;                  // published cell
    double aRounding, cRounding;  // half a unit of the last published digit
    double aEsd, cEsd;            // unweighted fit of the listed lines
    double impurityTwoTheta;      // more than 3 degrees from every allowed line of the cell
    std::vector<Line> lines;
};

const std::vector<Material>& materials() {
    static const std::vector<Material> m = {
        {"silicon", 7, "F", "F d -3 m", 1.5405929, 5.431179, 5.431179, 5e-7, 5e-7, 0.000003, 0.000003, 40.0,
         {{{1, 1, 1}, 0, 28.441, 100}, {{2, 2, 0}, 0, 47.300, 55}, {{3, 1, 1}, 0, 56.120, 30},
          {{4, 0, 0}, 0, 69.126, 6},   {{3, 3, 1}, 0, 76.372, 11}, {{4, 2, 2}, 0, 88.025, 12},
          {{5, 1, 1}, 0, 94.947, 6},   {{4, 4, 0}, 0, 106.701, 3}, {{5, 3, 1}, 0, 114.084, 7},
          {{6, 2, 0}, 0, 127.534, 8},  {{5, 3, 3}, 0, 136.880, 3}}},
        {"quartz", 4, "P", "P 32 2 1", 1.540598, 4.91344, 5.40524, 5e-6, 5e-6, 0.00015, 0.00029, 30.0,
         {{{1, 0, 0}, 4.2550, 20.860, 16}, {{1, 0, 1}, 3.3435, 26.640, 100}, {{1, 1, 0}, 2.4569, 36.544, 9},
          {{1, 0, 2}, 2.2815, 39.465, 8},  {{1, 1, 1}, 2.2361, 40.301, 4},   {{2, 0, 0}, 2.1277, 42.450, 6},
          {{1, 1, 2}, 1.8180, 50.138, 13}, {{2, 1, 1}, 1.5415, 59.961, 9},   {{2, 1, 2}, 1.3821, 67.744, 6},
          {{2, 0, 3}, 1.3750, 68.142, 7}}},
        {"corundum", 4, "R", "R -3 c", 1.540598, 4.7587, 12.9929, 5e-5, 5e-5, 0.00013, 0.00027, 30.8,
         {{{0, 1, 2}, 3.4797, 25.579, 45}, {{1, 0, 4}, 2.5508, 35.154, 100}, {{1, 1, 0}, 2.3795, 37.776, 21},
          {{1, 1, 3}, 2.0853, 43.357, 66}, {{0, 2, 4}, 1.7401, 52.549, 34},  {{1, 1, 6}, 1.6016, 57.496, 89},
          {{0, 1, 8}, 1.5110, 61.300, 14}, {{2, 1, 4}, 1.4045, 66.522, 23},  {{3, 0, 0}, 1.3737, 68.215, 27},
          {{1, 0, 10}, 1.2392, 76.868, 29}, {{1, 1, 9}, 1.2343, 77.229, 12}, {{0, 2, 10}, 1.0990, 89.000, 9}}},
        // The card's a is 0.0013 A (about two esd) above what its own 8 lines give.
        {"indium", 6, "I", "I 4/m m m", 1.540598, 3.2517, 4.9459, 5e-5, 5e-5, 0.00060, 0.00079, 29.7,
         {{{1, 0, 1}, 2.7150, 32.965, 100}, {{0, 0, 2}, 2.4710, 36.328, 21}, {{1, 1, 0}, 2.2980, 39.170, 36},
          {{1, 1, 2}, 1.6830, 54.477, 24},  {{2, 0, 0}, 1.6250, 56.592, 12}, {{1, 0, 3}, 1.4700, 63.204, 16},
          {{2, 1, 1}, 1.3950, 67.034, 23},  {{0, 0, 4}, 1.23680, 77.044, 3}}},
    };
    return m;
}

}  // namespace published

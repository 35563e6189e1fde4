// Calibration of the correction choice (--code auto) on simulated line lists:
// for each material, 2-theta range and instrumental error, many draws of the
// noise; prints how often each code is chosen and how far the chosen cell
// lies from the truth in its own esds.
//
//   correction_choice_calibration [draws] [noise]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cohencell/correction_choice.hpp"
#include "../support/simulated_lines.hpp"

using namespace cohencell;
using namespace cohencell::simulation;

int main(int argc, char** argv) {
    const int draws = argc > 1 ? std::atoi(argv[1]) : 1000;
    const double noise = argc > 2 ? std::atof(argv[2]) : 0.002;
    struct Scenario {
        const char* name;
        Errors errors;
    };
    const double tenfold = 10.0 * noise;
    const Scenario scenarios[] = {
        {"no error", {0, 0, noise}},
        {"zero 0.03", {0.03, 0, noise}},
        {"ssd 0.1 mm", {0, 0.1, noise}},
        {"zero -0.02 + ssd 0.1", {-0.02, 0.1, noise}},
        {"zero 10x noise", {tenfold, 0, noise}},
        {"ssd 10x noise", {0, tenfold * kRadius * 3.14159265358979 / 360.0, noise}},
        {"zero 0.10", {0.10, 0, noise}},
    };
    std::printf("%d draws, noise %.4f deg; codes chosen in %%; deviation of the chosen cell from the truth\n", draws,
                noise);
    std::printf("%-22s %-7s %-22s %6s %6s %6s %6s %9s %9s\n", "material", "2theta", "errors", "2", "3", "4", "5",
                ">3 esd %", "median");
    for (const Material& m : materials()) {
        for (const double highest : {120.0, 142.0}) {
            const std::vector<CalculatedLine> lines = linesOf(m, 20.0, highest, 27);
            for (const Scenario& s : scenarios) {
                std::mt19937_64 random(12345);
                int count[6] = {0, 0, 0, 0, 0, 0};
                int beyond = 0;
                std::vector<double> deviation;
                for (int d = 0; d < draws; ++d) {
                    const Problem p = simulatedProblem(m, lines, s.errors, random);
                    const CorrectionSelection choice = selectCorrection(p);
                    ++count[cohencell::codeOf(choice.code)];
                    const double dev = deviationInEsd(choice.chosen().result, m);
                    deviation.push_back(dev);
                    beyond += dev > 3.0;
                }
                std::sort(deviation.begin(), deviation.end());
                std::printf("%-22s %3zu<%-3.0f %-22s %6.1f %6.1f %6.1f %6.1f %9.1f %9.2f\n", m.name.c_str(),
                            lines.size(), highest, s.name, 100.0 * count[2] / draws, 100.0 * count[3] / draws,
                            100.0 * count[4] / draws, 100.0 * count[5] / draws, 100.0 * beyond / draws,
                            deviation[deviation.size() / 2]);
            }
        }
    }
}

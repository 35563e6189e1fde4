// Writes a simulated pattern (simulate.hpp) as CSV text to standard output:
//   peaks_simulate silicon|quartz|corundum|monoclinic [STRONGEST [NOISE_SEED]]
// for the CI stage and for trying cohencell-peaks by hand.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "simulate.hpp"

int main(int argc, char** argv) {
    using namespace peaks_test;
    const std::string name = argc > 1 ? argv[1] : "";
    for (const Material& m : materials()) {
        if (name != m.name) continue;
        Simulation s;
        s.cell = m.cell;
        s.crystalSystem = m.crystalSystem;
        s.centring = m.centring;
        if (argc > 2) s.strongest = std::atof(argv[2]);
        const cohencell::Pattern p =
            simulatePattern(s, trueLines(s), argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 7);
        std::printf("# simulated %s, Cu Kalpha1/Kalpha2, strongest line %.0f counts\n2theta,counts\n", m.name, s.strongest);
        for (std::size_t i = 0; i < p.twoTheta.size(); ++i) std::printf("%.2f,%.0f\n", p.twoTheta[i], p.counts[i]);
        return 0;
    }
    std::fprintf(stderr, "usage: peaks_simulate silicon|quartz|corundum|monoclinic [STRONGEST [NOISE_SEED]]\n");
    return 1;
}

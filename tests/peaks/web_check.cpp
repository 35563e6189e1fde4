// The browser's share of cohencell-peaks on its own: reads a pattern file,
// fits Cu Kalpha doublets and prints the peak list. Built natively by CMake
// and with emscripten by .ci/stages/47-peaks.sh, which compares the two
// outputs byte for byte: the WebAssembly build gives the same peak list.
// (Not the JSON: its full double precision differs in the last digits, the
// two C libraries' exp and log and Eigen's sums in another order.)
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "cohencell/kalpha.hpp"
#include "cohencell/patterns.hpp"
#include "cohencell/peaks.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: peaks_web_check PATTERN\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        const cohencell::Pattern p = cohencell::readPattern(bytes, argv[1]);
        const cohencell::KAlphaLines& cu = *cohencell::kAlphaLinesOfAnode("Cu");
        cohencell::PeakSettings s;
        s.kAlpha1 = cu.kAlpha1;
        s.kAlpha2 = cu.kAlpha2;
        s.ratio = cu.ratio;
        const cohencell::PeakFit fit = cohencell::findPeaks(p, s);
        std::fputs(cohencell::formatPeakCsv(fit, {"peaks_web_check", "0", argv[1], p.format, "Cu", "Cu"}).c_str(), stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "peaks_web_check: %s\n", e.what());
        return 1;
    }
    return 0;
}

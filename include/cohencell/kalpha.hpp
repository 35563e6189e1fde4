// The characteristic K-alpha lines of the usual X-ray tube anodes: the one
// table that every program of the suite takes its wavelengths from.
//
// Conventions: wavelengths in Angstrom; `ratio` is the intensity of Kalpha2
// relative to Kalpha1, I(Kalpha2)/I(Kalpha1), integrated over each line.
#pragma once

#include <string_view>
#include <vector>

namespace cohencell {

struct KAlphaLines {
    const char* anode;   // element symbol as written: "Cu"
    double kAlpha1;      // Angstrom
    double kAlpha2;      // Angstrom
    double ratio;        // I(Kalpha2)/I(Kalpha1)
};

// Cu, Co, Mo, Cr, Fe, in that order.
const std::vector<KAlphaLines>& kAlphaTable();
// The lines of an anode named by its symbol (any case); nullptr for another name.
const KAlphaLines* kAlphaLinesOfAnode(std::string_view anode);
// The lines whose Kalpha1 the wavelength is, within 0.0005 A (the spread of
// the Kalpha1 values in use for one anode: 1.540562 to 1.5405929 for Cu);
// nullptr when it is none of them.
const KAlphaLines* kAlphaLinesOf(double kAlpha1);

}  // namespace cohencell

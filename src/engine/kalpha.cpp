#include "cohencell/kalpha.hpp"

#include <cctype>
#include <cmath>

namespace cohencell {

const std::vector<KAlphaLines>& kAlphaTable() {
    // Wavelengths: Cu, Co, Cr and Fe from Hoelzer, Fritsch, Deutsch, Haertwig
    // and Foerster, Phys. Rev. A 56, 4554 (1997); Mo from International Tables
    // for Crystallography Vol. C (2004), Table 4.2.2.1 (Deslattes et al.),
    // which lists the same values for the other four.
    // Ratio: 0.5 for every anode, the accepted value for a Kalpha doublet
    // (the 2:1 occupancy of the 2p3/2 and 2p1/2 levels that the two lines
    // leave; diffractometer software writes it as its default, for instance
    // ratioKAlpha2KAlpha1 in XRDML files). A file that states its own
    // ratio overrides it.
    static const std::vector<KAlphaLines> table = {
        {"Cu", 1.5405929, 1.5444274, 0.5},
        {"Co", 1.7889981, 1.7928333, 0.5},
        {"Mo", 0.7093171, 0.7136075, 0.5},
        {"Cr", 2.2897260, 2.2936510, 0.5},
        {"Fe", 1.9360410, 1.9399730, 0.5},
    };
    return table;
}

const KAlphaLines* kAlphaLinesOfAnode(std::string_view anode) {
    for (const KAlphaLines& l : kAlphaTable()) {
        const std::string_view name = l.anode;
        if (name.size() != anode.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(name[i])) ==
                               std::tolower(static_cast<unsigned char>(anode[i]));
        if (same) return &l;
    }
    return nullptr;
}

const KAlphaLines* kAlphaLinesOf(double kAlpha1) {
    for (const KAlphaLines& l : kAlphaTable())
        if (std::fabs(kAlpha1 - l.kAlpha1) <= 0.0005) return &l;
    return nullptr;
}

}  // namespace cohencell

// The radiation of a peak fit: which Kalpha1, Kalpha2 and intensity ratio,
// from what the user asked for, what the pattern's file states and the
// anodes' table, with the sentence that says where each value came from.
#include <cmath>
#include <string>

#include "cohencell/kalpha.hpp"
#include "cohencell/peaks.hpp"
#include "text.hpp"

namespace cohencell {

namespace {

using peaks::format;

// Only the failure and its message are set; the wavelengths, ratio, anode and rule keep their
// defaults.
RadiationChoice failed(RadiationFailure failure, std::string message) {
    RadiationChoice c;
    c.failure = failure;
    c.message = std::move(message);
    return c;
}

}  // namespace

// Works in two stages. The first source that applies, in the order --anode, --wavelength, the
// file's wavelength, the file's anode, fills in the lines; then the single-value options are laid
// over them. Each step that sets a value also extends the rule, so a new step must do the same or
// the sentence no longer matches the numbers.
RadiationChoice chooseRadiation(const RadiationRequest& request, const Radiation& file, const std::string& fileName) {
    RadiationChoice c;
    // Outlives the branches: the anode's name and the missing ratio are looked up in it further
    // down. Null means that no anode's lines were matched.
    const KAlphaLines* table = nullptr;
    if (!request.anode.empty()) {
        // With --anode given, --wavelength is not read at all.
        table = kAlphaLinesOfAnode(request.anode);
        if (!table)
            return failed(RadiationFailure::UnknownAnode,
                          "--anode must be one of Cu Co Mo Cr Fe (found '" + request.anode + "')");
        c.kAlpha1 = table->kAlpha1;
        c.kAlpha2 = table->kAlpha2;
        c.ratio = table->ratio;
        c.anode = table->anode;
        c.rule = std::string("--anode ") + table->anode + " (the table's Kalpha1, Kalpha2 and ratio)";
    } else if (request.wavelength > 0.0) {
        c.kAlpha1 = request.wavelength;
        c.rule = "--wavelength";
        table = kAlphaLinesOf(request.wavelength);
        // The file's Kalpha2 is taken only if its Kalpha1 is the requested one to within 0.0005 A:
        // 1.54056 against 1.5406 agrees, 1.5418 differs by 0.0012 and does not.
        if (file.kAlpha1 > 0.0 && std::fabs(file.kAlpha1 - request.wavelength) <= 0.0005) {
            c.kAlpha2 = file.monochromatic ? 0.0 : file.kAlpha2;
            c.ratio = file.ratio;
            if (c.kAlpha2 > 0.0 || file.monochromatic) c.rule += "; Kalpha2 as " + fileName + " states it (" + file.source + ")";
        }
        // The table steps in only where no Kalpha2 came from the file. A monochromatic file rules
        // this out, whether or not its wavelength is the requested one.
        if (!(c.kAlpha2 > 0.0) && !file.monochromatic && table) {
            c.kAlpha2 = table->kAlpha2;
            c.ratio = table->ratio;
            c.anode = table->anode;
            c.rule += std::string("; ") + table->anode + " Kalpha1: Kalpha2 and ratio from the table (--no-kalpha2 "
                                                         "for single peaks)";
        }
        if (!(c.kAlpha2 > 0.0) && !table && !file.monochromatic) c.rule += "; no anode has this Kalpha1: single peaks";
    } else if (file.kAlpha1 > 0.0) {
        // Looked up even when the file states its own Kalpha2, as the anode's name or the ratio
        // may still be wanted from it.
        table = kAlphaLinesOf(file.kAlpha1);
        c.kAlpha1 = file.kAlpha1;
        c.kAlpha2 = file.monochromatic ? 0.0 : file.kAlpha2;
        c.ratio = file.ratio;
        c.rule = "as " + fileName + " states it (" + file.source + ")";
        if (file.monochromatic) {
            c.rule += ", one wavelength: single peaks";
        } else if (!(c.kAlpha2 > 0.0) && table) {
            c.kAlpha2 = table->kAlpha2;
            c.ratio = table->ratio;
            c.rule += std::string("; Kalpha2 of ") + table->anode + " from the table";
        }
    } else if (const KAlphaLines* anode = kAlphaLinesOfAnode(file.anode)) {
        table = anode;
        c.kAlpha1 = anode->kAlpha1;
        c.kAlpha2 = anode->kAlpha2;
        c.ratio = anode->ratio;
        c.anode = anode->anode;
        c.rule = fileName + " names the anode " + anode->anode + ": the table's Kalpha1, Kalpha2 and ratio";
    } else {
        return failed(RadiationFailure::NoWavelength, fileName + " states no wavelength");
    }
    // A name set by a branch stays; otherwise the file's anode goes before the one the wavelength
    // was matched to.
    if (c.anode.empty()) c.anode = !file.anode.empty() ? file.anode : (table ? table->anode : "");
    if (request.kAlpha2 > 0.0) {
        c.kAlpha2 = request.kAlpha2;
        c.rule += "; --kalpha2";
    }
    if (request.ratio > 0.0) {
        c.ratio = request.ratio;
        c.rule += "; --ratio";
    }
    // Comes after --kalpha2 and --ratio so that it wins over both: a Kalpha2 of zero is what means
    // single peaks from here on.
    if (request.noKAlpha2) {
        c.kAlpha2 = 0.0;
        c.rule += "; --no-kalpha2: single peaks";
    }
    if (c.kAlpha2 > 0.0 && !(c.ratio > 0.0)) {
        c.ratio = table ? table->ratio : 0.5;
        c.rule += "; ratio 0.5, the accepted value (--ratio to change it)";
    }
    // Tested last because the two lines may come from different sources: --wavelength 1.5406 with
    // --kalpha2 1.5 is refused here, and so are two equal lines.
    if (c.kAlpha2 > 0.0 && !(c.kAlpha2 > c.kAlpha1))
        return failed(RadiationFailure::KAlpha2NotLonger,
                      format("Kalpha2 (%.7f A) must be longer than Kalpha1 (%.7f A)", c.kAlpha2, c.kAlpha1));
    return c;
}

// Decides between doublet and single peaks by the same test as chooseRadiation, so a ratio left
// over beside a zero Kalpha2 is not printed.
std::string radiationLinesText(const RadiationChoice& c) {
    if (!(c.kAlpha2 > 0.0)) return format("%.7f A, single peaks", c.kAlpha1);
    return format("Kalpha1 %.7f A, Kalpha2 %.7f A, I(Kalpha2)/I(Kalpha1) %.4g", c.kAlpha1, c.kAlpha2, c.ratio);
}

// Starts from a copy of the fit's own warnings and appends to it, so the fit is unchanged and its
// warnings come first.
std::vector<std::string> peakFitWarnings(const PeakFit& fit) {
    std::vector<std::string> warnings = fit.warnings;
    if (fit.peaks.empty()) warnings.push_back("no peak passed the tests; the peak list is empty");
    for (const FittedPeak& p : fit.peaks)
        if (p.flag == PeakFlag::NotConverged)
            warnings.push_back(
                format("the peak at %.4f deg did not converge; check it in the picture (--svg)", p.twoTheta.value));
    return warnings;
}

}  // namespace cohencell

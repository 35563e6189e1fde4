#include "sections.hpp"

namespace cohencell {
namespace {

void emptyLine(ReportFile& file) { ReportLine(file).endLine(); }

void textLine(ReportFile& file, const std::string& text) { ReportLine(file).putText(text).endLine(); }

void ruleLine(ReportFile& file, int dashes) {
    ReportLine(file).skipBlanks(1).putText(std::string(dashes, '-')).endLine();
}

}  // namespace

void writeTitleBlock(ReportFile& file, const std::string& title80) {
    emptyLine(file);
    emptyLine(file);
    textLine(file, title80);
    ReportLine(file).skipBlanks(33).putText(",").endLine();
}

void writeHeadingBlock(ReportFile& file) {
    ReportLine(file).skipBlanks(1).putText("Refined Cell Dimensions by Cohen s Method of Least").putText(" Squares").endLine();
    ruleLine(file, 58);
    emptyLine(file);
}

void writeRefinementCodeBlock(ReportFile& file, std::int32_t correctionCode) {
    static const char* const kText[] = {
        "",
        ": 2Theta corrected for pre-determined zero error, etc",
        ": No correction to 2Theta",
        ": Zero error refined",
        ": SSD refined",
        ": Zero + SSD refined",
    };
    textLine(file, " Refinement Code:");
    ReportLine line(file);
    line.skipBlanks(2).putInteger(correctionCode, 2);
    if (correctionCode >= 1 && correctionCode <= 5) line.putText(kText[correctionCode]);
    line.endLine();
}

void writeCrystalSystemBlock(ReportFile& file, std::int32_t crystalSystem) {
    static const char* const kName[] = {
        "",
        " Triclinic (1)",
        " Monoclinic (2)",
        " Orthorhombic (3)",
        " Hexagonal (4)",
        " Rhombohedral (5)",
        " Tetragonal (6)",
        " Cubic (7)",
    };
    if (crystalSystem < 1 || crystalSystem > 7) return;
    emptyLine(file);
    textLine(file, kName[crystalSystem]);
}

void writeWavelengthBlock(ReportFile& file, double wavelength) {
    ReportLine(file).skipBlanks(1).putText("Wavelength = ").putFixed(wavelength, 8, 6).putText(" A").endLine();
    emptyLine(file);
}

void writeCellLengthsLine(ReportFile& file, double a, double b, double c) {
    ReportLine(file)
        .skipBlanks(1)
        .putText("a     = ")
        .putFixed(a, 8, 5)
        .putText(" A,    b    = ")
        .putFixed(b, 8, 5)
        .putText(" A,    c     =    ")
        .putFixed(c, 8, 5)
        .putText(" A,")
        .endLine();
}

void writeCellAnglesLine(ReportFile& file, double alpha, double beta, double gamma) {
    ReportLine(file)
        .skipBlanks(1)
        .putText("Alpha = ")
        .putFixed(alpha, 7, 3)
        .putText(" Deg.,  Beta = ")
        .putFixed(beta, 7, 3)
        .putText(" Deg.,  Gamma = ")
        .putFixed(gamma, 7, 3)
        .putText(" Deg.")
        .endLine();
}

void writeTrialCellBlock(ReportFile& file, std::int32_t crystalSystem, const CellDimensions& trial) {
    const bool named = crystalSystem != kReferenceCell;
    ReportLine(file).skipBlanks(1).putText(named ? "Trial  Cell  Dimensions" : "Cell Dimensions").endLine();
    ruleLine(file, named ? 23 : 15);
    writeCellLengthsLine(file, trial.a, trial.b, trial.c);
    writeCellAnglesLine(file, trial.alpha, trial.beta, trial.gamma);
}

void writeRefinedCellHeading(ReportFile& file, double a, double b, double c) {
    emptyLine(file);
    ReportLine(file).skipBlanks(1).putText("Refined Cell Dimensions").endLine();
    ruleLine(file, 23);
    writeCellLengthsLine(file, a, b, c);
}

void writeCellLengthErrors(ReportFile& file, double sa, double sb, double sc) {
    ReportLine(file)
        .skipBlanks(1)
        .putText("Std. Errors in a, b and c are")
        .putFixed(sa, 8, 5)
        .putText(",")
        .putFixed(sb, 8, 5)
        .putText(" and")
        .putFixed(sc, 8, 5)
        .putText(" A")
        .endLine();
}

void writeAnglesVolumeBlock(ReportFile& file, const CellDimensions& refined, double sdAlpha, double sdBeta,
                            double sdGamma, double volume, double sdVolume) {
    writeCellAnglesLine(file, refined.alpha, refined.beta, refined.gamma);
    ReportLine(file)
        .skipBlanks(1)
        .putText("Std. Errors in Alpha, Beta and Gamma are")
        .putFixed(sdAlpha, 6, 3)
        .putText(",")
        .putFixed(sdBeta, 6, 3)
        .putText(" and")
        .putFixed(sdGamma, 6, 3)
        .putText(" Deg.")
        .endLine();
    emptyLine(file);
    ReportLine(file)
        .skipBlanks(1)
        .putText("Volume = ")
        .putFixed(volume, 8, 3)
        .putText(" Cu A,")
        .skipBlanks(1)
        .putText("Std. Error = ")
        .putFixed(sdVolume, 7, 3)
        .putText(" Cu A")
        .endLine();
}

void writeAxialRatioBlock(ReportFile& file, std::int32_t crystalSystem, double aOverB, double cOverB,
                          double cOverA, double sdAOverB, double sdCOverB, double sdCOverA) {
    switch (crystalSystem) {
        case kTriclinic:
        case kMonoclinic:
        case kOrthorhombic:
            ReportLine(file).skipBlanks(1).putText("a/b = ").putFixed(aOverB, 8, 5).putText("  c/b = ").putFixed(cOverB, 8, 5).endLine();
            ReportLine(file)
                .skipBlanks(1)
                .putText("S.D. a/b = ")
                .putFixed(sdAOverB, 7, 5)
                .putText(", S.D. c/b = ")
                .putFixed(sdCOverB, 7, 5)
                .endLine();
            break;
        case kHexagonal:
        case kTetragonal:
            ReportLine(file).skipBlanks(1).putText("c/a = ").putFixed(cOverA, 8, 5).endLine();
            ReportLine(file).skipBlanks(1).putText("S.D. c/a = ").putFixed(sdCOverA, 7, 5).endLine();
            break;
        default:
            break;
    }
}

void writeCorrectionCoefficients(ReportFile& file, const CorrectionValues& v) {
    emptyLine(file);
    textLine(file, " Coefficients of Correction Function A + BCosTheta + CSin2Theta are:");
    ReportLine(file)
        .putText(" A      = ")
        .putFixed(v.a, 7, 4)
        .putText(" B      = ")
        .putFixed(v.b, 7, 4)
        .putText(" C      = ")
        .putFixed(v.c, 7, 4)
        .endLine();
    ReportLine(file)
        .putText(" S.D. A = ")
        .putFixed(v.sdA, 7, 4)
        .putText(" S.D. B = ")
        .putFixed(v.sdB, 7, 4)
        .putText(" S.D. C = ")
        .putFixed(v.sdC, 7, 4)
        .endLine();
}

void writeInstrumentConstants(ReportFile& file, const CorrectionValues& v) {
    emptyLine(file);
    ReportLine(file)
        .putText(" Zero = ")
        .putFixed(v.zero, 6, 3)
        .putText(" Deg 2Th, ")
        .putText("S.D. Zero = ")
        .putFixed(v.sdZero, 6, 3)
        .putText(" Deg 2Th")
        .endLine();
    ReportLine(file)
        .putText(" SSD  = ")
        .putFixed(v.ssd, 6, 3)
        .putText(" mm,")
        .putText("      S.D. SSD  = ")
        .putFixed(v.sdSsd, 6, 3)
        .putText(" mm")
        .endLine();
    ReportLine(file)
        .putText(" mu   = ")
        .putFixed(v.mu, 6, 1)
        .putText(" 1/mm")
        .putText("     S.D. mu   = ")
        .putFixed(v.sdMu, 6, 1)
        .putText(" 1/mm")
        .endLine();
    emptyLine(file);
}

void writeDSpacingHeading(ReportFile& file, std::int32_t lineCount) {
    emptyLine(file);
    ReportLine(file).skipBlanks(1).putText("d-Spacings, etc.").endLine();
    ruleLine(file, 16);
    ReportLine(file).skipBlanks(1).putText("n = ").putInteger(lineCount, 3).endLine();
    ReportLine(file).skipBlanks(50).putText("5").endLine();
    ReportLine(file)
        .skipBlanks(3).putText("h")
        .skipBlanks(2).putText("k")
        .skipBlanks(2).putText("l")
        .skipBlanks(2).putText("2THobs")
        .skipBlanks(2).putText("2THcor")
        .skipBlanks(2).putText("2THcal")
        .skipBlanks(2).putText("Del2TH")
        .skipBlanks(3).putText("VcX10")
        .skipBlanks(3).putText("Do A")
        .skipBlanks(6).putText("Dc A")
        .skipBlanks(6).putText("ED A")
        .endLine();
    emptyLine(file);
}

void writeDSpacingRow(ReportFile& file, const DSpacingRow& row) {
    ReportLine(file)
        .skipBlanks(1)
        .putInteger(row.h, 3)
        .putInteger(row.k, 3)
        .putInteger(row.l, 3)
        .putFixed(row.twoThetaObs, 8, 3)
        .putFixed(row.twoThetaCor, 8, 3)
        .putFixed(row.twoThetaCalc, 8, 3)
        .putFixed(row.deltaTwoTheta, 7, 3)
        .putInteger(row.vcX10, 7)
        .putFixed(row.dObs, 10, 5)
        .putFixed(row.dCalc, 10, 5)
        .putFixed(row.dDiff, 10, 5)
        .endLine();
}

void writeResidualSums(ReportFile& file, const ResidualStatistics& stats) {
    emptyLine(file);
    emptyLine(file);
    ReportLine(file).skipBlanks(1).putText("Sum Delta 2Theta  = ").putFixed(stats.sumDelta, 6, 3).endLine();
    ReportLine sd(file);
    sd.skipBlanks(1).putText("S.D. Delta 2Theta = ");
    // With one line the deviation has no value: the field shows only asterisks.
    if (stats.sdDefined) {
        sd.putFixed(stats.sdDelta, 6, 3);
    } else {
        sd.putText(std::string(6, '*'));
    }
    sd.endLine();
    ReportLine(file).skipBlanks(1).putText("Sum Vc X 100,000  =").putFixed(stats.sumVc, 6, 1).endLine();
    emptyLine(file);
}

}  // namespace cohencell

#include "sections.hpp"

namespace cohencell {
namespace {

void emptyLine(LineSink& file) { ReportLine(file).endLine(); }

void textLine(LineSink& file, std::string_view text) { ReportLine(file).putText(text).endLine(); }

void ruleLine(LineSink& file, int dashes) {
    static constexpr std::string_view kDashes = "----------------------------------------------------------------";
    ReportLine(file).skipBlanks(1).putText(kDashes.substr(0, static_cast<std::size_t>(dashes))).endLine();
}

}  // namespace

void writeTitleBlock(LineSink& file, const std::string& title80) {
    emptyLine(file);
    emptyLine(file);
    textLine(file, title80);
    ReportLine(file).skipBlanks(33).putText(",").endLine();
}

void writeHeadingBlock(LineSink& file) {
    ReportLine(file).skipBlanks(1).putText("Refined Cell Dimensions by Cohen s Method of Least").putText(" Squares").endLine();
    ruleLine(file, 58);
    emptyLine(file);
}

void writeRefinementCodeBlock(LineSink& file, std::int32_t correctionCode) {
    textLine(file, " Refinement Code:");
    ReportLine line(file);
    line.skipBlanks(2).putInteger(correctionCode, 2);
    if (const CorrectionCodeInfo* info = correctionCodeInfo(correctionCode)) line.putText(info->reportText);
    line.endLine();
}

void writeCrystalSystemBlock(LineSink& file, std::int32_t crystalSystem) {
    const CrystalSystemInfo* info = crystalSystemInfo(crystalSystem);
    if (info == nullptr || info->reportText == nullptr) return;
    emptyLine(file);
    textLine(file, info->reportText);
}

void writeWavelengthBlock(LineSink& file, double wavelength) {
    ReportLine(file).skipBlanks(1).putText("Wavelength = ").putFixed(wavelength, 8, 6).putText(" A").endLine();
    emptyLine(file);
}

void writeCellLengthsLine(LineSink& file, double a, double b, double c) {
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

void writeCellAnglesLine(LineSink& file, double alpha, double beta, double gamma) {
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

void writeTrialCellBlock(LineSink& file, std::int32_t crystalSystem, const CellDimensions& trial) {
    const CrystalSystemInfo* info = crystalSystemInfo(crystalSystem);
    const bool named = info == nullptr || info->reportText != nullptr;
    ReportLine(file).skipBlanks(1).putText(named ? "Trial  Cell  Dimensions" : "Cell Dimensions").endLine();
    ruleLine(file, named ? 23 : 15);
    writeCellLengthsLine(file, trial.a, trial.b, trial.c);
    writeCellAnglesLine(file, trial.alpha, trial.beta, trial.gamma);
}

void writeRefinedCellHeading(LineSink& file, double a, double b, double c) {
    emptyLine(file);
    ReportLine(file).skipBlanks(1).putText("Refined Cell Dimensions").endLine();
    ruleLine(file, 23);
    writeCellLengthsLine(file, a, b, c);
}

void writeCellLengthErrors(LineSink& file, double sa, double sb, double sc) {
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

void writeAngleErrorsLine(LineSink& file, double sdAlpha, double sdBeta, double sdGamma) {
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
}

void writeVolumeLine(LineSink& file, double volume, double sdVolume) {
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

void writeAnglesVolumeBlock(LineSink& file, const RefinedCellResult& cell) {
    writeCellAnglesLine(file, cell.alpha.value, cell.beta.value, cell.gamma.value);
    writeAngleErrorsLine(file, cell.alpha.esd, cell.beta.esd, cell.gamma.esd);
    emptyLine(file);
    writeVolumeLine(file, cell.volume.value, cell.volume.esd);
}

void writeAxialRatioBlock(LineSink& file, const AxialRatioResult& r) {
    switch (r.kind) {
        case RatioKind::ABAndCB:
            ReportLine(file)
                .skipBlanks(1)
                .putText("a/b = ")
                .putFixed(r.aOverB.value, 8, 5)
                .putText("  c/b = ")
                .putFixed(r.cOverB.value, 8, 5)
                .endLine();
            ReportLine(file)
                .skipBlanks(1)
                .putText("S.D. a/b = ")
                .putFixed(r.aOverB.esd, 7, 5)
                .putText(", S.D. c/b = ")
                .putFixed(r.cOverB.esd, 7, 5)
                .endLine();
            break;
        case RatioKind::CA:
            ReportLine(file).skipBlanks(1).putText("c/a = ").putFixed(r.cOverA.value, 8, 5).endLine();
            ReportLine(file).skipBlanks(1).putText("S.D. c/a = ").putFixed(r.cOverA.esd, 7, 5).endLine();
            break;
        case RatioKind::None:
            break;
    }
}

void writeCorrectionCoefficients(LineSink& file, const CorrectionResult& v) {
    emptyLine(file);
    textLine(file, " Coefficients of Correction Function A + BCosTheta + CSin2Theta are:");
    ReportLine(file)
        .putText(" A      = ")
        .putFixed(v.a.value, 7, 4)
        .putText(" B      = ")
        .putFixed(v.b.value, 7, 4)
        .putText(" C      = ")
        .putFixed(v.c.value, 7, 4)
        .endLine();
    ReportLine(file)
        .putText(" S.D. A = ")
        .putFixed(v.a.esd, 7, 4)
        .putText(" S.D. B = ")
        .putFixed(v.b.esd, 7, 4)
        .putText(" S.D. C = ")
        .putFixed(v.c.esd, 7, 4)
        .endLine();
}

void writeZeroLine(LineSink& file, const ValueWithError& zero) {
    ReportLine(file)
        .putText(" Zero = ")
        .putFixed(zero.value, 6, 3)
        .putText(" Deg 2Th, ")
        .putText("S.D. Zero = ")
        .putFixed(zero.esd, 6, 3)
        .putText(" Deg 2Th")
        .endLine();
}

void writeSsdLine(LineSink& file, const ValueWithError& ssd) {
    ReportLine(file)
        .putText(" SSD  = ")
        .putFixed(ssd.value, 6, 3)
        .putText(" mm,")
        .putText("      S.D. SSD  = ")
        .putFixed(ssd.esd, 6, 3)
        .putText(" mm")
        .endLine();
}

void writeInstrumentConstants(LineSink& file, const CorrectionResult& v) {
    emptyLine(file);
    writeZeroLine(file, v.zeroError);
    writeSsdLine(file, v.ssd);
    ReportLine(file)
        .putText(" mu   = ")
        .putFixed(v.mu.value, 6, 1)
        .putText(" 1/mm")
        .putText("     S.D. mu   = ")
        .putFixed(v.mu.esd, 6, 1)
        .putText(" 1/mm")
        .endLine();
    emptyLine(file);
}

void writeDSpacingHeading(LineSink& file, std::int32_t lineCount) {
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

void writeDSpacingRow(LineSink& file, const LineResult& row) {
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

void writeResidualSums(LineSink& file, const ResidualSums& stats) {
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

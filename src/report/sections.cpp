/*
 * Lays out the report's blocks as fixed-column text and passes finished lines to a LineSink. A
 * line is normally built in a short-lived ReportLine, where texts and numeric fields are appended
 * from left to right until endLine hands it over; the d-spacing rows fill a character array
 * instead. No state is kept between calls, so the report's order is the caller's call order, and
 * the empty lines between blocks are written by the blocks themselves. Numeric fields have
 * constant widths, so a number that is too long becomes asterisks and cannot shift the text after
 * it. A refused line leaves as SinkFailed, with the block's earlier lines already handed over.
 */
#include "sections.hpp"

namespace cohencell {
namespace {

void emptyLine(LineSink& file) { ReportLine(file).endLine(); }

void textLine(LineSink& file, std::string_view text) { ReportLine(file).putText(text).endLine(); }

// The count must be positive and no longer than kDashes: substr stops at the end of the constant,
// so a larger count gives a shorter rule without an error. Callers pass the length of the heading
// above, and the one skipped blank matches that heading's indent.
void ruleLine(LineSink& file, int dashes) {
    static constexpr std::string_view kDashes = "----------------------------------------------------------------";
    ReportLine(file).skipBlanks(1).putText(kDashes.substr(0, static_cast<std::size_t>(dashes))).endLine();
}

}  // namespace

// The title goes out as it is given, neither cut nor padded here. The lone comma of the last line
// stands in column 34, after 33 blanks.
void writeTitleBlock(LineSink& file, const std::string& title80) {
    emptyLine(file);
    emptyLine(file);
    textLine(file, title80);
    ReportLine(file).skipBlanks(33).putText(",").endLine();
}

void writeHeadingBlock(LineSink& file) {
    ReportLine(file).skipBlanks(1).putText("Refined Cell Dimensions by Cohen s Method of Least").putText(" Squares").endLine();
    // 58 is the length of the two heading texts joined (50 + 8), so a change of wording needs a
    // new count.
    ruleLine(file, 58);
    emptyLine(file);
}

void writeRefinementCodeBlock(LineSink& file, CorrectionCode correctionCode) {
    textLine(file, " Refinement Code:");
    ReportLine line(file);
    line.skipBlanks(2).putInteger<2>(codeOf(correctionCode));
    // A code without a table entry still gets its line, which then ends after the number.
    if (const CorrectionCodeInfo* info = correctionCodeInfo(correctionCode)) line.putText(info->reportText);
    line.endLine();
}

void writeCrystalSystemBlock(LineSink& file, CrystalSystem crystalSystem) {
    const CrystalSystemInfo* info = crystalSystemInfo(crystalSystem);
    // Without a text to show, the leading empty line is left out too, so the block adds nothing to
    // the report.
    if (info == nullptr || info->reportText == nullptr) return;
    emptyLine(file);
    textLine(file, info->reportText);
}

void writeWavelengthBlock(LineSink& file, double wavelength) {
    // Eight characters with six decimals leave one digit before the point: 1.540562 fills the
    // field, .709300 gets one blank in front, and a wavelength of 10 or more shows as asterisks.
    ReportLine(file).skipBlanks(1).putText("Wavelength = ").putFixed<8, 6>(wavelength).putText(" A").endLine();
    emptyLine(file);
}

// Shared by the trial and the refined cell, so both print alike. Each length has room for two
// digits before the point: 5.43102 is padded with one blank, while 100 would need nine characters
// and becomes eight asterisks.
void writeCellLengthsLine(LineSink& file, double a, double b, double c) {
    ReportLine(file)
        .skipBlanks(1)
        .putText("a     = ")
        .putFixed<8, 5>(a)
        .putText(" A,    b    = ")
        .putFixed<8, 5>(b)
        .putText(" A,    c     =    ")
        .putFixed<8, 5>(c)
        .putText(" A,")
        .endLine();
}

// Three digits fit before the point, so 120.000 fills its field exactly and 90.000 gets one blank.
void writeCellAnglesLine(LineSink& file, double alpha, double beta, double gamma) {
    ReportLine(file)
        .skipBlanks(1)
        .putText("Alpha = ")
        .putFixed<7, 3>(alpha)
        .putText(" Deg.,  Beta = ")
        .putFixed<7, 3>(beta)
        .putText(" Deg.,  Gamma = ")
        .putFixed<7, 3>(gamma)
        .putText(" Deg.")
        .endLine();
}

void writeTrialCellBlock(LineSink& file, CrystalSystem crystalSystem, const CellDimensions& trial) {
    const CrystalSystemInfo* info = crystalSystemInfo(crystalSystem);
    // The short heading is only for a system that has a table entry without a report text. A
    // system with no entry at all counts as named here, although writeCrystalSystemBlock prints
    // nothing for it.
    const bool named = info == nullptr || info->reportText != nullptr;
    ReportLine(file).skipBlanks(1).putText(named ? "Trial  Cell  Dimensions" : "Cell Dimensions").endLine();
    // The rule follows the heading chosen above: 23 characters with the doubled blanks, 15 for the
    // short form.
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

// No blank follows "are" or "and" in the texts; the gap comes from the field's own padding. An
// error of .00012 takes six of the eight characters and leaves two blanks, whereas 10.00000 fills
// the field and touches the word before it.
void writeCellLengthErrors(LineSink& file, double sa, double sb, double sc) {
    ReportLine(file)
        .skipBlanks(1)
        .putText("Std. Errors in a, b and c are")
        .putFixed<8, 5>(sa)
        .putText(",")
        .putFixed<8, 5>(sb)
        .putText(" and")
        .putFixed<8, 5>(sc)
        .putText(" A")
        .endLine();
}

void writeAngleErrorsLine(LineSink& file, double sdAlpha, double sdBeta, double sdGamma) {
    ReportLine(file)
        .skipBlanks(1)
        .putText("Std. Errors in Alpha, Beta and Gamma are")
        .putFixed<6, 3>(sdAlpha)
        .putText(",")
        .putFixed<6, 3>(sdBeta)
        .putText(" and")
        .putFixed<6, 3>(sdGamma)
        .putText(" Deg.")
        .endLine();
}

// The volume has room for four digits before the point, up to 9999.999, and its error for three.
void writeVolumeLine(LineSink& file, double volume, double sdVolume) {
    ReportLine(file)
        .skipBlanks(1)
        .putText("Volume = ")
        .putFixed<8, 3>(volume)
        .putText(" Cu A,")
        .skipBlanks(1)
        .putText("Std. Error = ")
        .putFixed<7, 3>(sdVolume)
        .putText(" Cu A")
        .endLine();
}

void writeAnglesVolumeBlock(LineSink& file, const RefinedCellResult& cell) {
    writeCellAnglesLine(file, cell.alpha.value, cell.beta.value, cell.gamma.value);
    writeAngleErrorsLine(file, cell.alpha.esd, cell.beta.esd, cell.gamma.esd);
    emptyLine(file);
    writeVolumeLine(file, cell.volume.value, cell.volume.esd);
}

// The kind decides which ratios are read, so the other members of the result need no meaningful
// value. None writes no line at all.
void writeAxialRatioBlock(LineSink& file, const AxialRatioResult& r) {
    switch (r.kind) {
        case RatioKind::ABAndCB:
            ReportLine(file)
                .skipBlanks(1)
                .putText("a/b = ")
                .putFixed<8, 5>(r.aOverB.value)
                .putText("  c/b = ")
                .putFixed<8, 5>(r.cOverB.value)
                .endLine();
            ReportLine(file)
                .skipBlanks(1)
                .putText("S.D. a/b = ")
                .putFixed<7, 5>(r.aOverB.esd)
                .putText(", S.D. c/b = ")
                .putFixed<7, 5>(r.cOverB.esd)
                .endLine();
            break;
        case RatioKind::CA:
            ReportLine(file).skipBlanks(1).putText("c/a = ").putFixed<8, 5>(r.cOverA.value).endLine();
            ReportLine(file).skipBlanks(1).putText("S.D. c/a = ").putFixed<7, 5>(r.cOverA.esd).endLine();
            break;
        case RatioKind::None:
            break;
    }
}

// Both label sets are ten characters wide, which puts each deviation exactly below its
// coefficient. A minus sign uses up one place: 99.9999 and -9.9999 fit in seven characters,
// -10.0000 does not.
void writeCorrectionCoefficients(LineSink& file, const CorrectionResult& v) {
    emptyLine(file);
    textLine(file, " Coefficients of Correction Function A + BCosTheta + CSin2Theta are:");
    ReportLine(file)
        .putText(" A      = ")
        .putFixed<7, 4>(v.a.value)
        .putText(" B      = ")
        .putFixed<7, 4>(v.b.value)
        .putText(" C      = ")
        .putFixed<7, 4>(v.c.value)
        .endLine();
    ReportLine(file)
        .putText(" S.D. A = ")
        .putFixed<7, 4>(v.a.esd)
        .putText(" S.D. B = ")
        .putFixed<7, 4>(v.b.esd)
        .putText(" S.D. C = ")
        .putFixed<7, 4>(v.c.esd)
        .endLine();
}

// A value that rounds to zero loses its sign, so -0.0004 prints as .000 after two blanks.
void writeZeroLine(LineSink& file, const ValueWithError& zero) {
    ReportLine(file)
        .putText(" Zero = ")
        .putFixed<6, 3>(zero.value)
        .putText(" Deg 2Th, ")
        .putText("S.D. Zero = ")
        .putFixed<6, 3>(zero.esd)
        .putText(" Deg 2Th")
        .endLine();
}

void writeSsdLine(LineSink& file, const ValueWithError& ssd) {
    ReportLine(file)
        .putText(" SSD  = ")
        .putFixed<6, 3>(ssd.value)
        .putText(" mm,")
        .putText("      S.D. SSD  = ")
        .putFixed<6, 3>(ssd.esd)
        .putText(" mm")
        .endLine();
}

// The three lines form a table: labels of eight characters, values of six, then ten characters of
// unit and blanks before "S.D." in column 25. A longer unit must take its extra characters from
// the blanks after it, in writeZeroLine and writeSsdLine as well.
void writeInstrumentConstants(LineSink& file, const CorrectionResult& v) {
    emptyLine(file);
    writeZeroLine(file, v.zeroError);
    writeSsdLine(file, v.ssd);
    ReportLine(file)
        .putText(" mu   = ")
        .putFixed<6, 1>(v.mu.value)
        .putText(" 1/mm")
        .putText("     S.D. mu   = ")
        .putFixed<6, 1>(v.mu.esd)
        .putText(" 1/mm")
        .endLine();
    emptyLine(file);
}

void writeDSpacingHeading(LineSink& file, std::int32_t lineCount) {
    emptyLine(file);
    ReportLine(file).skipBlanks(1).putText("d-Spacings, etc.").endLine();
    ruleLine(file, 16);
    ReportLine(file).skipBlanks(1).putText("n = ").putInteger<3>(lineCount).endLine();
    // This 5 is the raised exponent of "VcX10" in the next line: that text ends in column 50, and
    // the digit stands in column 51.
    ReportLine(file).skipBlanks(50).putText("5").endLine();
    // The skips are tied to the widths in writeDSpacingRow. From h to 2THcal the headings end in
    // the last column of their fields (4, 7, 10, 18, 26 and 34); the later ones are only roughly
    // above theirs.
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
    // The row's fields straight into one buffer (the layout of ReportLine's
    // .skipBlanks(1) and the fields one after the other, none of them blank).
    char line[1 + 3 * 3 + 3 * 8 + 7 + 7 + 3 * 10];
    // The array holds exactly the 78 characters of a row. Every field writer fills its whole
    // width, with asterisks if need be, so p ends at the array's end; widening a field means
    // enlarging the array's sum too.
    char* p = line;
    *p++ = ' ';
    p = writeIntegerField<3>(p, row.h);
    p = writeIntegerField<3>(p, row.k);
    p = writeIntegerField<3>(p, row.l);
    p = writeFixedField<8, 3>(p, row.twoThetaObs);
    p = writeFixedField<8, 3>(p, row.twoThetaCor);
    p = writeFixedField<8, 3>(p, row.twoThetaCalc);
    p = writeFixedField<7, 3>(p, row.deltaTwoTheta);
    p = writeIntegerField<7>(p, row.vcTimes1e5);
    p = writeFixedField<10, 5>(p, row.dObs);
    p = writeFixedField<10, 5>(p, row.dCalc);
    p = writeFixedField<10, 5>(p, row.dDiff);
    // With no ReportLine in between, the sink's refusal has to be turned into SinkFailed here.
    if (!file.writeLine(std::string_view(line, static_cast<std::size_t>(p - line)))) throw SinkFailed{};
}

void writeResidualSums(LineSink& file, const ResidualSums& stats) {
    emptyLine(file);
    emptyLine(file);
    ReportLine(file).skipBlanks(1).putText("Sum Delta 2Theta  = ").putFixed<6, 3>(stats.sumDelta).endLine();
    ReportLine sd(file);
    sd.skipBlanks(1).putText("S.D. Delta 2Theta = ");
    // With one line the deviation has no value: the field shows only asterisks.
    if (stats.sdDefined) {
        sd.putFixed<6, 3>(stats.sdDelta);
    } else {
        // Six asterisks keep the width of the numeric field they replace.
        sd.putText(std::string(6, '*'));
    }
    sd.endLine();
    // The label ends at the equals sign, so the blank before the number is padding: 999.9 still
    // has one, 1000.0 fills all six characters.
    ReportLine(file).skipBlanks(1).putText("Sum Vc X 100,000  =").putFixed<6, 1>(stats.sumVcTimes1e5).endLine();
    emptyLine(file);
}

}  // namespace cohencell

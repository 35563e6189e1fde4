// Hand-made problems and results for the writer tests: the values are chosen
// so that every rounding the writers do can be checked by eye.
#pragma once

#include <string>

#include "cohencell/cohencell.hpp"

namespace writers_fixture {

// Sets five fields and leaves any other member of ObservedLine, such as its source line number, at
// its default.
inline cohencell::ObservedLine observed(int h, int k, int l, double twoTheta, double weight) {
    cohencell::ObservedLine line;
    line.h = h;
    line.k = k;
    line.l = l;
    line.twoThetaObs = twoTheta;
    line.weight = weight;
    return line;
}

// Copies indices, weight and angle from the observed line, so a row can't disagree with its
// problem; both d values are taken as given, not computed from the angles.
inline cohencell::LineResult row(const cohencell::ObservedLine& o, double twoThetaCalc, double dObs, double dCalc) {
    cohencell::LineResult r;
    r.h = o.h;
    r.k = o.k;
    r.l = o.l;
    r.weight = o.weight;
    r.twoThetaObs = o.twoThetaObs;
    // Corrected equals observed because cubicProblem applies no correction.
    r.twoThetaCor = o.twoThetaObs;
    r.twoThetaCalc = twoThetaCalc;
    // Calculated minus observed: 28.4427 - 28.441 gives +0.0017 for 1 1 1.
    r.deltaTwoTheta = twoThetaCalc - o.twoThetaObs;
    r.dObs = dObs;
    r.dCalc = dCalc;
    return r;
}

// Silicon-like: cubic, three lines, the last one of weight 0.
inline cohencell::Problem cubicProblem() {
    cohencell::Problem p;
    p.source = "data/SI.TRV";
    // 12 characters plus 68 blanks make a title of exactly 80.
    p.title = std::string("Silicon test") + std::string(68, ' ');
    p.wavelength = 1.5405929;
    p.radius = 173.0;
    p.crystalSystem = cohencell::CrystalSystem::Cubic;
    p.trialCell = {5.43, 5.43, 5.43, 90.0, 90.0, 90.0};
    p.lines = {observed(1, 1, 1, 28.441, 1.0), observed(2, 2, 0, 47.3, 1.0), observed(3, 1, 1, 56.12, 0.0)};
    p.correction.code = cohencell::CorrectionCode::None;
    return p;
}

// Needs a problem with at least three lines, since they are indexed unchecked.
inline cohencell::Result cubicResult(const cohencell::Problem& p) {
    cohencell::Result r;
    r.reached = cohencell::Stage::Complete;
    cohencell::RefinedCellResult c;
    c.a = c.b = c.c = {5.4311794123456789, 0.0000031};
    c.alpha = c.beta = c.gamma = {90.00000000000001, 0.0};
    c.volume = {160.20864, 0.00027};
    r.cell = c;
    r.lines = {row(p.lines[0], 28.4427, 3.1357812, 3.1356453), row(p.lines[1], 47.30149, 1.9202245, 1.9202103),
               row(p.lines[2], 56.12318, 1.6375552, 1.6375538)};
    r.sums = {0.004, 0.0021, true, -0.37};
    r.parameters = 1;
    // Three lines less one parameter, counting the line of weight 0.
    r.degreesOfFreedom = 2;
    return r;
}

}  // namespace writers_fixture

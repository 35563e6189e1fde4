// Figures of merit of an indexed powder pattern.
//   de Wolff (1968): M20 = Q20 / (2 <|dQ|> N20), Q20 the Q of the 20th
//     indexed line, <|dQ|> the mean |Qobs - Qcalc| of those lines, N20 the
//     number of distinct calculated lines up to Q20.
//   Smith and Snyder (1979): F_N = (1 / <|d2theta|>) (N / N_poss), over the
//     first N indexed lines (N = 30 when there are that many), N_poss the
//     number of possible lines up to the Nth; written F_N = F(<|d2theta|>, N_poss).
// With fewer lines than 20 (30) they are computed over all indexed lines and
// the count says so.
#pragma once

#include <vector>

#include "cohencell/lines.hpp"

namespace cohencell::assign {

struct IndexedLine {
    double qObs = 0.0, qCalc = 0.0;              // 1/A^2
    double twoThetaObs = 0.0, twoThetaCalc = 0.0;  // degrees (observed: corrected)
};

struct DeWolff {
    bool defined = false;
    int lines = 0;            // indexed lines used: 20, or fewer when there are fewer
    int calculated = 0;       // N20
    double meanDeltaQ = 0.0;  // 1/A^2
    double value = 0.0;
};

struct SmithSnyder {
    bool defined = false;
    int lines = 0;                 // N
    int possible = 0;              // N_poss
    double meanDeltaTwoTheta = 0.0;  // degrees
    double value = 0.0;
};

struct FiguresOfMerit {
    DeWolff m20;
    SmithSnyder fN;
};

// `indexed` in any order; `calculated` every allowed line of the refined cell
// at least up to the largest indexed Q, by increasing Q.
FiguresOfMerit figuresOfMerit(std::vector<IndexedLine> indexed, const std::vector<CalculatedLine>& calculated);

}  // namespace cohencell::assign

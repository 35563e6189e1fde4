// Why the normal equations of a fit are singular, in the user's terms.
#pragma once

#include <string>

#include "../records.hpp"

namespace cohencell {

struct SingularityReason {
    std::string quantity;  // the refined quantity no line determines ("a", "the zero error"); empty if unknown
    std::string text;      // the sentence for the message
};

// `matrix` is the normal matrix as accumulated; `lines[i].weight` the weight of
// line i; `coefficients[i]` its unweighted row, when given: a zero diagonal
// term with a non-zero coefficient on a weighted line comes from weights whose
// squares vanish in double precision, not from the indices.
SingularityReason describeSingularity(CrystalSystem crystalSystem, CorrectionCode correctionCode, int workingSize,
                                      const Matrix9& matrix, const LineTable<Reflection>& lines, int lineCount,
                                      const CoefficientTable* coefficients = nullptr);

}  // namespace cohencell

/*
 * Takes a direct cell through radians, reciprocal cell and parameter vector, then copies slots 1-6
 * behind a 0.0 in element 0.
 */
#include "metric.hpp"

#include <numbers>

#include "../fp_check.hpp"
#include "../refine/model.hpp"
#include "../results/cell.hpp"

namespace cohencell {

ReciprocalSlots reciprocalSlots(const CellDimensions& cell) {
    const FloatingPointScope scope;
    const ParameterVector p = trialParameters(trialReciprocalCell(trialCellRadians(cell, std::numbers::pi)));
    return ReciprocalSlots{0.0, p[1], p[2], p[3], p[4], p[5], p[6]};
}

}  // namespace cohencell

// The conversion of one value text of the free-format reader: the forms a
// real may take (see free_format.hpp) and their correctly rounded values.
#pragma once

#include <string_view>

namespace cohencell {

// True when `text` has the form of a real, whatever its value.
bool hasRealForm(std::string_view text);

// parseReal without holding the floating-point flags: the conversion may
// leave inexact (or, for a value beyond the range, overflow) raised. For a
// caller that holds them over many conversions (HeldConversionFlags).
bool convertRealUnheld(std::string_view text, double& value);

}  // namespace cohencell

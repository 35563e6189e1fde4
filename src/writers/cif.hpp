// A CIF 1.1 block of the refined cell for papers and databases.
//
// Names come from the IUCr core dictionary (cell, its measurement, the
// wavelength, the crystal system, the program) and the powder dictionary
// (the observed peaks and their link to the reflections). Refined values
// carry their esds in parentheses (esd.hpp). What the crystal system fixes is
// written as the refined cell holds it, to the report's decimals and without
// an esd (alpha = 90 in a cubic cell); a length tied to another (b = a in a
// tetragonal cell) is refined with it and is written with the same esd, as
// crystallographers quote tied lengths.
//
// The lines appear in two linked loops: _pd_peak_ (observed 2-theta as read
// and the observed d) and _refln_ (h k l, the peak, the calculated d, whether
// the line took part in the fit, and the calculated 2-theta, for which the
// dictionaries have no name: _cohencell_refln_2theta_calc).
#pragma once

#include <string>
#include <string_view>

#include "cohencell/writers.hpp"


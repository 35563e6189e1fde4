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

#include "cohencell/cohencell.hpp"
#include "cohencell/correction_choice.hpp"

namespace cohencell::writers {

struct CifSource {
    std::string blockName;  // after data_: letters, digits, '_', '-', '.'
    std::string version;    // of cohencell, for _computing_cell_refinement
    const CorrectionSelection* selection = nullptr;  // the code was chosen from the lines
};

// The data block name for an input path: its file name without the
// extension, with every other character replaced by '_' ("cohencell" when
// nothing is left), at most 70 characters. The file name follows the last of
// `separators`: '/' and, on Windows, also '\\' and a drive's ':'.
#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "/\\:";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif
std::string cifBlockName(const std::string& inputPath, std::string_view separators = kPathSeparators);

// Text in the printable ASCII of CIF 1.1: UTF-8 (or, where the bytes are not
// UTF-8, Latin-1) characters outside it in CIF 1.1's markup (\'e for e acute,
// \a for alpha, \%A for A ring, \% for the degree sign); '?' for a character
// the markup has no form for. Control characters become '?'.
std::string cifMarkup(const std::string& text);

// The whole CIF text (LF line ends) for a completed refinement.
std::string formatCif(const Problem& problem, const Result& result, const CifSource& source);

}  // namespace cohencell::writers

// The page's road from a peak list, or from a measured pattern, to a .TRV:
// the form's fields read into the request of cohencell-assign, the engine's
// assignment run on the bytes, and what the page shows of it; a pattern's
// peaks found and written as cohencell-peaks writes its peak list.
#pragma once

#include <string>
#include <string_view>

#include "page_json.hpp"

namespace cohencell::page {

// The form's fields, as the page's script hands them over (a JSON object of
// strings: "peak_file", "wavelength", "system", "cell" (six), "lattice",
// "tolerance", "standard", "code", "trv_name", and "d_spacings" true or
// false), read as cohencell-assign reads its options.
struct AssignOutcome {
    Json state;        // what the page shows: see page_entry.cpp
    std::string trv;   // the .TRV written, when the run wrote one
};
AssignOutcome assignPeaks(std::string_view bytes, const std::string& form);

// A pattern read (text and pdCIF), its radiation chosen as cohencell-peaks
// chooses it with --wavelength (the `wavelength` field, or none), its peaks
// found, and the peak list and the picture cohencell-peaks writes.
struct PatternOutcome {
    Json state;
    std::string peakList;  // the CSV, named `listName`
    std::string svg;       // the picture of the fit
};
PatternOutcome findPatternPeaks(std::string_view bytes, const std::string& name, const std::string& wavelength,
                                const std::string& listName);

// What a file dropped on the page is: "trv" when it reads as an input data
// file, "pattern" when it reads as a measured pattern of at least
// kMinPatternPoints points, else "peaks" (a peak list, whose reader says
// what it makes of it).
inline constexpr std::size_t kMinPatternPoints = 200;
std::string kindOfFile(std::string_view bytes, const std::string& name);

}  // namespace cohencell::page

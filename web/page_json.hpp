// The JSON the page entry hands to the page's script: snake_case keys, the
// engine's own JSON texts (the diagnosis, the results) embedded as they are.
//
// Texts that come from the user's bytes (a message naming a Latin-1 title,
// say) go through byteText: every byte 0x80-0xFF becomes the character
// U+0080-U+00FF, so that the JSON is valid UTF-8 whatever the bytes, and the
// page turns such characters back into the bytes and decodes them as it
// decodes the report (UTF-8 when they are, else Latin-1).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "cohencell/diagnose.hpp"
#include "cohencell/writers.hpp"
#include "page_lines.hpp"

namespace cohencell::page {

using Json = nlohmann::ordered_json;

std::string byteText(const std::string& bytes);

struct Message {
    std::string level;  // "warning", "error", "note"
    std::string text;   // as the command line prints it on standard error
};
Json messagesJson(const std::vector<Message>& messages);

// The report's own digits of the refined cell, the instrumental terms and
// the rows of the d-spacing table (writers::reportFigures).
Json figuresJson(const writers::ReportFigures& figures);

// The cell and the correction as the CIF quotes them (writers::cifCellItems),
// and what the refinement was: its crystal system, correction, lines.
Json cellCardJson(const Problem& problem, const Result& result);

// The table of lines and the advice of the diagnosis, in its own words.
Json lineRowsJson(const std::vector<diagnose::LineRowText>& rows);
Json adviceJson(const diagnose::DiagnosisAdvice& advice);

// The centring of the calculated lines and the lines themselves.
Json sticksJson(const ImpliedCentring& implied, bool chosen, Centring centring, const StickLines& sticks);

}  // namespace cohencell::page

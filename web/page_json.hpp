// The JSON the page entry hands to the page's script.
#pragma once

#include <string>
#include <vector>

#include "diagnose/diagnosis.hpp"

namespace cohencell::page {

struct Message {
    std::string level;  // "warning", "error", "note"
    std::string text;
};

// A JSON string literal; bytes 0x80-0xFF become \u0080-\u00ff (the page
// turns them back into bytes and decodes them as the report is decoded).
std::string jsonString(const std::string& bytes);

// A number with every digit of the double; null for an infinity or a NaN.
std::string jsonNumber(double value);

std::string diagnosisJson(const diagnose::Refinement& refinement, const diagnose::Diagnosis& d,
                          const std::string& text, const std::string& svg);

// The refined cell and the fit in a few lines, with the report's digits;
// "null" unless the refinement is complete.
std::string summaryJson(const Problem& problem, const Result& result);

std::string resultJson(int status, bool failed, const std::vector<std::string>& console,
                       const std::vector<Message>& messages, const bool present[3], const std::string& summary,
                       const std::string& diagnosis);

}  // namespace cohencell::page

/*
 * Reads a problem from bytes in memory through the line reader, then sets the caller's correction
 * on it; also reports the engine's version.
 */
#include "../input/input_file.hpp"
#include "../input/line_source.hpp"
#include "version.hpp"

namespace cohencell {

ReadOutcome readProblem(std::string_view bytes, const std::string& source, const CorrectionChoice& correction) {
    ReadOutcome outcome;
    BytesLineSource lines(bytes, source);
    readProblemFrom(lines, outcome);
    outcome.problem.correction = correction;
    return outcome;
}

const char* engineVersion() { return kVersion; }

}  // namespace cohencell

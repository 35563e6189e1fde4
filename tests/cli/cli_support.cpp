#include "cli_support.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <utility>

#include "../e2e/process.hpp"

namespace fs = std::filesystem;

namespace cli_support {
namespace {

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A file-name answer as the dialogue builds it.
std::string fileName(std::string answer, const char* extension) {
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    answer = trimmed(answer.substr(0, 8));
    return (answer.empty() ? std::string("TORVA") : answer) + extension;
}

// The values of one free-format answer up to a slash; an empty value
// between commas is kept as "".
std::vector<std::string> answerValues(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = line.substr(0, line.find('/'));
    std::string spaced;
    for (char c : line) spaced += c == ',' ? std::string(" , ") : std::string(1, c == '\t' ? ' ' : c);
    std::vector<std::string> values;
    bool afterValue = false;  // the last token was a value, not a comma
    std::istringstream words(spaced);
    for (std::string word; words >> word;) {
        if (word == ",") {
            if (!afterValue) values.push_back("");
            afterValue = false;
        } else {
            values.push_back(word);
            afterValue = true;
        }
    }
    return values;
}

bool isCodeOneToFive(const std::string& text) { return text.size() == 1 && text[0] >= '1' && text[0] <= '5'; }

}  // namespace

std::optional<GoldenRun> mapGoldenCase(const fs::path& dir) {
    GoldenRun run;
    run.dir = dir;
    run.name = dir.parent_path().filename().string() + "_" + dir.filename().string();
    run.expectedStatus = std::stoi(testing_support::readFile(dir / "expected" / "status"));
    std::vector<std::string> lines;
    std::istringstream in(testing_support::readFile(dir / "stdin"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.empty()) return std::nullopt;
    run.arguments.push_back(fileName(lines[0], ".TRV"));
    if (lines.size() < 2) {
        // The dialogue stops at the input file when it cannot be opened;
        // otherwise the console ends at the report file-name prompt.
        const std::string out = testing_support::readFile(dir / "expected" / "stdout");
        if (out.find(" File I/O Error\n") == std::string::npos) return std::nullopt;
        return run;
    }
    run.reportName = fileName(lines[1], ".OUT");
    run.arguments.insert(run.arguments.end(), {"--report", run.reportName});
    // The menu: blank lines are passed over, a slash or a code outside 1-5
    // shows it again, anything else is the code (an invalid one fails).
    std::size_t i = 2;
    std::string code;
    for (; i < lines.size(); ++i) {
        const auto values = answerValues(lines[i]);
        if (values.empty() || values[0].empty()) continue;
        code = values[0];
        if (isCodeOneToFive(code) || code.find_first_not_of("+-0123456789") != std::string::npos) break;
    }
    if (i == lines.size()) return std::nullopt;  // the console ends at the menu
    run.arguments.push_back("--code=" + code);
    if (code != "1") return run;
    for (++i; i < lines.size(); ++i) {
        const auto values = answerValues(lines[i]);
        if (values.empty() && lines[i].find('/') == std::string::npos) continue;
        const char* options[] = {"--zero", "--ssd", "--mu"};
        for (std::size_t v = 0; v < values.size() && v < 3; ++v) {
            if (!values[v].empty()) run.arguments.insert(run.arguments.end(), {options[v], values[v]});
        }
        return run;
    }
    return std::nullopt;
}

std::vector<std::string> reportLines(const std::string& bytes) { return testing_support::splitLines(bytes); }

std::vector<std::string> numbersOn(const std::string& line) {
    std::vector<std::string> numbers;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        while (!word.empty() && word.back() == ',') word.pop_back();
        const bool numeric = !word.empty() && word.find_first_not_of("+-.0123456789*") == std::string::npos &&
                             word.find_first_of("0123456789*") != std::string::npos;
        if (numeric) numbers.push_back(word);
    }
    return numbers;
}

bool printsAs(double value, const std::string& printed) {
    if (printed.find('*') != std::string::npos) return true;
    const auto point = printed.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(printed.size() - point - 1);
    auto format = [decimals](double v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
        std::string text = buffer;
        if (text.find_first_of("123456789") == std::string::npos && text[0] == '-') text.erase(0, 1);
        const bool negative = text[0] == '-';
        std::string magnitude = negative ? text.substr(1) : text;
        if (magnitude.size() > 1 && magnitude[0] == '0' && magnitude[1] == '.') magnitude.erase(0, 1);
        return (negative ? "-" : "") + magnitude;
    };
    if (format(value) == printed) return true;
    // A value within a hair of a rounding tie may go either way.
    const double scaled = std::fabs(value) * std::pow(10.0, decimals);
    return std::fabs(scaled - std::floor(scaled) - 0.5) < 1e-6;
}

namespace {

// The fields of a fixed-column line: (first column from 0, width) pairs.
std::vector<std::string> fieldsAt(const std::string& line, std::initializer_list<std::pair<std::size_t, std::size_t>> at) {
    std::vector<std::string> fields;
    for (const auto& [first, width] : at) fields.push_back(first < line.size() ? trimmed(line.substr(first, width)) : "");
    return fields;
}

}  // namespace

// The labels before the error fields end without a blank, so a full-width
// field touches them: those lines and the table rows are read by column.
ReportValues readReportValues(const std::string& bytes) {
    const auto lines = reportLines(bytes);
    ReportValues v;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == " Refined Cell Dimensions" && i + 5 < lines.size()) {
            for (std::size_t k : {i + 2, i + 4}) {
                for (const auto& n : numbersOn(lines[k])) v.cell.push_back(n);
            }
            for (const auto& n : fieldsAt(lines[i + 3], {{30, 8}, {39, 8}, {51, 8}})) v.cellErrors.push_back(n);
            for (const auto& n : fieldsAt(lines[i + 5], {{41, 6}, {48, 6}, {58, 6}})) v.cellErrors.push_back(n);
        }
        if (lines[i].rfind(" Volume =", 0) == 0) v.volume = numbersOn(lines[i]);
        if (lines[i].find("2THobs") != std::string::npos) {
            for (std::size_t k = i + 2; k < lines.size() && !lines[k].empty(); ++k) {
                v.rows.push_back(fieldsAt(lines[k], {{1, 3}, {4, 3}, {7, 3}, {10, 8}, {18, 8}, {26, 8}, {34, 7},
                                                     {41, 7}, {48, 10}, {58, 10}, {68, 10}}));
            }
        }
    }
    return v;
}

}  // namespace cli_support

// The yardstick of compare.sh: the least a C++ program can do for the I/O of
// a cohencell run. It reads its answers from standard input, reads the whole
// input data file, writes a report of the given size (the input's bytes over
// and over) and as many console bytes as cohencell writes, and stops.
//
//     minimal INPUT REPORT REPORT_BYTES CONSOLE_BYTES < answers
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: minimal INPUT REPORT REPORT_BYTES CONSOLE_BYTES < answers\n";
        return 2;
    }
    std::string answer;
    while (std::getline(std::cin, answer)) {
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty()) return 1;
    const std::size_t reportBytes = std::strtoul(argv[3], nullptr, 10);
    std::string report;
    report.reserve(reportBytes);
    while (report.size() < reportBytes) report.append(data, 0, std::min(data.size(), reportBytes - report.size()));
    std::ofstream out(argv[2], std::ios::binary);
    out << report;
    out.close();
    const std::size_t consoleBytes = std::strtoul(argv[4], nullptr, 10);
    std::string console(consoleBytes, ' ');
    for (std::size_t i = 59; i < consoleBytes; i += 60) console[i] = '\n';
    std::cout << console;
    return out ? 0 : 1;
}

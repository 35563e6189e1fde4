// Fuzz target for the peak readers: readPeakList on arbitrary bytes, read
// as 2-theta and as d. Whatever the bytes, a read gives a list or throws
// PeakReadError, the reader's own error with a message; any other exception
// ends the run as a finding, as a crash or a sanitizer report does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "peaks.hpp"

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "FUZZ PROPERTY VIOLATED: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void readOnce(std::string_view bytes, bool dSpacings) {
    try {
        const cohencell::assign::PeakList list = cohencell::assign::readPeakList(bytes, "fuzz.txt", dSpacings);
        if (list.format.empty()) fail("a list read without the name of its format");
    } catch (const cohencell::assign::PeakReadError& e) {
        if (std::string_view(e.what()).empty()) fail("PeakReadError without a message");
    } catch (const std::exception& e) {
        fail(std::string("readPeakList threw another exception: ") + e.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    readOnce(bytes, false);
    readOnce(bytes, true);
    return 0;
}

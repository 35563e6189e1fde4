// What the run relies on from the platform's floating-point facilities,
// checked on the platform itself: the flags that the floating-point watch
// looks at, exact decimal conversion (std::to_chars behind the report's fixed
// fields, printf behind the diagnosis and the plot), and correctly rounded
// reading. A plain program (no test framework) so that the
// Windows build runs it too, under Wine. Exit status 0 when every check holds.
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cohencell/cohencell.hpp"
#include "input/free_format.hpp"
#include "platform/checked_math.hpp"

namespace {

int failures = 0;

const char* flagNames(int flags) {
    static char text[64];
    std::snprintf(text, sizeof text, "%s%s%s%s", (flags & FE_INVALID) ? " invalid" : "",
                  (flags & FE_DIVBYZERO) ? " division-by-zero" : "", (flags & FE_OVERFLOW) ? " overflow" : "",
                  flags & (FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) ? "" : " none");
    return text;
}

// The three flags the watch looks at must be exactly `expected` after `what`.
void expectFlags(const char* what, int expected) {
    const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    if (raised != expected) {
        ++failures;
        std::printf("FAIL %s: raised%s,", what, flagNames(raised));
        std::printf(" expected%s\n", flagNames(expected));
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

void expectTrue(const char* what, bool holds) {
    if (!holds) {
        ++failures;
        std::printf("FAIL %s\n", what);
    }
}

// Keeps the compiler from folding the operations at compile time.
volatile double minusOne = -1.0, zero = 0.0, two = 2.0, big = 1000.0, hundred = 100.0, ten = 10.0, minusThree = -3.0;

void numberReading() {
    double value = 0.0;
    std::feraiseexcept(FE_DIVBYZERO);
    expectTrue("0.1 is read", cohencell::parseReal("0.1", value) && value == 0.1);
    // The flag raised before the conversion stays, the inexact result adds nothing.
    expectTrue("inexact does not stay after reading 0.1", std::fetestexcept(FE_INEXACT) == 0);
    expectFlags("reading 0.1 after a division by zero", FE_DIVBYZERO);

    expectTrue("1e400 is refused", !cohencell::parseReal("1e400", value));
    expectFlags("reading 1e400", 0);
    // After a conversion the traps are still masked: these end in flags, not in a crash.
    volatile double r = 1.0 / zero;
    expectFlags("1 / 0 after reading numbers", FE_DIVBYZERO);
    r = big * 1e306 * 1e306;
    expectFlags("an overflow after reading numbers", FE_OVERFLOW);
    (void)r;
}

// Both roads of a conversion (the exact shortcut, whose division is inexact,
// and the library's, for 1e23 and for many digits) clean up after
// themselves, and so does a whole file, over which the reader holds the
// flags once: inexact goes, a flag raised before stays.
void heldNumberReading() {
    double value = 0.0;
    for (const char* text : {"9.9050", "1e23", "0.1234567890123456789012"}) {
        std::feraiseexcept(FE_OVERFLOW);
        expectTrue(text, cohencell::parseReal(text, value));
        expectTrue("inexact does not stay after parseReal", std::fetestexcept(FE_INEXACT) == 0);
        expectFlags("parseReal after an overflow", FE_OVERFLOW);
    }
    std::feraiseexcept(FE_DIVBYZERO);
    const cohencell::ReadOutcome read = cohencell::readProblem(
        "T\n1.5405929 173.0\n1\n7.0 8.4 9.1 94 104 89\n0 0 1 9.9050 1.0\n1 0 0 1.2345678901234567890123e1 0.1\n",
        "T.TRV", cohencell::CorrectionChoice{});
    expectTrue("a file of two reflections is read", !read.failure && read.problem.lines.size() == 2);
    expectTrue("inexact does not stay after a file is read", std::fetestexcept(FE_INEXACT) == 0);
    expectFlags("reading a file after a division by zero", FE_DIVBYZERO);
}

void libraryFunctions() {
    volatile double r = std::sqrt(minusOne);
    expectFlags("sqrt(-1)", FE_INVALID);
    r = std::asin(two);
    expectFlags("asin(2)", FE_INVALID);
    r = std::acos(two);
    expectFlags("acos(2)", FE_INVALID);
    r = std::sqrt(two) + std::asin(0.5 * two) + std::atan(two);
    expectFlags("sqrt, asin and atan of good arguments", 0);
    (void)r;
}

void checkedFunctions() {
    using namespace cohencell;
    volatile double r = checked::log10(zero);
    expectFlags("log10(0)", FE_DIVBYZERO);
    r = checked::log(zero);
    expectFlags("log(0)", FE_DIVBYZERO);
    r = checked::log10(minusOne);
    expectFlags("log10(-1)", FE_INVALID);
    r = checked::log(minusOne);
    expectFlags("log(-1)", FE_INVALID);
    r = checked::exp(big);
    expectFlags("exp(1000)", FE_OVERFLOW);
    r = checked::pow(ten, big);
    expectFlags("pow(10, 1000)", FE_OVERFLOW);
    r = checked::pow(zero, minusOne);
    expectFlags("pow(0, -1)", FE_DIVBYZERO);
    r = checked::pow(minusOne, 0.5 * 1.0);
    expectFlags("pow(-1, 0.5)", FE_INVALID);
    expectTrue("log10(100) is 2", checked::log10(hundred) == 2.0);
    // The library's own value (MinGW's pow(10, -3) is not the double nearest 0.001).
    expectTrue("pow(10, -3) is the library's", checked::pow(ten, minusThree) == std::pow(ten, minusThree));
    expectTrue("exp(0) is 1 and log(1) is 0", checked::exp(zero) == 1.0 && checked::log(1.0) == 0.0);
    expectFlags("log10, log, exp and pow of good arguments", 0);
    (void)r;
}

void expectPrinted(const char* format, int precision, double value, const char* expected) {
    char buffer[100];
    std::snprintf(buffer, sizeof buffer, format, precision, value);
    if (std::strcmp(buffer, expected) != 0) {
        ++failures;
        std::printf("FAIL printf(\"%s\", %d) gave %s, expected %s\n", format, precision, buffer, expected);
    }
}

void expectConverted(int precision, double value, const char* expected) {
    char buffer[100];
    char* end = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::scientific, precision).ptr;
    *end = '\0';
    if (std::strcmp(buffer, expected) != 0) {
        ++failures;
        std::printf("FAIL to_chars(scientific, %d) gave %s, expected %s\n", precision, buffer, expected);
    }
}

void expectRead(const char* text, double expected) {
    if (std::strtod(text, nullptr) != expected) {
        ++failures;
        std::printf("FAIL strtod(\"%s\") is not %.17g\n", text, expected);
    }
}

void numberText() {
    // The report's fields round the exact binary value: the conversion must give every digit of it.
    expectConverted(55, 0.1, "1.0000000000000000555111512312578270211815834045410156250e-01");
    expectConverted(20, 5e-324, "4.94065645841246544177e-324");
    expectConverted(16, 2.0 / 3.0, "6.6666666666666663e-01");
    expectPrinted("%.*e", 55, 0.1, "1.0000000000000000555111512312578270211815834045410156250e-01");
    expectPrinted("%.*e", 20, 5e-324, "4.94065645841246544177e-324");
    expectPrinted("%.*e", 3, 1e5, "1.000e+05");
    // The diagnosis and the plot print with %.*f: exact ties go to the even digit.
    expectPrinted("%.*f", 2, 0.125, "0.12");
    expectPrinted("%.*f", 3, 2.0005, "2.001");
    expectPrinted("%.*f", 0, 2.5, "2");
    // Reading rounds correctly, also exactly half way between two doubles.
    expectRead("0.1", 0.1);
    expectRead("1.00000000000000011102230246251565404236316680908203125", 1.0);
    expectRead("1.00000000000000011102230246251565404236316680908203126", 1.0 + 0x1p-52);
    expectRead("2.2250738585072011e-308", 0x0.fffffffffffffp-1022);
    std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace

int main() {
    std::feclearexcept(FE_ALL_EXCEPT);
    numberReading();
    heldNumberReading();
    libraryFunctions();
    checkedFunctions();
    numberText();
    std::printf("floating-point facilities: %s\n", failures == 0 ? "all checks hold" : "checks failed");
    return failures == 0 ? 0 : 1;
}

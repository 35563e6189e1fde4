// Space-group symbols the man page documents, and their reflection
// conditions as International Tables Vol. A lists them for each group.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "space_group.hpp"

namespace {

using cohencell::MillerIndex;

// The system code is used twice, as the argument of the lookup and as the value the group found
// must report.
struct SymbolCase { const char* symbol; int system; char centring; };

// Every symbol named in docs/cohencell-assign.1, with the crystal-system code
// of its cell and its lattice letter.
const SymbolCase kDocumented[] = {
    {"P 1", 1, 'P'},       {"P -1", 1, 'P'},       {"P 21/c", 2, 'P'},      {"C 2/c", 2, 'C'},
    {"P n m a", 3, 'P'},   {"F d d d", 3, 'F'},    {"C m c m", 3, 'C'},     {"I 4/m m m", 6, 'I'},
    {"I 41/a m d", 6, 'I'}, {"P 42/m n m", 6, 'P'}, {"P 31 2 1", 4, 'P'},    {"P 32 2 1", 4, 'P'},
    {"R -3 m", 4, 'R'},    {"R -3 c", 4, 'R'},     {"P 63/m m c", 4, 'P'},  {"P 63 m c", 4, 'P'},
    {"P m -3 m", 7, 'P'},  {"F m -3 m", 7, 'F'},   {"F d -3 m", 7, 'F'},    {"I m -3 m", 7, 'I'},
    {"I a -3", 7, 'I'},    {"Fd-3m", 7, 'F'},      {"227", 7, 'F'},
};

TEST(SpaceGroups, EveryDocumentedSymbolResolves) {
    for (const SymbolCase& c : kDocumented) {
        const auto sg = cohencell::assign::findSpaceGroup(c.symbol, cohencell::CrystalSystem{c.system});
        ASSERT_TRUE(sg.has_value()) << c.symbol;
        EXPECT_EQ(c.system, cohencell::codeOf(sg->crystalSystem)) << c.symbol;
        EXPECT_EQ(c.centring, sg->centringLetter) << c.symbol;
    }
    EXPECT_FALSE(cohencell::assign::findSpaceGroup("P 7", cohencell::CrystalSystem::Hexagonal).has_value());
    // On rhombohedral axes an R group takes its rhombohedral setting.
    const auto rho = cohencell::assign::findSpaceGroup("R -3 c", cohencell::CrystalSystem::Rhombohedral);
    ASSERT_TRUE(rho.has_value());
    EXPECT_EQ(5, cohencell::codeOf(rho->crystalSystem));
    EXPECT_EQ('P', rho->centringLetter);
}

// The symbols as the man page lists them under --space-group: the first
// argument of each .B or .BR request of that paragraph.
std::vector<std::string> symbolsInManPage() {
    // If the page cannot be opened, the loop never runs and the empty list makes the comparison in
    // the test below fail.
    std::ifstream in(MAN_PAGE);
    std::string line;
    std::vector<std::string> symbols;
    bool inside = false;
    while (std::getline(in, line)) {
        // The page source writes each hyphen as a backslash and a hyphen, and the C++ literal
        // doubles the backslash. The heading itself is skipped, as it names the option and not a
        // symbol.
        if (line.rfind(".BI \\-\\-space\\-group", 0) == 0) { inside = true; continue; }
        // The next .TP begins another option; reading on would collect bold words that are not
        // symbols.
        if (inside && line.rfind(".TP", 0) == 0) break;
        // The space after the request name matters: without it, ".B" would also match .BI and
        // other longer requests.
        if (!inside || !(line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0)) continue;
        std::string rest = line.substr(line.find(' ') + 1);
        std::string symbol;
        // A quoted argument keeps its inner spaces. For "P 1" in quotes the closing quote is at
        // index 4, so 3 characters are taken from index 1. Unquoted, the argument ends at the
        // first space, which leaves out the second argument of .BR.
        if (!rest.empty() && rest[0] == '"') symbol = rest.substr(1, rest.find('"', 1) - 1);
        else symbol = rest.substr(0, rest.find(' '));
        // groff's \- is a minus sign: drop the backslash.
        std::erase(symbol, '\\');
        symbols.push_back(symbol);
    }
    return symbols;
}

TEST(SpaceGroups, TheManPageListsExactlyTheSymbolsTestedHere) {
    const std::vector<std::string> documented = symbolsInManPage();
    std::vector<std::string> tested;
    for (const SymbolCase& c : kDocumented) tested.push_back(c.symbol);
    // Vectors are compared element by element, so order and repeats count too: a symbol added to
    // the page needs its row at the same place in kDocumented.
    EXPECT_EQ(tested, documented);
}

// The condition text is shown only when a check fails; the expected result is the flag.
struct AbsenceCase { const char* symbol; MillerIndex hkl; bool allowed; const char* condition; };

// Pairs of rows separate the lattice from the glides and screws. 2 0 0 is allowed in F m -3 m but
// not in F d -3 m, where 2+0 is not a multiple of 4. In R -3 c, 1 0 1 passes the centring, as
// -1+0+1 = 0, and falls to its odd l, while 1 0 2 fails the centring itself with -1+0+2 = 1.
const AbsenceCase kAbsences[] = {
    {"F d -3 m", {1, 1, 1}, true, "F"},         {"F d -3 m", {2, 0, 0}, false, "0kl: k+l = 4n"},
    {"F d -3 m", {2, 2, 2}, true, "hhl: h+l = 2n; silicon's 2 2 2 is absent only for atoms on 8a"},
    {"F d -3 m", {4, 2, 0}, false, "0kl: k+l = 4n"}, {"F d -3 m", {2, 2, 0}, true, ""},
    {"F d -3 m", {4, 0, 0}, true, ""},          {"F d -3 m", {1, 1, 0}, false, "F"},
    {"F m -3 m", {2, 0, 0}, true, "F only"},    {"F m -3 m", {1, 1, 0}, false, "F"},
    {"P 21/c", {1, 0, 1}, false, "h0l: l = 2n"}, {"P 21/c", {1, 0, 2}, true, ""},
    {"P 21/c", {0, 1, 0}, false, "0k0: k = 2n"}, {"P 21/c", {0, 2, 0}, true, ""}, {"P 21/c", {1, 1, 1}, true, ""},
    {"P 63/m m c", {0, 0, 1}, false, "000l: l = 2n"}, {"P 63/m m c", {1, 1, 1}, false, "hh-2hl: l = 2n"},
    {"P 63/m m c", {1, 1, 2}, true, ""},        {"P 63/m m c", {1, 0, 1}, true, ""},
    {"R -3 c", {1, 0, 4}, true, ""},            {"R -3 c", {0, 0, 6}, true, ""},
    {"R -3 c", {0, 0, 3}, false, "000l: l = 6n"}, {"R -3 c", {1, 0, 1}, false, "h-h0l: l = 2n"},
    {"R -3 c", {0, 1, 2}, true, ""},            {"R -3 c", {1, 0, 2}, false, "-h+k+l = 3n"},
    {"I 41/a m d", {0, 0, 2}, false, "00l: l = 4n"}, {"I 41/a m d", {0, 0, 4}, true, ""},
    {"I 41/a m d", {1, 1, 0}, false, "hhl: 2h+l = 4n"}, {"I 41/a m d", {2, 2, 0}, true, ""},
    {"I 41/a m d", {1, 0, 1}, true, ""},
    {"I a -3", {0, 1, 1}, false, "0kl: k, l = 2n"}, {"I a -3", {0, 2, 2}, true, ""}, {"I a -3", {2, 1, 1}, true, ""},
    {"P n m a", {0, 1, 0}, false, "0k0: k = 2n"}, {"P n m a", {1, 1, 0}, false, "hk0: h = 2n"},
    {"P n m a", {2, 1, 0}, true, ""},           {"P n m a", {0, 1, 2}, false, "0kl: k+l = 2n"},
    {"P n m a", {0, 1, 1}, true, ""},
};

TEST(SpaceGroups, KeepTheirOwnReflectionConditions) {
    for (const AbsenceCase& c : kAbsences) {
        const auto sg = cohencell::assign::findSpaceGroup(c.symbol, cohencell::CrystalSystem::Hexagonal);
        ASSERT_TRUE(sg.has_value()) << c.symbol;
        EXPECT_EQ(c.allowed, sg->allowed(c.hkl))
            << c.symbol << ' ' << c.hkl.h << ' ' << c.hkl.k << ' ' << c.hkl.l << " (" << c.condition << ")";
    }
}

}  // namespace

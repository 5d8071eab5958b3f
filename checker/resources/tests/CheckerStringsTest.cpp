// The checker's string table against the numbers its header names: a number
// without a text shows an empty message box, a number twice shows whichever
// text the chain meets first.
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checker/resources/CheckerStrings.h"
#include "platform/core/Translation.h"

namespace {

/// Every `constexpr UINT NAME = number;` of the header, by name.
std::map<std::string, UINT> NamedNumbers() {
    std::ifstream in(TROV_SOURCE_DIR "/checker/resources/CheckerStrings.h");
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    std::map<std::string, UINT> named;
    const std::regex declaration(R"(constexpr UINT (\w+) = (\d+);)");
    for (std::sregex_iterator it(header.begin(), header.end(), declaration), end; it != end; ++it)
        named[(*it)[1]] = static_cast<UINT>(std::stoul((*it)[2]));
    return named;
}

std::vector<UINT> TableNumbers() {
    std::vector<UINT> ids;
    AfxForEachString([&ids](const char* module, UINT id, const char*) {
        if (std::string(module) == "trovchecker")
            ids.push_back(id);
    });
    return ids;
}

TEST(TheCheckerStringTable, HasATextForEveryNumberItsHeaderNames) {
    const auto named = NamedNumbers();
    ASSERT_GT(named.size(), 80u) << "the header was not read";
    for (const auto& [name, id] : named)
        EXPECT_FALSE(TrovLoadString(id).IsEmpty()) << name << " = " << id << " has no text";
}

TEST(TheCheckerStringTable, NamesEveryNumberOnceAndNoneTwice) {
    std::map<UINT, std::string> nameOf;
    for (const auto& [name, id] : NamedNumbers())
        EXPECT_TRUE(nameOf.emplace(id, name).second)
            << name << " and " << nameOf[id] << " are both " << id;
    std::map<UINT, int> seen;
    for (UINT id : TableNumbers())
        ++seen[id];
    ASSERT_FALSE(seen.empty()) << "the table is not in the resource chain";
    for (const auto& [id, count] : seen) {
        EXPECT_EQ(count, 1) << id << " stands in the table " << count << " times";
        EXPECT_TRUE(nameOf.count(id)) << id << " has a text but no name in the header";
    }
}

TEST(TheCheckerStringTable, GivesNothingForANumberItDoesNotHave) {
    EXPECT_TRUE(TrovLoadString(1).IsEmpty());
}

} // namespace

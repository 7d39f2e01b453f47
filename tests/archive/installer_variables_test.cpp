#include <gtest/gtest.h>

#include "reader/variables/installer_variables.h"

namespace {

using tarnwick::reader::expansion_limit;
using tarnwick::reader::variable_store;

variable_store sample_store() {
    variable_store v;
    v.value_of("source") = "C:\\Temp\\TW1";
    v.value_of("commandline") = "/q %source%\\log";
    v.value_of("x") = "X";
    v.value_of("long") = "a much longer value";
    v.value_of("outer") = "[%inner%]";
    v.value_of("inner") = "<%x%>";
    v.value_of("a b") = "spaced";
    v.value_of("") = "empty-name";
    v.value_of("self") = "s%self%s";
    v.value_of("ping") = "p%pong%";
    v.value_of("pong") = "q%ping%";
    return v;
}

TEST(InstallerVariables, Expand) {
    const variable_store v = sample_store();
    struct row {
        const char* text;
        const char* expected;
    } rows[] = {
        {"", ""},
        {"no references", "no references"},
        {"%x%", "X"},
        {"%commandline%", "/q C:\\Temp\\TW1\\log"},  // references inside values too
        {"%outer%", "[<X>]"},
        {"%unknown% %x%", "%unknown% X"},
        {"%x%%long%.%x%", "Xa much longer value.X"},
        {"%long% then %x%", "a much longer value then X"},
        {"%%source%", "%C:\\Temp\\TW1"},  // only the last % of a run opens
        {"50% of %x%", "50% of X"},       // "% of " is no variable; its % opens %x%
        {"100%", "100%"},
        {"%", "%"},
        {"%%", "%%"},
        {"%%%", "%%%"},
        {"%x", "%x"},                      // unclosed
        {"%x% %x", "X %x"},
        {"%X%", "%X%"},                    // case-sensitive
        {"%a b%", "spaced"},               // names with blanks
        {"%% %x%", "%% X"},
        {"x%%x%", "x%X"},
        {"%self%", "s%self%s"},            // a cycle stays as text
        {"%ping%", "pq%ping%"},
        {"%pong% %x%", "qp%pong% X"},
    };
    for (const auto& r : rows) EXPECT_EQ(v.expand(r.text), r.expected) << "text: " << r.text;
}

TEST(InstallerVariables, ExpandLeavesTheStoreAndArgumentAlone) {
    const variable_store v = sample_store();
    const std::string text = "%nobody% %x%";
    EXPECT_EQ(v.expand(text), "%nobody% X");
    EXPECT_EQ(text, "%nobody% %x%");
    EXPECT_EQ(v.find_value("nobody"), nullptr);
    EXPECT_EQ(v.entries().size(), sample_store().entries().size());
}

TEST(InstallerVariables, InsertFirstKeepsValueOfReplaces) {
    variable_store v;
    v.insert_first("k", "first");
    v.insert_first("k", "second");
    EXPECT_EQ(*v.find_value("k"), "first");
    v.value_of("k") = "assigned";
    EXPECT_EQ(*v.find_value("k"), "assigned");
    v.insert_first("", "");
    ASSERT_NE(v.find_value(""), nullptr);
    EXPECT_EQ(*v.find_value(""), "");
}

TEST(InstallerVariables, ValueOfAddsMissingNamesFindValueDoesNot) {
    variable_store v;
    EXPECT_EQ(v.find_value("parameters"), nullptr);
    EXPECT_EQ(v.find_value("parameters"), nullptr);
    EXPECT_EQ(v.value_of("parameters"), "");
    ASSERT_NE(v.find_value("parameters"), nullptr);
    EXPECT_EQ(v.expand("[%parameters%]"), "[]");
}

}  // namespace

namespace {

// Runs expand and gives the description of the expansion_limit it raised,
// or "" when it returned.
std::string limit_of(const variable_store& v, const std::string& text) {
    try {
        (void)v.expand(text);
    } catch (const expansion_limit& error) {
        EXPECT_EQ(std::string(error.what()),
                  std::string("installer_variables.expansion_limit[") + error.description() + "]");
        return error.description();
    }
    return "";
}

const char result_limit[] = "Expanded text longer than 1048576 bytes";
const char reference_limit[] = "More than 1000000 variable references resolved";
const char scan_limit[] = "More than 268435456 bytes of variable values scanned";

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Values that double at every level: 2^31 bytes if expanded to the end (the
// input that showed it was found while fuzzing expand).
TEST(InstallerVariables, DoublingReferencesRaiseInsteadOfExploding) {
    variable_store v;
    for (int i = 0; i < 25; ++i)
        v.value_of("v" + std::to_string(i)) = "%v" + std::to_string(i + 1) + "%%v" + std::to_string(i + 1) + "%";
    const std::string leaf(64, 'x');
    v.value_of("v25") = leaf;  // %v0% would be 2 GiB
    EXPECT_EQ(limit_of(v, "%v0%"), result_limit);
    // Within the limits the same chain still expands in full: 2^14 leaves
    // make exactly 1 MiB.
    EXPECT_EQ(v.expand("%v20%"), std::string(std::size_t{64} << 5, 'x'));
    EXPECT_EQ(v.expand("%v11%"), std::string(std::size_t{1} << 20, 'x'));
    EXPECT_EQ(limit_of(v, "%v11%y"), result_limit);
    EXPECT_EQ(limit_of(v, "%v12%%v12%%v25%"), result_limit);
}

// The same chain ending in an empty value produces nothing, but would
// resolve 2^31 references: the reference count stops it.
TEST(InstallerVariables, ChainsThatExpandToNothingStopAtTheReferenceBound) {
    variable_store v;
    for (int i = 0; i < 30; ++i)
        v.value_of("v" + std::to_string(i)) = "%v" + std::to_string(i + 1) + "%%v" + std::to_string(i + 1) + "%";
    v.value_of("v30") = "";
    EXPECT_EQ(limit_of(v, "%v0%"), reference_limit);
    // 2^19 - 2 + 1 references: inside.
    EXPECT_EQ(v.expand("<%v12%>"), "<>");
    // Exactly the bound, and one more, written out in the argument.
    v.value_of("e") = "";
    EXPECT_EQ(v.expand(repeated("%e%", 1000000) + "!"), "!");
    EXPECT_EQ(limit_of(v, repeated("%e%", 1000001)), reference_limit);
}

// Each variable names the next: no depth limit, since the walk keeps its
// own stack (a Windows thread's 1 MiB stack would not hold 200000 levels of
// recursion).
TEST(InstallerVariables, DeepChainsExpandToTheEnd) {
    variable_store v;
    const int levels = 200000;
    for (int i = 0; i < levels; ++i) v.value_of("c" + std::to_string(i)) = "%c" + std::to_string(i + 1) + "%";
    v.value_of("c" + std::to_string(levels)) = "end";
    EXPECT_EQ(v.expand("[%c0%]"), "[end]");
    EXPECT_EQ(v.expand("%c" + std::to_string(levels - 65) + "%"), "end");
    // Text around every level arrives in order.
    variable_store w;
    for (int i = 0; i < 65; ++i) w.value_of("d" + std::to_string(i)) = "(%d" + std::to_string(i + 1) + "%)";
    w.value_of("d65") = "x";
    EXPECT_EQ(w.expand("%d0%"), std::string(65, '(') + "x" + std::string(65, ')'));
    // A cycle deep down stays as text there.
    v.value_of("c" + std::to_string(levels)) = "%c0%";
    EXPECT_EQ(v.expand("%c0%"), "%c0%");
}

// One value with 10,001 references to source, as a long parameter text
// might hold them.
TEST(InstallerVariables, ManyReferencesInOneValue) {
    variable_store v;
    v.value_of("source") = "C:\\Users\\someone\\AppData\\Local\\Temp\\TW1765432100";
    const std::string file = "\\components\\shared\\core-files-001.cab\" ";
    v.value_of("parameters") = repeated("\"%source%" + file, 10001);
    EXPECT_EQ(v.value_of("parameters").size(), 480048u);
    EXPECT_EQ(v.expand("%parameters%"), repeated("\"" + v.value_of("source") + file, 10001));
}

// References to a long name whose value is empty produce nothing, but scan
// the name again for every reference: the values entered may add up to
// 256 MiB, not more.
TEST(InstallerVariables, LongNamesResolvedOverAndOverStopAtTheScanBound) {
    variable_store v;
    const std::string name(1024 * 1024 - 2, 'n');
    v.value_of(name) = "";
    v.value_of("w") = "%" + name + "%";  // 1 MiB scanned each time
    EXPECT_EQ(v.expand(repeated("%w%", 256)), "");
    EXPECT_EQ(limit_of(v, repeated("%w%", 257)), scan_limit);
}

// Many references in one long text: the text between them and every value
// arrive in order, and a reference's value is not scanned again.
TEST(InstallerVariables, ManyReferencesInALongText) {
    variable_store v;
    v.value_of("r") = "<%r%>";
    v.value_of("s") = "%";
    std::string text, expected;
    for (int i = 0; i < 9000; ++i) {
        text += std::string(50, 'a' + i % 26) + (i % 2 ? "%r%" : "%s%r%");
        expected += std::string(50, 'a' + i % 26) + (i % 2 ? "<%r%>" : "%r%");
    }
    EXPECT_EQ(v.expand(text), expected);
}

// Other bounds, as a fuzzer uses them, are kept the same way.
TEST(InstallerVariables, OtherBounds) {
    variable_store v;
    v.value_of("x") = "xx";
    v.value_of("e") = "";
    tarnwick::reader::expansion_bounds bounds;
    bounds.result = 6;
    bounds.references = 3;
    bounds.scanned = 100;
    EXPECT_EQ(v.expand("%x%%x%%x%", bounds), "xxxxxx");
    EXPECT_THROW((void)v.expand("%x%%x%%x%.", bounds), expansion_limit);
    EXPECT_EQ(v.expand("%e%%e%%e%", bounds), "");
    EXPECT_THROW((void)v.expand("%e%%e%%e%%e%", bounds), expansion_limit);
    bounds.references = 10;
    bounds.scanned = 4;
    EXPECT_EQ(v.expand("%x%%x%", bounds), "xxxx");
    EXPECT_THROW((void)v.expand("%x%%x%%x%", bounds), expansion_limit);  // 6 bytes of values
}

TEST(InstallerVariables, LongResultsRaise) {
    variable_store v;
    v.value_of("big") = std::string(600 * 1024, 'b');
    v.value_of("rest") = std::string(1024 * 1024 - 600 * 1024, 'r');
    EXPECT_EQ(v.expand("%big%").size(), 600u * 1024);
    EXPECT_EQ(v.expand("%big%%rest%").size(), 1024u * 1024);
    EXPECT_EQ(limit_of(v, "%big%%rest%."), result_limit);
    EXPECT_EQ(limit_of(v, "%big%%big%"), result_limit);
    // An argument without a resolved reference comes back as it is, however
    // long.
    const std::string long_text = std::string(2 * 1024 * 1024, 'a') + "%unknown%";
    EXPECT_EQ(v.expand(long_text), long_text);
}

}  // namespace

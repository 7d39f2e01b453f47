// How long expand takes to reach each of its bounds on hostile values, and
// on the deepest and widest values it accepts, without Google Benchmark, so
// that the same figures can be had from the Windows build (under Wine) and
// natively.
//
//   expand_bounds
//
// Prints one line per case: its name, the seconds of one expand, and what
// it ended with ("ok" and the result's length, or the bound's description).
#include <chrono>
#include <cstdio>
#include <string>

#include "reader/variables/installer_variables.h"
#include "varrow/system/program_entry.h"

namespace {

using tarnwick::reader::expansion_limit;
using tarnwick::reader::variable_store;

std::string name(const char* prefix, int i) { return prefix + std::to_string(i); }

std::string reference(const char* prefix, int i) { return "%" + name(prefix, i) + "%"; }

// Each of `levels` values refers twice to the next; the last one is `leaf`.
variable_store doubling(int levels, const std::string& leaf) {
    variable_store v;
    for (int i = 0; i < levels; ++i) v.value_of(name("v", i)) = reference("v", i + 1) + reference("v", i + 1);
    v.value_of(name("v", levels)) = leaf;
    return v;
}

void time_case(const char* label, const variable_store& v, const std::string& text) {
    const auto start = std::chrono::steady_clock::now();
    std::string outcome;
    try {
        outcome = "ok, " + std::to_string(v.expand(text).size()) + " bytes";
    } catch (const expansion_limit& error) {
        outcome = error.description();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-28s %8.3f s  %s\n", label, seconds, outcome.c_str());
}

}  // namespace

int varrow::system::program_main(const std::string&) {
    // 2^31 bytes if expanded: stops at the result bound.
    time_case("doubling_to_2GiB", doubling(31, "x"), "%v0%");
    time_case("doubling_64B_leaves", doubling(25, std::string(64, 'x')), "%v0%");
    // 2^31 references to nothing: stops at the reference bound.
    time_case("empty_chain_2^30", doubling(30, ""), "%v0%");
    // A 1 MiB name resolved over and over: stops at the scan bound.
    {
        variable_store v;
        const std::string long_name(1024 * 1024 - 2, 'n');
        v.value_of(long_name) = "";
        v.value_of("w") = "%" + long_name + "%";
        std::string text;
        for (int i = 0; i < 1000; ++i) text += "%w%";
        time_case("long_name_over_and_over", v, text);
    }
    // Accepted: a chain of a million references, each variable naming the
    // next.
    {
        variable_store v;
        const int levels = 999999;
        for (int i = 0; i < levels; ++i) v.value_of(name("c", i)) = reference("c", i + 1);
        v.value_of(name("c", levels)) = "end";
        time_case("chain_of_1000000", v, "%c0%");
        time_case("chain_of_1000000_again", v, "%c0%");
    }
    // Accepted: the largest result, 1 MiB from 2^14 references.
    {
        const variable_store v = doubling(14, std::string(64, 'x'));
        time_case("result_of_1MiB", v, "%v0%");
        time_case("result_of_1MiB_again", v, "%v0%");
    }
    return 0;
}

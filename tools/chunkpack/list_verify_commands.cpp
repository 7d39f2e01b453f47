// chunkpack list and verify: what the archive holds and the installer's
// verdict on it, as text or as one JSON document.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/chunkpack/commands.h"
#include "tools/chunkpack/archive_walk.h"
#include "tools/chunkpack/launch_plan.h"
#include "tools/chunkpack/report.h"
#include "tools/chunkpack/verdict.h"

namespace tarnwick::chunkpack {

namespace {

// The parsed command line of list or verify: the one archive path and whether --json was given.
struct listing_arguments {
    std::string path;
    bool json = false;
};

// Takes --json anywhere among the arguments. Any other word that starts with two dashes is
// refused, and the first other word becomes the path, so "-" or "-x" count as paths. A second path
// or no path at all gives the same usage error. "list a b" and "list --json" both fail that way.
listing_arguments parse(const std::string& command, const std::vector<std::string>& args) {
    listing_arguments out;
    for (const auto& a : args) {
        if (a == "--json") {
            out.json = true;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            throw usage_error("unknown option for " + command + ": " + quoted(a));
        } else if (out.path.empty()) {
            out.path = a;
        } else {
            throw usage_error(command + " needs exactly one INSTALLER");
        }
    }
    if (out.path.empty()) throw usage_error(command + " needs exactly one INSTALLER");
    return out;
}

// What the installer starts, for an archive that it accepts.
std::optional<launch_plan> plan_of(const archive_walk& in, const verdict& v) {
    // A refused archive gets no plan, so print_plan prints nothing and json_report writes launch
    // as null.
    if (!v.valid) return std::nullopt;
    return plan_launch(variables_read(in, v));
}

// The plan on standard output, its findings as warnings.
void print_plan(const std::string& path, const std::optional<launch_plan>& plan) {
    if (!plan) return;
    std::fputs(launch_text(*plan).c_str(), stdout);
    print_warnings(path, plan->all_findings());
}

// Exit status 0 for an accepted archive. Otherwise the verdict's problem goes to standard error as
// the last line and the status is 1.
int finish(const std::string& path, const verdict& v) {
    if (v.valid) return 0;
    std::fprintf(stderr, "chunkpack: %s: %s\n", path.c_str(), v.problem.c_str());
    return 1;
}

}  // namespace

int run_list(const std::vector<std::string>& args) {
    const auto a = parse("list", args);
    const archive_walk in = walk_archive(a.path);
    const verdict v = judge(in);
    const std::optional<launch_plan> plan = plan_of(in, v);
    // In JSON mode the document is the only output, with the problem and warnings inside it, so
    // nothing else reaches standard output or standard error.
    if (a.json) {
        std::fputs(json_report(a.path, in, v, plan).c_str(), stdout);
        return v.valid ? 0 : 1;
    }
    // The notice comes first, and the listing still follows, because records found before the
    // search failed are still worth showing.
    if (!in.tail_end) std::printf("no tail element found in %s\n", a.path.c_str());
    std::fputs(listing_text(in).c_str(), stdout);
    print_warnings(a.path, v.warnings);
    print_plan(a.path, plan);
    return finish(a.path, v);
}

int run_verify(const std::vector<std::string>& args) {
    const auto a = parse("verify", args);
    const archive_walk in = walk_archive(a.path);
    const verdict v = judge(in);
    const std::optional<launch_plan> plan = plan_of(in, v);
    if (a.json) {
        std::fputs(json_report(a.path, in, v, plan).c_str(), stdout);
        return v.valid ? 0 : 1;
    }
    print_warnings(a.path, v.warnings);
    std::fputs(signature_text(in).c_str(), stdout);
    print_plan(a.path, plan);
    // This line is printed only for an accepted archive, after the plan and its warnings.
    if (v.valid) std::printf("%s: archive is whole: the installer reads it without a fault\n", a.path.c_str());
    return finish(a.path, v);
}

}  // namespace tarnwick::chunkpack

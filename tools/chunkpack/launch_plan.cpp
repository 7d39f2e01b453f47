#include "tools/chunkpack/launch_plan.h"

#include <set>
#include <vector>

#include "reader/state/installer_variables.h"
#include "tools/chunkpack/report.h"

namespace tarnwick::chunkpack {

namespace {

// What the installer sets itself before it reads the archive.
const char* const built_in_names[] = {"source", "commandline"};

// Only names that look like variable names are reported: a percent sign in
// ordinary text ("100% sure") makes the installer look up " sure " too,
// which is no typing error.
bool looks_like_a_name(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.'))
            return false;
    return true;
}

// The names that the value of `variable` refers to and that `store` does
// not define, also through the values of those it does (each value looked
// at once, so the work is linear in the values' length; a work list instead
// of recursion, since an archive may chain any number of variables). The
// scan follows the installer's expansion: in a run of %s the last opens the
// name, and the closing % of an unknown name may open the next one.
std::set<std::string> unknown_references(const reader::variable_store& store, const std::string& variable) {
    std::set<std::string> entered{variable}, unknown;
    std::vector<const std::string*> texts{store.find_value(variable)};
    while (!texts.empty()) {
        const std::string& text = *texts.back();
        texts.pop_back();
        std::size_t from = text.find('%');
        while (from != std::string::npos) {
            const std::size_t first = text.find_first_not_of('%', from);
            if (first == std::string::npos) break;
            const std::size_t close = text.find('%', first);
            if (close == std::string::npos) break;
            const std::string name = text.substr(first, close - first);
            const std::string* value = store.find_value(name);
            if (!value) {
                if (looks_like_a_name(name)) unknown.insert(name);
                from = close;
                continue;
            }
            if (entered.insert(name).second) texts.push_back(value);
            from = text.find('%', close + 1);
        }
    }
    return unknown;
}

}  // namespace

std::vector<std::string> launch_plan::all_findings() const {
    std::vector<std::string> out;
    if (!no_setup_program.empty()) out.push_back(no_setup_program);
    out.insert(out.end(), findings.begin(), findings.end());
    return out;
}

std::vector<archive_variable> variables_read(const archive_walk& in, const verdict& v) {
    std::vector<archive_variable> out;
    for (std::size_t n = 0; n < v.records_read && n < in.records.size(); ++n) {
        const auto& r = in.records[n];
        const auto& e = r.elements;
        if (r.kind == "value" && e.size() > 2) out.emplace_back(e[1].data, e[2].data);
        if (r.kind == "file" && e.size() > 2 && !e[1].data.empty()) out.emplace_back(e[1].data, e[2].data);
    }
    return out;
}

std::string launch_text(const launch_plan& plan) {
    std::string out = plan.executable ? "setup program: " + quoted(*plan.executable) + " with parameters " +
                                            quoted(plan.parameters) + " (in the working folder)\n"
                                      : std::string("setup program: none; the installer starts nothing\n");
    out += plan.report_tool ? "report tool: " + quoted(*plan.report_tool) + " with the setup program's exit code\n"
                            : std::string("report tool: none\n");
    return out;
}

launch_plan plan_launch(const std::vector<archive_variable>& variables) {
    reader::variable_store store;
    // A built-in that refers to itself stays as its reference: the texts show
    // where the installer puts its own values.
    for (const char* name : built_in_names) store.value_of(name) = std::string("%") + name + "%";
    for (const auto& [name, value] : variables) store.insert_first(name, value);

    launch_plan plan;
    // The expanded value of a variable, or nothing when it is missing or
    // beyond the installer's bounds (then said in the findings).
    auto expanded = [&](const char* name) -> std::optional<std::string> {
        const std::string* value = store.find_value(name);
        if (!value) return std::nullopt;
        try {
            return store.expand(*value);
        } catch (const reader::expansion_limit& e) {
            plan.findings.push_back(std::string("the variable ") + name +
                                    " cannot be expanded: " + e.what() + "; the installer fails there");
            return std::nullopt;
        }
    };

    const bool has_executable = store.find_value("executable") != nullptr;
    plan.executable = expanded("executable");
    if (plan.executable && plan.executable->empty()) plan.executable.reset();
    if (!has_executable)
        plan.no_setup_program = "no setup program: no record gives the variable executable (a file record with the "
                                "key executable), so the installer starts nothing";
    else if (!plan.executable)
        plan.no_setup_program = "no setup program: the variable executable does not expand to a file name, so the "
                                "installer starts nothing";

    plan.parameters = expanded("parameters").value_or(std::string());
    const bool has_report_tool = store.find_value("post") != nullptr;
    plan.report_tool = expanded("post");
    if (plan.report_tool && plan.report_tool->empty()) plan.report_tool.reset();
    if (!has_report_tool)
        plan.findings.push_back("no report tool: no record gives the variable post, so a failed installation is not "
                                "reported");
    else if (!plan.report_tool)
        plan.findings.push_back("no report tool: the variable post does not expand to a file name, so a failed "
                                "installation is not reported");

    for (const char* name : {"executable", "parameters", "post"}) {
        if (!store.find_value(name)) continue;
        for (const auto& missing : unknown_references(store, name))
            plan.findings.push_back(std::string("the variable ") + name + " refers to " + quoted("%" + missing + "%") +
                                    ", which no record defines and the installer does not set (it sets source and "
                                    "commandline); the reference stays as text");
    }
    return plan;
}

}  // namespace tarnwick::chunkpack

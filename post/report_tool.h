#pragma once
// The report tool's main flow: from the setup program's exit code to the
// report in the support mailbox.

#include <cstdint>
#include <string>

namespace tarnwick::post {

// The setup program's exit code from the command-line text: leading white
// space skipped, an optional sign, decimal digits up to the first other
// character; no digits give 0 and values beyond the 32-bit range are
// clamped. Raises nothing but std::bad_alloc.
std::int32_t read_exit_code(const std::string& command_line);

// The exit codes that mean success, cancellation by the user and success
// with a reboot needed: 0, 1602 and 3010.
bool is_ignored_exit_code(std::int32_t exit_code);

// One run for the command-line text that follows the program's name (the
// exit code in decimal). Returns the exit status: 1 when install.txt cannot
// be opened, 0 otherwise. Errors raised while the report is sent are shown
// in the "Report not submitted" box; others pass out. In a build that keeps
// reports (TW_KEEP_REPORTS), the run first sends what earlier runs kept,
// whatever the exit code, and a report whose sending fails for a reason
// that may pass is kept, the box saying so in a line after the error.
int report_failure(const std::string& command_line);

// report_failure inside the outermost handler: any standard exception that
// leaves it is shown by its what() text in the "Report not submitted" box,
// and the status is then 0.
int report_tool_main(const std::string& command_line);

}  // namespace tarnwick::post

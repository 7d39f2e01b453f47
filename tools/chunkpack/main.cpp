// chunkpack: builds and inspects chunked installer archives.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/chunkpack/commands.h"

namespace {

// The text that --help prints to standard output with exit status 0. A usage error only points to
// it and does not print it.
const char usage_text[] =
    "Usage:\n"
    "  chunkpack create OUTPUT --manifest FILE [--base-folder DIR] [--depfile FILE]\n"
    "                   [--no-setup-program]\n"
    "  chunkpack create OUTPUT --stub PATH [--stub-name NAME] [--stub-key KEY]\n"
    "                   [--value KEY VALUE]... [--file KEY NAME PATH]... [--trailing PATH]\n"
    "                   [--depfile FILE] [--no-setup-program]\n"
    "  chunkpack list [--json] INSTALLER\n"
    "  chunkpack verify [--json] INSTALLER\n"
    "  chunkpack extract INSTALLER DIR\n"
    "  chunkpack --help\n"
    "\n"
    "create   writes OUTPUT: the stub image (the installer program), its stub record,\n"
    "         then one record per --value and --file in the order given, then the tail\n"
    "         element, then the bytes of --trailing if given. The same inputs always\n"
    "         give the same bytes. OUTPUT appears whole or not at all: it is written\n"
    "         under a temporary name in its folder and renamed when complete; its mode\n"
    "         is 0777 less the umask. An archive that names no setup program (no\n"
    "         variable executable, or one that expands to nothing) is refused; one\n"
    "         without a report tool (post), or whose executable, parameters or post\n"
    "         refer to a %name% that no record defines, gives a warning.\n"
    "         --manifest FILE   takes the records from FILE, one a line, in its order:\n"
    "                             stub PATH [NAME] [KEY]\n"
    "                             file KEY NAME PATH\n"
    "                             value KEY VALUE\n"
    "                             trailing PATH\n"
    "                           words split at blanks; \"...\" quotes a word (escapes\n"
    "                           \\\" \\\\ \\t \\r \\n \\xHH); '#' starts a comment; relative\n"
    "                           paths are taken from the manifest's folder\n"
    "         --base-folder DIR relative manifest paths are taken from DIR instead\n"
    "         --depfile FILE    also writes a make/Ninja dependency file naming the\n"
    "                           manifest and every input file\n"
    "         --stub-name NAME  file name stored in the stub record (default: the base\n"
    "                           name of the stub PATH)\n"
    "         --stub-key KEY    key of the stub record (default: stub)\n"
    "         --value KEY VALUE an installer variable\n"
    "         --file KEY NAME PATH  the file PATH, extracted under the plain file name\n"
    "                           NAME; a non-empty KEY also becomes a variable whose value\n"
    "                           is NAME (use \"\" for no key)\n"    "         --no-setup-program  the installer is meant to start nothing: no refusal\n"
    "list     prints every record in file order: offset, kind, key, file name or value,\n"
    "         size, and whether every digest of the record holds; then the tail, the\n"
    "         bytes behind it and the code signature's certificate table, if any.\n"
    "verify   exit status 0 exactly when the installer accepts the archive: the tail\n"
    "         element is found and every element that the installer reads checks.\n"
    "         Otherwise names the first bad element in reading order (the one the\n"
    "         installer meets first, nearest the end of the file). What the installer\n"
    "         does not read (the stub's file name and program image, records behind\n"
    "         the point where it stops) is reported as a warning only. For a signed\n"
    "         file also tells where the signature lies and that the archive ends in\n"
    "         front of it.\n"
    "         list and verify also tell what the installer starts (setup program and\n"
    "         parameters as they expand, and the report tool) and warn of what keeps\n"
    "         it from starting what was meant, as create does.\n"
    "--json   list and verify print one JSON document instead (texts byte for byte:\n"
    "         each byte as the character U+0000-U+00FF of the same number); launch\n"
    "         holds what the installer starts and the findings.\n"
    "extract  after a successful verify, writes the file records into DIR (which must\n"
    "         exist) as the installer would and prints the variables (\"name\"=\"value\",\n"
    "         the record nearest the end winning; names and values escaped as list\n"
    "         shows them); runs nothing. On failure the files it wrote are removed again.\n"
    "\n"
    "Exit status: 0 success, 1 a bad or unreadable archive or file, 2 bad arguments.\n";

}  // namespace

// Dispatches on the first argument and hands each command function the arguments without the
// command word. The exit status is 2 for a usage_error, 1 for any other std::exception that
// escapes, and otherwise whatever the command returns (list and verify return 0 or 1).
int main(int argc, char** argv) {
    using namespace tarnwick::chunkpack;
    // argv[0], the program's own name, is left out, so args[0] is the command word.
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // Giving no arguments at all is a usage error with exit status 2. It is not a request for
        // help.
        if (args.empty()) throw usage_error("no command given");
        // Help is recognised only as the first word. "list --help" reaches the list parser
        // instead, which refuses --help as an unknown option.
        if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        // The command is copied before the erase, because a reference to args[0] would point at
        // the next argument once the first element is removed.
        const std::string command = args[0];
        // Removing the command word means each run_ function sees only its own options and
        // operands.
        args.erase(args.begin());
        if (command == "create") return run_create(args);
        if (command == "list") return run_list(args);
        if (command == "verify") return run_verify(args);
        if (command == "extract") return run_extract(args);
        // Command names are matched exactly and case-sensitively, so "List" or "ls" ends up here.
        throw usage_error("unknown command '" + command + "'");
    } catch (const usage_error& e) {
        std::fprintf(stderr, "chunkpack: %s\nRun 'chunkpack --help' for the usage.\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chunkpack: %s\n", e.what());
        return 1;
    }
}

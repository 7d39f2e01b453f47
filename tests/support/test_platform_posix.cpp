/*
 * Provides the POSIX versions of the test helpers: it starts, waits for and kills child processes,
 * sets or clears environment variables, stores a language value as a file under a config folder,
 * and makes symbolic links. A program owns one child pid and caches its exit code once the child
 * is reaped. That lets wait be called again at no cost, and lets the destructor kill only a child
 * that has not been reaped yet. run starts a program and waits for it in one step.
 */
#include "tests/support/test_platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the child inherits this process's environment, including anything
// set_environment changed.
extern char** environ;

namespace tarnwick::reader::testing {

// Executables carry no extension here.
const char* const program_suffix = "";

// pid stays -1 until the spawn succeeds; code stays empty until the child has been reaped.
struct program::state {
    pid_t pid = -1;
    std::optional<std::uint32_t> code;
};

program::program(const std::string& path, const std::vector<std::string>& arguments)
    : state_(std::make_unique<state>()) {
    // argv[0] is the path itself. The char pointers point into `all`, which outlives the
    // posix_spawn call.
    std::vector<std::string> all{path};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The path is used as given, with no PATH search. If the constructor throws, the destructor
    // never runs.
    if (posix_spawn(&state_->pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + path);
}

program::~program() {
    // Kills only an unreaped child. kill() then waits, so no zombie is left behind.
    if (!state_->code) kill();
}

std::uint32_t program::wait() {
    if (state_->code) return *state_->code;
    int status = 0;
    // Retries only when a signal interrupts the call; any other error throws and leaves code
    // empty.
    while (waitpid(state_->pid, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    // A normal exit gives 0..255; death by a signal gives 128 plus the signal, so a child killed
    // with SIGKILL (9) reports 137.
    state_->code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return *state_->code;
}

void program::kill() {
    ::kill(state_->pid, SIGKILL);
    // Reaps the child and caches its code, so later wait() calls return at once.
    wait();
}

std::uint32_t run(const std::string& path, const std::vector<std::string>& arguments) {
    // The temporary's destructor runs after wait() has set the code, so it kills nothing.
    return program(path, arguments).wait();
}

void set_environment(const std::string& name, const std::optional<std::string>& value) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
}

void store_language_value(const std::optional<std::string>& value, const std::string& config_folder) {
    // Also set for this process, so any program started afterwards inherits it.
    set_environment("XDG_CONFIG_HOME", config_folder);
    const std::filesystem::path file = std::filesystem::path(config_folder) / "Tarnwick" / "Language";
    if (!value) {
        // std::filesystem::remove returns false for a missing file rather than throwing, so
        // clearing twice is harmless.
        std::filesystem::remove(file);
        return;
    }
    std::filesystem::create_directories(file.parent_path());
    // Binary mode writes the bytes exactly as given, with nothing added.
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + file.string());
    std::fwrite(value->data(), 1, value->size(), f);
    std::fclose(f);
}

bool running_under_wine() { return false; }

// The folder flag is ignored because symlink needs no distinction between files and folders.
bool make_link(const std::string& target, const std::string& link, bool) {
    return ::symlink(target.c_str(), link.c_str()) == 0;
}

std::string native_path(const std::string& unix_path) { return unix_path; }

}  // namespace tarnwick::reader::testing

#include "post/kept_reports.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <system_error>

#include "post/kept_folder.h"
#include "post/kept_report_format.h"
#include "varrow/internet/address/errors.h"
#include "varrow/internet/smtp/errors.h"
#include "varrow/internet/transport/errors.h"

namespace tarnwick::post {

namespace {

namespace fs = std::filesystem;

constexpr char report_extension[] = ".report";

struct kept_file {
    fs::path path;
    std::uint64_t size = 0;
    kept_report report;
};

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void remove_file(const fs::path& path) noexcept {
    std::error_code error;
    fs::remove(path, error);
}

std::vector<fs::path> report_names(const fs::path& folder) {
    std::vector<fs::path> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code type_error;
        if (it->path().extension() == report_extension && it->is_regular_file(type_error)) names.push_back(it->path());
    }
    return names;
}

// The file's kept report, or nullopt for one that cannot be read or is not
// a whole report.
std::optional<kept_file> load(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > kept_report_max_file_size) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::uintmax_t>(in.gcount()) != size || in.peek() != std::char_traits<char>::eof())
        return std::nullopt;
    std::optional<kept_report> report = read_kept_report(bytes);
    if (!report) return std::nullopt;
    return kept_file{path, size, std::move(*report)};
}

// Every readable report in the folder, oldest first (by the time it was
// kept, then by name), without its lines: the folder may hold more than the
// bounds allow until it is pruned, so only one report's lines are in memory
// at a time (read again by load when it is sent).
std::vector<kept_file> load_all(const fs::path& folder) {
    std::vector<kept_file> files;
    for (const fs::path& name : report_names(folder))
        if (std::optional<kept_file> file = load(name)) {
            file->report.lines = {};
            files.push_back(std::move(*file));
        }
    std::sort(files.begin(), files.end(), [](const kept_file& a, const kept_file& b) {
        if (a.report.kept_at != b.report.kept_at) return a.report.kept_at < b.report.kept_at;
        return a.path < b.path;
    });
    return files;
}

// Deletes what the bounds do not allow, oldest first, and returns the rest
// in the same order.
std::vector<kept_file> prune(std::vector<kept_file> files, std::int64_t now) {
    std::vector<kept_file> left;
    for (kept_file& file : files) {
        if (file.report.attempts >= kept_report_max_attempts ||
            now - file.report.kept_at > kept_reports_max_age_seconds)
            remove_file(file.path);
        else
            left.push_back(std::move(file));
    }
    std::uint64_t total = 0;
    for (const kept_file& file : left) total += file.size;
    std::size_t first = 0;
    while (first < left.size() && (left.size() - first > kept_reports_max_count || total > kept_reports_max_bytes)) {
        remove_file(left[first].path);
        total -= left[first].size;
        ++first;
    }
    left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(first));
    return left;
}

// A new file name: the time in hexadecimal, so that names sort by age, and
// 64 random bits against two runs in one second.
fs::path new_name(const fs::path& folder, std::int64_t now) {
    std::random_device device;
    const std::uint64_t random = (std::uint64_t(device()) << 32) ^ device();
    char text[64];
    std::snprintf(text, sizeof text, "%016llx-%016llx", static_cast<unsigned long long>(now),
                  static_cast<unsigned long long>(random));
    return folder / (std::string(text) + report_extension);
}

// What a failed send of a kept report leads to.
enum class after_failure { try_later, drop };

after_failure judge(const std::exception& error) noexcept {
    if (failure_may_pass(error)) return after_failure::try_later;
    // A refusal that will stand, or a server that took the message and then
    // lost the connection at QUIT: sending again cannot help, or would send
    // it twice.
    if (dynamic_cast<const varrow::internet::smtp::generic*>(&error) ||
        dynamic_cast<const varrow::internet::transport::tls_failed*>(&error))
        return after_failure::drop;
    // Anything else is this machine's trouble: counted as an attempt.
    return after_failure::try_later;
}

}  // namespace

bool failure_may_pass(const std::exception& error) noexcept {
    using namespace varrow::internet;
    if (dynamic_cast<const smtp::temporary_failure*>(&error)) return true;
    if (dynamic_cast<const transport::tls_failed*>(&error)) return false;
    if (dynamic_cast<const transport::generic*>(&error)) return true;
    if (dynamic_cast<const address::invalid_address_format*>(&error)) return false;
    return dynamic_cast<const address::generic*>(&error) != nullptr;
}

bool keep_report(const std::vector<std::string>& lines) noexcept {
    try {
        const std::optional<fs::path> folder = kept_folder::location();
        if (!folder || !kept_folder::make_private(*folder)) return false;
        const std::int64_t now = now_seconds();
        const std::string bytes = write_kept_report({now, 1, lines});
        if (bytes.size() > kept_reports_max_bytes) return false;
        const fs::path name = new_name(*folder, now);
        if (!kept_folder::write_whole(name, bytes)) return false;
        // Another run that holds the folder prunes when it is done; the
        // bounds may be exceeded by this one report until then.
        if (const varrow::system::file_handle lock = kept_folder::try_lock(*folder))
            prune(load_all(*folder), now);
        std::error_code error;
        return fs::exists(name, error);
    } catch (...) {
        return false;
    }
}

void send_kept_reports(const kept_report_sender& send) noexcept {
    try {
        const std::optional<fs::path> folder = kept_folder::location();
        if (!folder) return;
        std::error_code error;
        if (!fs::is_directory(*folder, error) || report_names(*folder).empty()) return;
        // One run at a time reads, sends and deletes: a report is never
        // sent by two runs, and the lock ends with a crashed run.
        const varrow::system::file_handle lock = kept_folder::try_lock(*folder);
        if (!lock) return;
        for (const kept_file& listed : prune(load_all(*folder), now_seconds())) {
            // Under the lock only a foreign writer changes the file; one that
            // no longer reads as a whole report is left alone like any other.
            std::optional<kept_file> loaded = load(listed.path);
            if (!loaded) continue;
            kept_file& file = *loaded;
            try {
                send(file.report.lines);
                remove_file(file.path);
            } catch (const std::exception& failure) {
                if (judge(failure) == after_failure::drop) {
                    remove_file(file.path);
                    continue;
                }
                ++file.report.attempts;
                if (file.report.attempts >= kept_report_max_attempts)
                    remove_file(file.path);
                else
                    kept_folder::write_whole(file.path, write_kept_report(file.report));
                return;
            }
        }
    } catch (...) {
        // Kept reports never stand in the way of the run itself.
    }
}

}  // namespace tarnwick::post

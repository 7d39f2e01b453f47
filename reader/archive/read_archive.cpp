#include "reader/archive/read_archive.h"

#include <atomic>

#include "reader/archive/element_layout.h"
#include "reader/archive/element_stream.h"
#include "reader/archive/file_name_safety.h"
#include "reader/archive/tail_search.h"
#include "reader/archive/messages.h"
#include "reader/state/process_state.h"
#include "varrow/ui/progress_window.h"
#include "varrow/ui/ui.h"

namespace tarnwick::reader {

namespace sys = varrow::system;

namespace {

void show_failure(const std::string& path, std::uint32_t code, const char* caption) {
    varrow::ui::notice("File: " + path + "\rError: " + sys::system_error_text(code), caption);
}

// What a failed element means for the reader: a bad digest is shown and
// makes the archive invalid; an unreadable element just stops the reading.
bool accept(element_status status) {
    switch (status) {
        case element_status::ok:
            return true;
        case element_status::bad_digest:
            varrow::ui::notice(invalid_archive_text(), invalid_archive_caption);
            archive_valid = false;
            return false;
        case element_status::unreadable:
            break;
    }
    return false;
}

// The contents of a file record (the position at their start), written to
// the working folder under `name` in one pass: the target is created first
// and the data is digested and written block by block. A file is whole and
// checked, or not there: on a digest mismatch, a failed read, write or
// creation nothing of it stays. Which box is shown is decided only at the
// end of the element, so that a damaged element always shows "Invalid
// Archive!" and only an intact one "Failed to extract file!". False when the
// reading stops here.
bool extract_file(sys::file& archive, const std::string& key, const std::string& name,
                  const element_header& contents, std::atomic<std::uint64_t>& read_count) {
    const std::string target = working_folder + name;
    sys::file out;
    std::uint32_t create_error = 0;
    if (!is_plain_file_name(name)) {
        create_error = sys::invalid_name_error();
    } else {
        out = sys::file::create_always(target, sys::file::mode::executable);
        if (!out.is_open()) create_error = sys::last_error();
    }
    const bool created = out.is_open();
    // Removes the target unless it was written whole and checked: before any
    // box is shown, and on an exception (no memory for a block) too.
    struct unless_kept {
        sys::file& out;
        const std::string& path;
        bool keep = false;
        void discard() {
            if (keep || !out.is_open()) return;
            out.close();
            sys::remove_file(path);
        }
        ~unless_kept() { discard(); }
    } partial{out, target};

    const stream_result result = stream_element_data(archive, contents, created ? &out : nullptr, &read_count);
    partial.keep = result.status == element_status::ok && result.written;
    partial.discard();
    if (!accept(result.status)) return false;
    if (!key.empty()) installer_variables.insert_first(key, name);
    if (!created) {
        show_failure(target, create_error, "Failed to extract file!");
        return false;
    }
    if (!result.written) {
        show_failure(target, result.write_error, "Failed to extract file!");
        return false;
    }
    return true;
}

varrow::ui::progress_window::options extraction_progress() {
    varrow::ui::progress_window::options shown;
    shown.caption = extraction_progress_caption();
    shown.text = extraction_progress_text;
    return shown;
}

}  // namespace

bool read_element(sys::file& archive, std::string& data) { return accept(read_element_raw(archive, data)); }

void read_archive(const std::string& module_path) {
    sys::file archive = sys::file::open_for_reading(module_path);
    if (!archive.is_open()) {
        show_failure(module_path, sys::last_error(), "Failed to open archive!");
        return;
    }
    // Shown when reading and extracting take longer than a moment, and gone
    // before any box and before this returns. The bar counts the bytes read
    // from the end of the file, where reading starts; file contents, nearly
    // all of the archive, advance it block by block.
    const std::uint64_t size = archive.size();
    std::atomic<std::uint64_t> read_count{0};
    varrow::ui::progress_window progress(extraction_progress(), read_count, size == UINT64_MAX ? 0 : size);

    const auto tail_end = find_tail(archive, search_end(archive));
    if (!tail_end) {
        show_failure(module_path, sys::last_error(), "Failed to initialize archive!");
        return;
    }
    if (!archive.seek_to(*tail_end)) return;

    std::string tag, key, value, name;
    for (;;) {
        if (!read_element(archive, tag)) break;
        if (tag == tail_marker()) {
            archive_valid = true;
            continue;
        }
        if (!read_element(archive, key)) break;
        if (tag == tag_value) {
            if (!read_element(archive, value)) break;
            installer_variables.insert_first(key, value);
        } else if (tag == tag_file) {
            element_header contents;
            if (!read_element(archive, name) || !read_element_header(archive, contents)) break;
            read_count.store(size - (contents.span.offset + contents.span.length), std::memory_order_relaxed);
            if (!extract_file(archive, key, name, contents, read_count)) break;
        } else if (tag == tag_stub) {
            break;
        }
        // Any other tag: the record is dropped with its key.
    }
}

}  // namespace tarnwick::reader

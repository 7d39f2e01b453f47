#include "tools/chunkpack/archive_walk.h"

#include <stdexcept>

#include "reader/archive/certificate_table.h"
#include "reader/archive/element_layout.h"
#include "reader/archive/streamed_check.h"
#include "reader/archive/tail_search.h"

namespace tarnwick::chunkpack {

namespace sys = varrow::system;
using reader::element_status;

const element_info* record_info::in_role(reader::element_role role) const {
    const std::size_t i = reader::index_of(kind, role);
    return i < elements.size() ? &elements[i] : nullptr;
}

const element_info* record_info::first_bad() const {
    for (const auto& e : elements)
        if (!e.digest_holds) return &e;
    return nullptr;
}

namespace {

// Reads one element backward; nothing when it cannot be read at all. The
// data of a `large` element (file contents) is checked in blocks and not
// kept.
std::optional<element_info> next_element(sys::file& archive, bool large) {
    element_info info;
    element_status status;
    if (large) {
        reader::element_span span;
        status = reader::check_element_streamed(archive, span);
        info.length = span.length;
    } else {
        status = reader::read_element_raw(archive, info.data);
        info.length = static_cast<std::uint32_t>(info.data.size());
    }
    if (status == element_status::unreadable) return std::nullopt;
    info.offset = archive.position();
    info.digest_holds = status == element_status::ok;
    return info;
}

}  // namespace

archive_walk walk_archive(const std::string& path) {
    sys::file archive = sys::file::open_for_reading(path);
    if (!archive.is_open())
        throw std::runtime_error("cannot open '" + path + "': " + sys::system_error_text(sys::last_error()));

    archive_walk result;
    result.file_size = archive.size();
    result.certificate = reader::find_certificate_table(archive);
    result.search_end = reader::search_end(archive);
    result.tail_end = reader::find_tail(archive, result.search_end);
    if (!result.tail_end || !archive.seek_to(*result.tail_end)) return result;

    auto take = [&](record_info& record, bool large = false) {
        const std::uint64_t end = archive.position();
        auto e = next_element(archive, large);
        if (!e) {
            result.unreadable_end = end;
            return false;
        }
        record.elements.push_back(std::move(*e));
        return true;
    };

    for (;;) {
        record_info record;
        bool go_on = take(record);
        if (go_on) {
            const reader::record_form& form = reader::form_of_tag(record.elements[0].data);
            record.kind = form.kind;
            for (std::size_t i = 1; go_on && i < form.elements; ++i) {
                if (form.roles[i] == reader::element_role::image) {
                    // The stub's image element is the program image, which
                    // code signing changes (checksum, certificate entry), so
                    // its digest cannot hold: only its length field is read.
                    result.reached_stub = true;
                    unsigned char field[4];
                    if (archive.seek(-static_cast<std::int32_t>(reader::element_overhead)) &&
                        archive.read_exact(field, 4))
                        result.stub_image_length = reader::le32(field);
                    break;
                }
                go_on = take(record, form.roles[i] == reader::element_role::contents);
            }
            // The stub record is the first of the archive: reading ends there.
            if (form.kind == reader::record_kind::stub) go_on = false;
        }
        if (!record.elements.empty()) result.records.push_back(std::move(record));
        if (!go_on) break;
    }
    return result;
}

}  // namespace tarnwick::chunkpack

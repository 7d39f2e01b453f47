/*
 * Formats an archive_walk and its verdict for list and verify, as text lines or as one JSON
 * document. The walk holds records and their elements nearest the end of the file first, in the
 * installer's reading order. Both formats therefore iterate backwards to print in file order,
 * while keeping the walk indices to ask whether the installer read an item. The stub's start is
 * moved back over the program image in front of it. The signature helpers compare the tail's end
 * with the certificate table.
 */
#include "tools/chunkpack/report.h"

#include <cstdio>

#include "tools/chunkpack/byte_quoting.h"
#include "tools/chunkpack/json_writer.h"
#include "tools/chunkpack/launch_plan.h"
#include "varrow/text.h"

namespace tarnwick::chunkpack {

// quote_bytes decides which bytes to escape; the callback writes each escaped byte as \x and two
// upper-case hex digits, so byte 10 becomes \x0A.
std::string quoted(const std::string& text) {
    return quote_bytes(text, [](unsigned char c) { return varrow::format_text("\\x%.2X", c); });
}

namespace {

std::string number(std::uint64_t n) { return std::to_string(n); }

// Where a record starts in the file: its first element, or for the stub
// record the program image in front of its file name.
std::uint64_t record_start(const archive_walk& in, const record_info& r) {
    // The image is subtracted only when the stub has more than two elements and the offset is
    // large enough, so the result cannot wrap. Example: an offset of 5020 with a 5000-byte image
    // gives 0.
    std::uint64_t offset = r.offset();
    if (r.kind == "stub" && r.elements.size() > 2 && in.stub_image_length && offset >= 20 + *in.stub_image_length)
        offset -= 20 + *in.stub_image_length;
    return offset;
}

bool archive_in_front_of_signature(const archive_walk& in) {
    // Both the table and the tail must be present; a tail that ends exactly at the table's offset
    // counts as in front.
    return in.certificate && in.tail_end && *in.tail_end <= in.certificate->offset;
}

bool signature_ends_file(const archive_walk& in) {
    // The sum is computed in 64 bits, and only an exact match with the file size counts as ending
    // the file.
    return in.certificate && std::uint64_t{in.certificate->offset} + in.certificate->size == in.file_size;
}

}  // namespace

std::string listing_text(const archive_walk& in) {
    std::string out;
    // Reverse iteration gives file order. Each field depends on the element count, so a short
    // record still prints a line.
    for (auto r = in.records.rbegin(); r != in.records.rend(); ++r) {
        const auto& e = r->elements;
        std::string line = varrow::format_text("%12llu  %-5s", static_cast<unsigned long long>(record_start(in, *r)),
                                               r->kind.c_str());
        if (r->kind == "other") line += "  tag " + quoted(e[0].data);
        if (e.size() > 1) line += "  key " + quoted(e[1].data);
        if (r->kind == "value" && e.size() > 2) line += "  value " + quoted(e[2].data);
        if ((r->kind == "file" || r->kind == "stub") && e.size() > 2) line += "  name " + quoted(e[2].data);
        if (r->kind == "file" && e.size() > 3) line += "  size " + number(e[3].length);
        // The stub's size is its program image length, not the length of any element.
        if (r->kind == "stub" && in.stub_image_length) line += "  size " + number(*in.stub_image_length);
        if (r->kind == "value" && e.size() > 2) line += "  size " + number(e[2].length);
        const auto* bad = r->first_bad();
        // Only the offset of the first bad element is shown, even when several fail.
        line += bad ? "  BAD DIGEST at offset " + number(bad->offset) : std::string("  ok");
        out += line + "\n";
    }
    // Trailing bytes are the file size minus the tail's end; the count may be 0.
    if (in.tail_end)
        out += "tail element ends at offset " + number(*in.tail_end) + "; " + number(in.file_size - *in.tail_end) +
               " bytes behind it\n";
    out += signature_text(in);
    return out;
}

std::string signature_text(const archive_walk& in) {
    if (!in.certificate) return {};
    const auto& c = *in.certificate;
    std::string out = "signature: certificate table at offset " + number(c.offset) + ", " + number(c.size) + " bytes";
    out += signature_ends_file(in) ? ", ends the file" : ", does NOT end the file (" + number(in.file_size) + " bytes)";
    if (archive_in_front_of_signature(in))
        out += "; the archive ends at offset " + number(*in.tail_end) + ", in front of it (" +
               number(c.offset - *in.tail_end) + " bytes between)";
    else if (in.tail_end)
        out += "; the archive does NOT end in front of it (tail element ends at offset " + number(*in.tail_end) + ")";
    return out + "\n";
}

std::string json_report(const std::string& path, const archive_walk& in, const verdict& v,
                        const std::optional<launch_plan>& plan) {
    json_writer j;
    j.begin_object();
    j.key("file").value(path);
    j.key("size").value(in.file_size);
    j.key("valid").value(v.valid);
    j.key("problem");
    if (v.problem.empty()) j.null(); else j.value(v.problem);
    j.key("warnings").begin_array();
    for (const auto& w : v.warnings) j.value(w);
    j.end_array();

    j.key("records").begin_array();  // file order
    // Counting down with n-- > 0 visits size-1 through 0 and none for an empty walk, with no
    // unsigned wrap in the test.
    for (std::size_t n = in.records.size(); n-- > 0;) {
        const record_info& r = in.records[n];
        const auto& e = r.elements;
        j.begin_object();
        j.key("offset").value(record_start(in, r));
        j.key("kind").value(r.kind);
        if (r.kind == "other") j.key("tag").value(e[0].data);
        if (e.size() > 1) j.key("key").value(e[1].data);
        if (r.kind == "value" && e.size() > 2) j.key("value").value(e[2].data);
        if ((r.kind == "file" || r.kind == "stub") && e.size() > 2) j.key("name").value(e[2].data);
        if (r.kind == "file" && e.size() > 3) j.key("size").value(e[3].length);
        if (r.kind == "value" && e.size() > 2) j.key("size").value(e[2].length);
        if (r.kind == "stub" && in.stub_image_length) j.key("size").value(*in.stub_image_length);
        j.key("digests_hold").value(r.first_bad() == nullptr);
        // Records with a walk index below records_read are the ones the installer reached before
        // stopping.
        j.key("read_by_installer").value(n < v.records_read);
        j.key("elements").begin_array();  // file order
        // The image pseudo-element comes first because it lies in front of the stub's elements in
        // the file. It is marked unchecked and unread.
        if (r.kind == "stub" && in.stub_image_length && e.size() > 2) {
            j.begin_object();
            j.key("role").value("image");
            j.key("offset").value(record_start(in, r));
            j.key("length").value(*in.stub_image_length);
            j.key("digest").value("not checked");
            j.key("read_by_installer").value(false);
            j.end_object();
        }
        for (std::size_t k = e.size(); k-- > 0;) {
            j.begin_object();
            j.key("role").value(element_role(r.kind, k));
            j.key("offset").value(e[k].offset);
            j.key("length").value(e[k].length);
            j.key("digest").value(e[k].digest_holds ? "ok" : "bad");
            // An element counts as read only if its kind's reading reaches index k and the verdict
            // says the installer reached it.
            j.key("read_by_installer").value(k < elements_read(r.kind) && v.reads(n, k));
            j.end_object();
        }
        j.end_array();
        j.end_object();
    }
    j.end_array();

    j.key("tail");
    if (in.tail_end) {
        j.begin_object();
        // The tail object's start is put 42 bytes in front of its end.
        j.key("offset").value(*in.tail_end - 42);
        j.key("end").value(*in.tail_end);
        j.end_object();
    } else {
        j.null();
    }
    j.key("trailing");
    // Trailing bytes are reported whenever the tail is found, even when there are none.
    if (in.tail_end) {
        j.begin_object();
        j.key("offset").value(*in.tail_end);
        j.key("size").value(in.file_size - *in.tail_end);
        j.end_object();
    } else {
        j.null();
    }
    j.key("certificate_table");
    if (in.certificate) {
        j.begin_object();
        j.key("offset").value(in.certificate->offset);
        j.key("size").value(in.certificate->size);
        j.key("ends_file").value(signature_ends_file(in));
        j.key("archive_in_front").value(archive_in_front_of_signature(in));
        j.end_object();
    } else {
        j.null();
    }
    j.key("launch");
    if (plan) {
        auto text_or_null = [&](const std::optional<std::string>& text) {
            if (text) j.value(*text); else j.null();
        };
        j.begin_object();
        j.key("executable");
        text_or_null(plan->executable);
        j.key("parameters").value(plan->parameters);
        j.key("post");
        text_or_null(plan->report_tool);
        j.key("findings").begin_array();
        // The findings put no_setup_program first, as all_findings orders them.
        for (const auto& f : plan->all_findings()) j.value(f);
        j.end_array();
        j.end_object();
    } else {
        j.null();
    }
    j.end_object();
    return j.text();
}

void print_warnings(const std::string& path, const std::vector<std::string>& warnings) {
    // Each warning gets its own line on standard error, prefixed with the archive path.
    for (const auto& w : warnings) std::fprintf(stderr, "chunkpack: warning: %s: %s\n", path.c_str(), w.c_str());
}

}  // namespace tarnwick::chunkpack

/*
 * Replays how the installer reads a walked archive. judge goes through the records in order and
 * stops at the first bad digest among the elements read, at a cut-short record, at a stub, or at a
 * file record whose name is not plain. How far it got is kept in records_read and
 * last_record_elements, and reads() answers from those two. valid needs a fully read tail record,
 * and a second pass turns bad digests in elements that are not read into warnings.
 */
#include "tools/chunkpack/verdict.h"

#include <algorithm>

#include "reader/archive/file_name_safety.h"
#include "reader/archive/tail_search.h"

namespace tarnwick::chunkpack {

namespace {

using reader::element_role;
using reader::record_kind;

std::string describe(const record_info& r, std::size_t index) {
    const element_info& e = r.elements[index];
    return "the element at offset " + std::to_string(e.offset) + " (" + std::to_string(e.length) + " bytes, " +
           std::string(reader::role_name(r.form().roles[index])) + " of a " + std::string(r.form().name) +
           " record)";
}

// How many elements of `r` the installer reads.
std::size_t elements_read(const record_info& r) { return r.form().read; }

}  // namespace

// With records_read 3 and last_record_elements 2, record 2 is read below index 2 and record 3 not
// at all.
bool verdict::reads(std::size_t record, std::size_t index) const {
    if (record + 1 < records_read) return true;  // callers keep index below what the record's form reads
    return record + 1 == records_read && index < last_record_elements;
}

verdict judge(const archive_walk& in) {
    verdict v;
    if (!in.tail_end) {
        v.problem = "no tail element found (searched backward from offset " + std::to_string(in.search_end) + ")";
        return v;
    }
    bool tail_read = false;
    bool bad_digest = false;  // the installer stops at the first bad digest
    bool stopped = false;     // the installer stops reading before the stub
    std::size_t i = 0;
    // The loop adds one to i after the record that sets stopped, so records_read counts the
    // stopping record.
    for (; i < in.records.size() && !stopped; ++i) {
        const record_info& r = in.records[i];
        const std::size_t reads = std::min(elements_read(r), r.elements.size());
        for (std::size_t j = 0; j < reads; ++j) {
            if (!r.elements[j].digest_holds) {
                v.problem = "digest does not match in " + describe(r, j);
                // A failure at element 2 of record 4 gives records_read 5 and last_record_elements
                // 3; the break below skips the loop's increment, which is why i is not used on
                // this path.
                v.records_read = i + 1;
                v.last_record_elements = j + 1;
                bad_digest = true;
                break;
            }
        }
        if (bad_digest) break;
        // Checked before the kind, so a cut-short tail record does not count as read.
        if (r.elements.size() < elements_read(r)) {
            stopped = true;  // cut short: the unreadable element is reported below
        } else if (r.kind == record_kind::tail) {
            tail_read = true;
        } else if (r.kind == record_kind::stub) {
            stopped = true;
        } else if (r.kind == record_kind::file && !reader::is_plain_file_name(r.in_role(element_role::file_name)->data)) {
            v.warnings.push_back("the installer stops at the file record at offset " + std::to_string(r.offset()) +
                                 ": its file name is not a plain file name, so it is not extracted");
            stopped = true;
        }
    }
    if (!bad_digest) {
        v.records_read = i;
        if (i > 0)
            v.last_record_elements = std::min(elements_read(in.records[i - 1]), in.records[i - 1].elements.size());
        v.valid = tail_read;
        if (!tail_read) v.problem = "no tail element is read where the archive ends";
    }

    // What the installer does not read, or does not mind.
    const char* unread = bad_digest ? ", which the installer does not read (it stops at the first bad digest)"
                                    : ", which the installer does not read";
    for (std::size_t n = 0; n < in.records.size(); ++n) {
        const record_info& r = in.records[n];
        std::size_t from = 0;
        // Elements from `from` on are never read: past the form's read count in fully read
        // records, past last_record_elements in the last read one, and all of any later record.
        if (n + 1 < v.records_read) from = elements_read(r);
        else if (n + 1 == v.records_read) from = v.last_record_elements;
        for (std::size_t k = from; k < r.elements.size(); ++k)
            if (!r.elements[k].digest_holds) v.warnings.push_back("digest does not match in " + describe(r, k) + unread);
    }
    // After a bad digest, the end and stub warnings are left out.
    if (bad_digest) return v;
    if (in.unreadable_end)
        v.warnings.push_back("the element ending at offset " + std::to_string(*in.unreadable_end) +
                             " cannot be read (its length points before the start of the file); the installer "
                             "stops reading there without a message");
    if (!in.reached_stub) v.warnings.push_back("the archive ends without a stub record");
    return v;
}

}  // namespace tarnwick::chunkpack

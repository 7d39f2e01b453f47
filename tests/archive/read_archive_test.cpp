/*
 * Builds installer images with archive_builder, writes them to installer.exe in the test folder
 * and runs read_archive on them. Each case then checks the recorded message boxes, archive_valid,
 * the installer variables and what landed in the work folder. labelled_archive remembers each
 * element's offset and size so a case can flip one byte of chosen data or of its stored digest,
 * and standard_archive fixes one layout for many cases. The expectations show reading running from
 * the end of the file toward the start: a fault stops every record nearer the stub. Table cases
 * use ReadArchiveTable rows, named by their name field.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixture.h"
#include "reader/archive/element_layout.h"
#include "reader/extraction/messages.h"
#include "reader/extraction/read_archive.h"
#include "reader/state/process_state.h"
#include "reader/archive/archive_writer.h"
#include "varrow/system/file.h"
#include "varrow/ui/recording.h"

namespace {

using namespace archive_test;
namespace r = tarnwick::reader;
using tarnwick::reader::archive_builder;
using varrow::ui::recording::box;

// Fixed seeds make every run build byte-identical archives, and distinct seeds keep the three
// contents from coinciding.
const std::string stub_image = noise(3000, 1);
const std::string post_bytes = noise(5000, 2);
const std::string setup_bytes = noise(7000, 3);

// The one box every damaged-data case expects, compared whole, text included.
box invalid_archive_box() { return box{false, r::invalid_archive_text(), "Invalid Archive!"}; }

class ReadArchive : public temp_folder_test {
protected:
    // The installer lies beside work, not in it, so it never counts as an extracted file.
    std::string installer() const { return (root_ / "installer.exe").string(); }
    // Each call overwrites installer.exe, so one test may run several archives in turn.
    void run(const std::string& bytes) {
        write_file(installer(), bytes);
        r::read_archive(installer());
    }
    const std::vector<box>& boxes() const { return varrow::ui::recording::boxes(); }
    // Gives "<absent>" for an unset name, so an unset variable and an empty value stay
    // distinguishable in the expectations.
    static std::string var(const std::string& name) {
        const std::string* v = r::installer_variables.find_value(name);
        return v ? *v : "<absent>";
    }
    // Checks existence only; contents are compared with read_file where they matter.
    bool extracted(const std::string& name) const { return fs::exists(work() / name); }
};

// A suite of ReadArchive cases, one per row of a table; each row has a
// `name` that names its case.
template <typename Row>
class ReadArchiveTable : public ReadArchive, public ::testing::WithParamInterface<Row> {};

// A row prints as its name in the test's output.
template <typename Row>
    requires requires(const Row& row) { row.name; }
// Argument-dependent lookup finds this because the rows live in this namespace. Failure output
// then shows the row's name instead of its raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// Name generator for INSTANTIATE_TEST_SUITE_P. Googletest accepts only letters, digits and
// underscores, unique within a suite, which is why every row name is written that way.
struct row_name {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return info.param.name;
    }
};

// An archive built element by element, with the offset and size of each
// element's data kept by label.
struct labelled_archive {
    // The builder that receives every element in order.
    archive_builder b;
    // Offset of each label's data in the finished bytes.
    std::map<std::string, std::size_t> at;
    // Data length of each label, used with at to find the digest.
    std::map<std::string, std::size_t> size;
    // at is taken before add_element, so it is the offset where this element's data begins;
    // digest_at builds on that.
    void element(const std::string& label, const std::string& data) {
        at[label] = b.size();
        size[label] = data.size();
        b.add_element(data);
    }
    // Element order in a record is contents, name, key, then the tag, which lies nearest the tail.
    // CorruptedElement shows a record's tag and key being read before its name and contents.
    void file(const std::string& label, const std::string& key, const std::string& name, const std::string& contents) {
        element(label + ".contents", contents);
        element(label + ".name", name);
        element(label + ".key", key);
        element(label + ".tag", "file");
    }
    void stub() {
        element("stub.image", stub_image);
        element("stub.name", "Reader.exe");
        element("stub.key", "stub");
        element("stub.tag", "stub");
    }
    // The value keeps an unexpanded reference to source, so tests can see that it is stored as
    // written.
    void parameters() {
        element("parameters.value", "/q %source%");
        element("parameters.key", "parameters");
        element("parameters.tag", "value");
    }
    // Assumes the layout data, 4-byte length field, digest: the digest starts 4 bytes past the end
    // of the data.
    std::size_t digest_at(const std::string& label) const { return at.at(label) + size.at(label) + 4; }
};

// The shipped shape: stub, post's file record, parameters, the setup
// program, tail.
struct standard_archive : labelled_archive {
    // Build order is the reverse of reading order, so the setup program's record is read first and
    // post's last, just before the stub.
    standard_archive() {
        stub();
        file("post", "post", "post.exe", post_bytes);
        parameters();
        file("setup", "executable", "setup.exe", setup_bytes);
        // The tail element's data is the marker text alone.
        element("tail", std::string(r::tail_marker()));
    }
};

TEST_F(ReadArchive, WholeArchiveWritesFilesAndValues) {
    standard_archive a;
    // Preset here because the archive cannot give source itself; this is what the final expansion
    // picks up.
    r::installer_variables.value_of("source") = "S";
    run(a.b.bytes());
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(r::archive_valid);
    EXPECT_EQ(read_file(work() / "post.exe"), post_bytes);
    EXPECT_EQ(read_file(work() / "setup.exe"), setup_bytes);
    // The stub record's image is never written out, and its key sets no variable.
    EXPECT_FALSE(extracted("Reader.exe"));
    EXPECT_EQ(var("post"), "post.exe");
    EXPECT_EQ(var("executable"), "setup.exe");
    EXPECT_EQ(var("parameters"), "/q %source%");  // stored as it is; expanded on use
    EXPECT_EQ(var("stub"), "<absent>");
    EXPECT_EQ(r::installer_variables.expand(var("parameters")), "/q S");
}

// Contents longer than the block in which they are digested and copied,
// behind a file of exactly one block.
constexpr std::size_t big_size = 2 * r::stream_block + 12345;
// With stream_block at 64 KiB this is 143417 bytes: two full blocks and a 12345-byte remainder.
const std::string big_contents = noise(big_size, 40);
// Exactly one block, for data that ends on a block boundary.
const std::string one_block = noise(r::stream_block, 41);

// The archive, and the offset of the big file's contents in it.
std::pair<std::string, std::size_t> large_files_archive() {
    archive_builder b;
    b.stub(stub_image, "Reader.exe", "stub").file("", "exact.bin", one_block);
    const std::size_t at = b.size();
    // late lies nearer the end than the big file, so it is read first and survives damage to the
    // big file.
    b.file("big", "big.bin", big_contents).value("late", "1").tail();
    return {b.bytes(), at};
}

TEST_F(ReadArchive, LargeFilesAcrossSeveralBlocks) {
    run(large_files_archive().first);
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(r::archive_valid);
    EXPECT_EQ(read_file(work() / "big.bin"), big_contents);
    EXPECT_EQ(read_file(work() / "exact.bin"), one_block);
    EXPECT_EQ(var("late"), "1");
}

struct damaged_byte {
    std::string name;
    // Offset counted from the first byte of big.bin's contents.
    std::size_t at;  // in the big file's contents
};
using LargeFileDamaged = ReadArchiveTable<damaged_byte>;

TEST_P(LargeFileDamaged, NothingOfItsRecordIsWritten) {
    auto [bytes, at] = large_files_archive();
    // XOR 0x40 changes one bit of one contents byte and leaves every length and the stored digest
    // as built.
    bytes[at + GetParam().at] = static_cast<char>(bytes[at + GetParam().at] ^ 0x40);
    run(bytes);
    EXPECT_EQ(boxes(), std::vector<box>{invalid_archive_box()});
    EXPECT_FALSE(r::archive_valid);
    EXPECT_FALSE(extracted("big.bin"));  // nothing of that record is written
    // exact.bin lies nearer the start than big.bin, so reading never reaches it once big.bin's
    // digest fails.
    EXPECT_FALSE(extracted("exact.bin"));
    EXPECT_EQ(var("big"), "<absent>");
    EXPECT_EQ(var("late"), "1");
}

// The three positions fall in the first block, at the start of the second, and on the last byte of
// the partial third. The mismatch must be caught before any of the file stays on disk, whichever
// block holds it.
INSTANTIATE_TEST_SUITE_P(ReadArchive, LargeFileDamaged,
                         ::testing::Values(damaged_byte{"first_byte", 0},
                                           damaged_byte{"first_byte_of_the_second_block", r::stream_block},
                                           damaged_byte{"last_byte_in_the_partial_block", big_size - 1}),
                         row_name());

// Where the reading of the standard archive stops when an element is bad.
struct corrupted_element {
    std::string name;
    const char* label;
    // Also decides the offset: digest bytes are hit 5 bytes in, data bytes 1 byte in.
    bool in_digest;  // flip a digest byte instead of a data byte
    // False only for the stub's name and image, which the reader never reaches.
    bool box_shown;
    bool valid;
    // Records read in full before the bad element, in reading order (setup
    // program, parameters, post).
    int records_done;
};
using CorruptedElement = ReadArchiveTable<corrupted_element>;

TEST_P(CorruptedElement, StopsAtIt) {
    const corrupted_element& row = GetParam();
    standard_archive a;
    std::string bytes = a.b.bytes();
    // Every labelled element in the standard archive has at least 2 data bytes, so at + 1 always
    // lies inside the data.
    const std::size_t where = row.in_digest ? a.digest_at(row.label) + 5 : a.at.at(row.label) + 1;
    bytes[where] = static_cast<char>(bytes[where] ^ 0x01);
    run(bytes);
    // Only the two rows for the stub's unread name and image expect no box.
    if (row.box_shown) {
        EXPECT_EQ(boxes(), std::vector<box>{invalid_archive_box()});
    } else {
        EXPECT_TRUE(boxes().empty());
    }
    EXPECT_EQ(r::archive_valid, row.valid);
    // records_done counts from the tail: setup program, then parameters, then post, each checked
    // through its own effect.
    EXPECT_EQ(extracted("setup.exe"), row.records_done >= 1);
    EXPECT_EQ(var("executable"), row.records_done >= 1 ? "setup.exe" : "<absent>");
    EXPECT_EQ(var("parameters"), row.records_done >= 2 ? "/q %source%" : "<absent>");
    EXPECT_EQ(extracted("post.exe"), row.records_done >= 3);
}

// Damaging the stub's tag or key still fails after all three records are done. The stub record's
// tag and key are therefore checked, even though its image is never written.
INSTANTIATE_TEST_SUITE_P(ReadArchive, CorruptedElement, ::testing::Values(
    corrupted_element{"tail_digest", "tail", true, true, false, 0},
    corrupted_element{"setup_tag", "setup.tag", false, true, false, 0},
    corrupted_element{"setup_key", "setup.key", false, true, false, 0},
    corrupted_element{"setup_name", "setup.name", false, true, false, 0},
    corrupted_element{"setup_contents", "setup.contents", false, true, false, 0},
    corrupted_element{"setup_contents_digest", "setup.contents", true, true, false, 0},
    corrupted_element{"parameters_tag", "parameters.tag", false, true, false, 1},
    corrupted_element{"parameters_key_digest", "parameters.key", true, true, false, 1},
    corrupted_element{"parameters_value", "parameters.value", false, true, false, 1},
    corrupted_element{"post_tag", "post.tag", false, true, false, 2},
    corrupted_element{"post_key", "post.key", false, true, false, 2},
    corrupted_element{"post_name", "post.name", false, true, false, 2},
    corrupted_element{"post_contents", "post.contents", false, true, false, 2},
    corrupted_element{"stub_tag", "stub.tag", false, true, false, 3},
    corrupted_element{"stub_key", "stub.key", false, true, false, 3},
    // The stub's name and image are never read.
    corrupted_element{"stub_name_is_not_read", "stub.name", false, false, true, 3},
    corrupted_element{"stub_image_is_not_read", "stub.image", false, false, true, 3}),
    row_name());

// A stored digest damaged in any one of its 16 bytes, with the data intact,
// makes the archive invalid: for the tail, an element read whole (a value),
// the contents of a file of one block (digested as they are written) and of
// several blocks (copied on a second thread).
struct damaged_digest {
    std::string name;
    std::string label;
    // Index within the digest_size stored digest bytes.
    int byte;          // 0 to 15
    // Counts setup, parameters and big that are read before the damaged element; the tail comes
    // before all of them.
    int records_done;  // in reading order: setup program, parameters, big file
};
using DamagedDigest = ReadArchiveTable<damaged_digest>;

// Four elements times digest_size bytes each. The dot in a label becomes an underscore because
// googletest names may not contain dots.
std::vector<damaged_digest> every_digest_byte() {
    const std::pair<const char*, int> elements[] = {
        {"tail", 0}, {"setup.contents", 0}, {"parameters.value", 1}, {"big.contents", 2}};
    std::vector<damaged_digest> rows;
    for (const auto& [label, records_done] : elements) {
        std::string name = label;
        if (const auto dot = name.find('.'); dot != std::string::npos) name[dot] = '_';
        for (int byte = 0; byte < r::digest_size; ++byte)
            rows.push_back({name + "_byte_" + std::to_string(byte), label, byte, records_done});
    }
    return rows;
}

TEST_P(DamagedDigest, MakesTheArchiveInvalid) {
    const damaged_digest& row = GetParam();
    // The big file goes nearest the stub, so it is read last, after whichever element is damaged.
    labelled_archive a;
    a.stub();
    a.file("big", "big", "big.bin", big_contents);
    a.parameters();
    a.file("setup", "executable", "setup.exe", setup_bytes);
    a.element("tail", std::string(r::tail_marker()));
    std::string bytes = a.b.bytes();
    const std::size_t where = a.digest_at(row.label) + static_cast<std::size_t>(row.byte);
    // Flipping the top bit of a digest byte leaves the data intact, so only the stored digest
    // disagrees.
    bytes[where] = static_cast<char>(bytes[where] ^ 0x80);
    run(bytes);
    EXPECT_EQ(boxes(), std::vector<box>{invalid_archive_box()});
    EXPECT_FALSE(r::archive_valid);
    EXPECT_EQ(extracted("setup.exe"), row.records_done >= 1);
    EXPECT_EQ(var("parameters"), row.records_done >= 2 ? "/q %source%" : "<absent>");
    // big.bin is never expected: either its own digest is damaged or reading has stopped before
    // reaching it.
    EXPECT_FALSE(extracted("big.bin"));
    EXPECT_EQ(var("big"), "<absent>");
}

INSTANTIATE_TEST_SUITE_P(ReadArchive, DamagedDigest, ::testing::ValuesIn(every_digest_byte()), row_name());

// Garbage where the stub record should be: an element end whose length
// field points before the start of the file (or would overflow a 32-bit
// n + 4). Reading stops without a message; the tail was read, so the archive
// counts as valid.
struct bad_length {
    std::string name;
    std::uint32_t length;
};
using LengthBeforeTheStart = ReadArchiveTable<bad_length>;

TEST_P(LengthBeforeTheStart, StopsSilently) {
    // The fake element is 100 bytes of noise as data, a little-endian 32-bit length and 16 bytes
    // where the digest goes. A length of 101 puts the data start one byte before offset 0.
    const std::size_t prefix = 100;
    std::string garbage = noise(prefix, 9);
    for (int i = 0; i < 4; ++i) garbage.push_back(static_cast<char>(GetParam().length >> (8 * i)));
    garbage += noise(16, 10);
    archive_builder b;
    // The tail and the parameters value are read first, then the garbage ends the reading, so
    // parameters keeps "/x".
    b.raw(garbage).value("parameters", "/x").tail();
    run(b.bytes());
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(r::archive_valid);
    EXPECT_EQ(var("parameters"), "/x");
}

// 0xFFFFFFEC + 20 (length field and digest) and 0xFFFFFFFC + 4 each come to exactly 2^32, so a
// 32-bit sum would wrap to a small number.
INSTANTIATE_TEST_SUITE_P(ReadArchive, LengthBeforeTheStart,
                         ::testing::Values(bad_length{"one_byte_before", 101u}, bad_length{"far_before", 1000u},
                                           bad_length{"largest_element", 0x7FFFFFFBu},
                                           bad_length{"one_beyond_the_largest", 0x7FFFFFFCu},
                                           bad_length{"top_bit", 0x80000000u},
                                           bad_length{"wraps_with_the_overhead", 0xFFFFFFECu},
                                           bad_length{"wraps_with_the_length_field", 0xFFFFFFFCu},
                                           bad_length{"all_ones", 0xFFFFFFFFu}),
                         row_name());

// Calls the element readers directly, with lengths far beyond the 84-byte file: 64 bytes of noise,
// 4 of length and 16 after it.
TEST_F(ReadArchive, DamagedLengthIsCheckedBeforeAnythingIsAllocated) {
    for (std::uint32_t length : {0x7FFFFFF0u, 0xFFFFFFFCu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        std::string bytes = noise(64, 4);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(length >> (8 * i)));
        bytes += noise(16, 5);
        write_file(root_ / "element.bin", bytes);
        auto f = varrow::system::file::open_for_reading((root_ / "element.bin").string());
        ASSERT_TRUE(f.is_open());
        // Seeking to the end makes the file's last bytes the end of the element to be read.
        ASSERT_TRUE(f.seek_to(bytes.size()));
        std::string data;
        EXPECT_EQ(r::read_element_raw(f, data), r::element_status::unreadable);
        // A capacity under 1 KiB shows that no buffer was sized from the damaged length before it
        // was rejected.
        EXPECT_LT(data.capacity(), 1024u);
        // read_element reports the same element only as false; the empty box list shows it shows
        // nothing itself.
        EXPECT_FALSE(r::read_element(f, data));
        EXPECT_TRUE(boxes().empty());
    }
}

struct truncation {
    std::string name;
    // Used only when into_the_image is false.
    std::size_t cut;       // bytes cut off the end of the standard archive
    bool into_the_image;   // cut instead to 10 bytes into the stub image
    // Only the caption and the text's prefix are checked, because the error text after them
    // depends on the system.
    const char* caption;   // box shown by the reader, or nullptr
};
using Truncated = ReadArchiveTable<truncation>;

TEST_P(Truncated, ExtractsNothing) {
    const truncation& row = GetParam();
    standard_archive a;
    const std::string whole = a.b.bytes();
    // With into_the_image the kept prefix is stub_image.size() + 10 bytes long and row.cut is
    // ignored; otherwise row.cut bytes come off the end.
    const std::size_t cut = row.into_the_image ? whole.size() - stub_image.size() - 10 : row.cut;
    run(whole.substr(0, whole.size() - cut));
    if (row.caption) {
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].caption, row.caption);
        // rfind at position 0 is a starts-with test.
        EXPECT_EQ(boxes()[0].text.rfind("File: " + installer() + "\rError: ", 0), 0u) << boxes()[0].text;
    } else {
        EXPECT_TRUE(boxes().empty());
    }
    EXPECT_FALSE(r::archive_valid);
    EXPECT_FALSE(extracted("setup.exe"));
}

// The tail element is 42 bytes: 22 of marker, a 4-byte length and a 16-byte digest. Cutting 19
// leaves the marker followed by one byte. Cutting 20 makes the marker the file's last 22 bytes.
INSTANTIATE_TEST_SUITE_P(
    ReadArchive, Truncated,
    ::testing::Values(
        // The marker is still tested; its element runs past the end.
        truncation{"marker_still_tested", 19, false, nullptr},
        // The marker is now in the last 22 bytes, which are never tested.
        truncation{"marker_in_the_last_22_bytes", 20, false, "Failed to initialize archive!"},
        truncation{"tail_element_cut_off", 42, false, "Failed to initialize archive!"},
        truncation{"tail_and_more_cut_off", 42 + 30, false, "Failed to initialize archive!"},
        truncation{"cut_into_the_stub_image", 0, true, "Failed to initialize archive!"}),
    row_name());

TEST_F(ReadArchive, MarkerOnlyInsideTheStubImage) {
    // A truncated download of an installer whose program image holds the
    // marker text (as the real one does): the element "found" there fails.
    const std::string image = noise(500, 11) + std::string(r::tail_marker()) + std::string(20, '\0') + noise(300, 12);
    archive_builder b;
    b.stub(image, "Reader.exe", "stub").file("executable", "setup.exe", setup_bytes).tail();
    const std::string whole = b.bytes();
    run(whole.substr(0, image.size() + 2000));
    EXPECT_EQ(boxes(), std::vector<box>{invalid_archive_box()});
    EXPECT_FALSE(r::archive_valid);
    EXPECT_FALSE(extracted("setup.exe"));
}

struct trailing_bytes {
    std::string name;
    // Appended after the tail element.
    std::string bytes;
};
using TrailingData = ReadArchiveTable<trailing_bytes>;

// Bytes after the tail must change nothing: files and values come out as they do without them.
TEST_P(TrailingData, IsSkipped) {
    standard_archive a;
    a.b.raw(GetParam().bytes);
    run(a.b.bytes());
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(r::archive_valid);
    EXPECT_EQ(read_file(work() / "post.exe"), post_bytes);
    EXPECT_EQ(var("parameters"), "/q %source%");
}

// Near misses of the marker: its first 21 bytes, an x, then the marker without its first byte,
// repeated to at least 8 KiB. No piece may be taken for the marker.
std::string partial_markers() {
    const std::string partial = std::string(r::tail_marker().substr(0, 21));
    std::string partials;
    while (partials.size() < 8192) partials += partial + "x" + std::string(r::tail_marker().substr(1));
    return partials;
}

INSTANTIATE_TEST_SUITE_P(ReadArchive, TrailingData,
                         ::testing::Values(trailing_bytes{"none", ""}, trailing_bytes{"one_byte", "x"},
                                           trailing_bytes{"21_bytes", std::string(21, 'z')},
                                           // Marker text in the last 22 bytes: never tested.
                                           trailing_bytes{"marker_text", std::string(r::tail_marker())},
                                           trailing_bytes{"8_KiB_of_noise", noise(8192, 13)},
                                           trailing_bytes{"marker_pieces", partial_markers()},
                                           trailing_bytes{"200_KB_of_noise", noise(200000, 14)}),
                         row_name());

// Each archive, after the stub record and before the tail, and the
// variables and files it must give.
struct record_shape {
    std::string name;
    // Adds the records between the stub and the tail.
    std::function<void(archive_builder&)> records;
    // Only the names listed are checked; "<absent>" requires the name to be unset.
    std::map<std::string, std::string> variables;  // "<absent>" for none
    // Each listed file must exist with exactly these contents; other files are not checked.
    std::map<std::string, std::string> files;
};
using RecordShapes = ReadArchiveTable<record_shape>;

TEST_P(RecordShapes, GiveTheirVariablesAndFiles) {
    const record_shape& row = GetParam();
    // source and commandline are preset so one row can show that the archive cannot change them.
    r::installer_variables.value_of("source") = "S";
    r::installer_variables.value_of("commandline") = "/c";
    archive_builder b;
    b.stub(stub_image, "Reader.exe", "stub");
    row.records(b);
    b.tail();
    run(b.bytes());
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(r::archive_valid);
    for (const auto& [name, value] : row.variables) EXPECT_EQ(var(name), value) << "variable " << name;
    for (const auto& [name, contents] : row.files) {
        ASSERT_TRUE(extracted(name)) << name;
        EXPECT_EQ(read_file(work() / name), contents) << name;
    }
}

// Reading backwards decides two rows. For a repeated key, the record nearest the end wins. For a
// repeated file name, the record nearest the start is written last and its contents stay.
INSTANTIATE_TEST_SUITE_P(
    ReadArchive, RecordShapes,
    ::testing::Values(
        record_shape{"second_tail_element_in_the_middle",
                     [](archive_builder& b) { b.value("early", "1").tail().value("late", "2"); },
                     {{"early", "1"}, {"late", "2"}},
                     {}},
        record_shape{"unknown_tags_skip_their_key_only",
                     [](archive_builder& b) {
                         // Tags match exactly: File and stubs differ from file and stub in case or
                         // length, and each of these records leaves its key unset while reading
                         // goes on.
                         b.value("early", "1").record("xyz", "k1").record("File", "k2").record("", "k3").record(
                             "stubs", "k4");
                     },
                     {{"early", "1"}, {"k1", "<absent>"}, {"k2", "<absent>"}, {"k3", "<absent>"}, {"k4", "<absent>"}},
                     {}},
        record_shape{"empty_elements",
                     [](archive_builder& b) { b.value("", "").value("empty", "").file("", "empty.txt", ""); },
                     {{"", ""}, {"empty", ""}},
                     {{"empty.txt", ""}}},
        record_shape{"empty_key_on_a_file_sets_no_variable",
                     [](archive_builder& b) { b.file("", "readme.txt", "hello"); },
                     {{"", "<absent>"}},
                     {{"readme.txt", "hello"}}},
        record_shape{"duplicate_keys_nearest_the_end_wins",
                     [](archive_builder& b) {
                         // The second k and b.exe's record are read first, and the earlier ones
                         // read after them do not replace those values, while both files are still
                         // written.
                         b.value("k", "first").file("post", "a.exe", "A").value("k", "second").file("post", "b.exe",
                                                                                                   "B");
                     },
                     {{"k", "second"}, {"post", "b.exe"}},
                     {{"a.exe", "A"}, {"b.exe", "B"}}},
        record_shape{"same_file_name_twice_the_record_nearer_the_start_is_written_last",
                     [](archive_builder& b) { b.file("", "x.txt", "first").file("", "x.txt", "second"); },
                     {},
                     {{"x.txt", "first"}}},
        record_shape{"source_and_commandline_cannot_be_given_by_the_archive",
                     [](archive_builder& b) { b.value("source", "evil").file("commandline", "c.txt", "c"); },
                     {{"source", "S"}, {"commandline", "/c"}},
                     {{"c.txt", "c"}}},
        record_shape{"values_hold_any_bytes",
                     [](archive_builder& b) { b.value(std::string("k\0ey", 4), std::string("v\0\xff", 3)); },
                     {{std::string("k\0ey", 4), std::string("v\0\xff", 3)}},
                     {}}),
    row_name());

TEST_F(ReadArchive, TargetThatCannotBeCreatedStopsReading) {
    // A folder already named blocked.exe makes creating that file fail.
    fs::create_directories(work() / "blocked.exe");
    archive_builder b;
    b.stub(stub_image, "Reader.exe", "stub")
        .file("early", "early.txt", "e")
        .file("b", "blocked.exe", "B")
        .value("late", "x")
        .tail();
    run(b.bytes());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, "Failed to extract file!");
    const std::string prefix = "File: " + r::working_folder + "blocked.exe\rError: ";
    EXPECT_EQ(boxes()[0].text.rfind(prefix, 0), 0u) << boxes()[0].text;
    EXPECT_GT(boxes()[0].text.size(), prefix.size());
    // A file that cannot be written stops the reading but leaves the archive valid, unlike damaged
    // data.
    EXPECT_TRUE(r::archive_valid);
    EXPECT_EQ(var("late"), "x");
    // b's key is set although its file failed, while early, nearer the start, is never read.
    EXPECT_EQ(var("b"), "blocked.exe");
    EXPECT_EQ(var("early"), "<absent>");
    EXPECT_FALSE(extracted("early.txt"));
}

struct refused_name {
    std::string name;
    // Passed as the record's file name exactly as written.
    std::string file_name;
};
using RefusedFileName = ReadArchiveTable<refused_name>;

TEST_P(RefusedFileName, StopsReadingLikeAFileThatCannotBeCreated) {
    const std::string& name = GetParam().file_name;
    // sub exists, so the sub-folder names would succeed if they reached the file system.
    fs::create_directories(work() / "sub");
    archive_builder b;
    b.stub(stub_image, "Reader.exe", "stub").value("early", "1").file("executable", name, "EVIL").value("late", "2").tail();
    run(b.bytes());
    // The box shows the name as given, joined to working_folder, followed by the system's
    // invalid-name text.
    const box expected{false,
                       "File: " + r::working_folder + name + "\rError: " +
                           varrow::system::system_error_text(varrow::system::invalid_name_error()),
                       "Failed to extract file!"};
    EXPECT_EQ(boxes(), std::vector<box>{expected});
    EXPECT_TRUE(r::archive_valid);
    EXPECT_EQ(var("late"), "2");
    EXPECT_EQ(var("early"), "<absent>");
    EXPECT_FALSE(fs::exists(root_ / "evil.exe"));
    EXPECT_FALSE(fs::exists(work() / "sub" / "evil.exe"));
    // Counts every entry under the test root, so any file a refused name created would raise the
    // count.
    std::size_t in_work = 0;
    for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(root_)) ++in_work;
    EXPECT_EQ(in_work, 3u);  // installer.exe, work, work/sub
}

INSTANTIATE_TEST_SUITE_P(
    ReadArchive, RefusedFileName,
    ::testing::Values(refused_name{"parent_with_slash", "../evil.exe"},
                      refused_name{"parent_with_backslash", "..\\evil.exe"},
                      refused_name{"sub_folder_with_slash", "sub/evil.exe"},
                      refused_name{"sub_folder_with_backslash", "sub\\evil.exe"},
                      refused_name{"drive_relative", "C:evil.exe"}, refused_name{"drive_absolute", "C:\\evil.exe"},
                      refused_name{"root", "/evil.exe"}, refused_name{"share", "\\\\server\\share\\evil.exe"},
                      refused_name{"dot_dot", ".."}, refused_name{"dot", "."}, refused_name{"empty", ""},
                      // Names Windows turns into another file or a device.
                      refused_name{"final_dot", "setup.exe."}, refused_name{"final_blank", "setup.exe "},
                      refused_name{"console", "CON"}, refused_name{"null_device_with_extension", "nul.txt"},
                      refused_name{"serial_port_mixed_case", "Com1"}, refused_name{"printer_port", "lpt9.log"},
                      refused_name{"aux_with_blank_before_the_extension", "aux .x"}),
    row_name());

TEST_F(ReadArchive, OwnFileThatCannotBeOpened) {
    const std::string missing = (root_ / "missing.exe").string();
    // Called directly on a path that does not exist, without run, so no file is written first.
    r::read_archive(missing);
    // 2 is "file not found" on both platforms (ERROR_FILE_NOT_FOUND, ENOENT).
    const box expected{false, "File: " + missing + "\rError: " + varrow::system::system_error_text(2),
                       "Failed to open archive!"};
    EXPECT_EQ(boxes(), std::vector<box>{expected});
    EXPECT_FALSE(r::archive_valid);
}

TEST_F(ReadArchive, FileWithoutMarker) {
    // Each size, from an empty file up, must give the same failed-initialise box.
    for (std::size_t size : {0u, 10u, 45u, 46u, 5000u}) {
        SCOPED_TRACE(size);
        // All sizes run in one test, so the previous size's boxes must be cleared before counting.
        varrow::ui::recording::reset();
        run(noise(size, 15));
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].caption, "Failed to initialize archive!");
        EXPECT_EQ(boxes()[0].text.rfind("File: " + installer() + "\rError: ", 0), 0u);
        EXPECT_FALSE(r::archive_valid);
    }
}

}  // namespace

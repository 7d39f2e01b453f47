// One pass over large elements: the digest and the copying thread over the
// same blocks, and what the reader makes of it when the digest or the
// target fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixture.h"
#include "reader/archive/element_layout.h"
#include "reader/archive/block_copier.h"
#include "reader/archive/element_stream.h"
#include "reader/extraction/messages.h"
#include "reader/extraction/read_archive.h"
#include "reader/state/process_state.h"
#include "reader/archive/archive_writer.h"
#include "varrow/system/file.h"
#include "varrow/ui/recording.h"

namespace {

using namespace archive_test;
namespace r = tarnwick::reader;
namespace sys = varrow::system;
using tarnwick::reader::archive_builder;
using varrow::ui::recording::box;

constexpr std::size_t block = r::stream_block;

class ElementStream : public temp_folder_test {
protected:
    // An archive file holding one element with `data`, positioned at its end.
    sys::file element_file(const std::string& data) {
        archive_builder b;
        b.raw("prefix").add_element(data);
        const fs::path path = root_ / "element.bin";
        write_file(path, b.bytes());
        sys::file f = sys::file::open_for_reading(path.string());
        EXPECT_TRUE(f.is_open());
        EXPECT_TRUE(f.seek_to(b.size()));
        return f;
    }
};

TEST_F(ElementStream, WritesEveryByteInOrderWhateverTheSize) {
    // Sizes around the block and around the copier's ring of eight blocks.
    for (std::size_t size : {std::size_t(0), std::size_t(1), block - 1, block, block + 1, 2 * block,
                             8 * block, 8 * block + 1, 9 * block - 1, 37 * block + 4321}) {
        SCOPED_TRACE(size);
        const std::string data = noise(size, static_cast<std::uint32_t>(size) + 1);
        sys::file archive = element_file(data);
        r::element_header header;
        ASSERT_TRUE(r::read_element_header(archive, header));
        EXPECT_EQ(header.span.offset, 6u);
        EXPECT_EQ(header.span.length, size);
        const fs::path target = work() / "out.bin";
        {
            sys::file out = sys::file::create_always(target.string());
            const r::stream_result result = r::stream_element_data(archive, header, &out);
            EXPECT_EQ(result.status, r::element_status::ok);
            EXPECT_TRUE(result.written);
        }
        EXPECT_TRUE(read_file(target) == data);
        EXPECT_EQ(archive.position(), 6u);
    }
}

TEST_F(ElementStream, DamagedByteAnywhereIsFoundAfterTheWholePass) {
    const std::size_t size = 12 * block + 100;
    for (std::size_t flip : {std::size_t(0), block - 1, 5 * block, 12 * block - 1, 12 * block, size - 1}) {
        SCOPED_TRACE(flip);
        std::string data = noise(size, 77);
        archive_builder b;
        b.raw("prefix").add_element(data);
        std::string bytes = b.bytes();
        bytes[6 + flip] ^= 0x10;
        write_file(root_ / "element.bin", bytes);
        sys::file archive = sys::file::open_for_reading((root_ / "element.bin").string());
        ASSERT_TRUE(archive.seek_to(bytes.size()));
        r::element_header header;
        ASSERT_TRUE(r::read_element_header(archive, header));
        sys::file out = sys::file::create_always((work() / "out.bin").string());
        const r::stream_result result = r::stream_element_data(archive, header, &out);
        EXPECT_EQ(result.status, r::element_status::bad_digest);
        EXPECT_EQ(archive.position(), 6u);
        out.close();
        // What was written is what was read: the whole element, damage included.
        EXPECT_TRUE(read_file(work() / "out.bin") == bytes.substr(6, size));
    }
}

TEST_F(ElementStream, FailedWritesAreReportedAndTheDigestGoesOn) {
    // A handle opened for reading refuses every write: a real failure of
    // the platform's write call, on the copier's thread and inline alike.
    write_file(root_ / "read-only.bin", "x");
    for (std::size_t size : {block / 2, 20 * block + 3}) {
        SCOPED_TRACE(size);
        sys::file refusing = sys::file::open_for_reading((root_ / "read-only.bin").string());
        ASSERT_TRUE(refusing.is_open());
        ASSERT_FALSE(refusing.write("y", 1));
        const std::uint32_t expected = sys::last_error();

        const std::string data = noise(size, 5);
        sys::file archive = element_file(data);
        r::element_header header;
        ASSERT_TRUE(r::read_element_header(archive, header));
        const r::stream_result result = r::stream_element_data(archive, header, &refusing);
        EXPECT_EQ(result.status, r::element_status::ok);
        EXPECT_FALSE(result.written);
        EXPECT_EQ(result.write_error, expected);
        EXPECT_EQ(archive.position(), 6u);
    }
}

// The copier on its own, with blocks small enough to run round its ring
// many times: every block reaches the caller and the output in order, a
// source that ends early is a failed read, and a copier left early ends its
// thread without reading the rest.
TEST_F(ElementStream, CopierHandsOnEveryBlockAndEndsOnEveryPath) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += std::to_string(i) + ",";
    write_file(root_ / "source.bin", text);
    const fs::path target = work() / "copy.bin";
    struct row {
        const char* what;
        std::uint64_t length;  // asked for
        std::uint32_t block;
        unsigned ring;
        bool read_fails;  // the source ends before `length`
    };
    const row rows[] = {
        {"one block", text.size(), 4096, 8, false},
        {"many rounds of a small ring", text.size(), 7, 2, false},
        {"last block short", text.size(), 16, 3, false},
        {"source shorter than asked", text.size() + 5, 16, 4, true},
    };
    for (const row& row : rows) {
        SCOPED_TRACE(row.what);
        sys::file source = sys::file::open_for_reading((root_ / "source.bin").string());
        sys::file out = sys::file::create_always(target.string());
        ASSERT_TRUE(source.is_open() && out.is_open());
        std::string handed;
        std::vector<std::uint32_t> sizes;
        bool finished = false;
        {
            r::block_copier copier(source, row.length, out, row.block, row.ring);
            ASSERT_TRUE(copier.start());
            std::uint32_t size = 0;
            while (const char* b = copier.next(size)) {
                handed.append(b, size);
                sizes.push_back(size);
            }
            EXPECT_EQ(copier.read_failed(), row.read_fails);
            if (!row.read_fails) {
                finished = copier.finish();
                EXPECT_TRUE(copier.finish());  // once finished, finish() only reports
            }
        }
        out.close();
        if (row.read_fails) {
            // Whole blocks before the failed read, nothing of it.
            EXPECT_EQ(handed, text.substr(0, handed.size()));
            EXPECT_EQ(handed.size() % row.block, 0u);
            continue;
        }
        EXPECT_TRUE(finished);
        EXPECT_EQ(handed, text);
        EXPECT_EQ(read_file(target), text);
        for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], row.block);
    }

    // Left after two blocks, as when the caller gives up: the destructor
    // ends the thread, which reads at most a ring ahead.
    sys::file source = sys::file::open_for_reading((root_ / "source.bin").string());
    sys::file out = sys::file::create_always(target.string());
    {
        r::block_copier copier(source, text.size(), out, 8, 3);
        ASSERT_TRUE(copier.start());
        std::uint32_t size = 0;
        ASSERT_NE(copier.next(size), nullptr);
        ASSERT_NE(copier.next(size), nullptr);
    }
    EXPECT_LE(source.position(), 8u * (2 + 3));
    out.close();
    EXPECT_LE(read_file(target).size(), 8u * (2 + 3));
}

class ExtractOrder : public temp_folder_test {
protected:
    void run(const std::string& bytes) {
        write_file(root_ / "installer.exe", bytes);
        r::read_archive((root_ / "installer.exe").string());
    }
    static std::string var(const std::string& name) {
        const std::string* v = r::installer_variables.find_value(name);
        return v ? *v : "<absent>";
    }
    std::vector<std::string> files_in_work() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(work())) names.push_back(e.path().filename().string());
        return names;
    }
};

// The target is made before the digest of its contents is known. Whatever
// happens to it, the box depends on the digest: a damaged element shows
// "Invalid Archive!" alone and leaves nothing of itself, an intact one whose
// target cannot be made shows "Failed to extract file!".
TEST_F(ExtractOrder, DigestDecidesTheBoxWhateverHappensToTheTarget) {
    const std::size_t size = 10 * block + 999;
    struct row {
        const char* what;
        std::string name;
        bool blocked;        // a folder of that name is in the way
        std::ptrdiff_t flip;  // byte of the contents to damage, from the end when negative; 0: none
        const char* caption;  // the one box shown
        std::uint32_t code;   // expected system error (for "Failed to extract file!"), 0: any
    };
    const row rows[] = {
        {"damaged last block", "big.bin", false, -1, "Invalid Archive!", 0},
        {"damaged first block", "big.bin", false, 1, "Invalid Archive!", 0},
        {"blocked target, damaged last block", "big.bin", true, -1, "Invalid Archive!", 0},
        {"blocked target, intact", "big.bin", true, 0, "Failed to extract file!", 0},
        {"refused name, damaged last block", "../big.bin", false, -1, "Invalid Archive!", 0},
        {"refused name, intact", "../big.bin", false, 0, "Failed to extract file!", sys::invalid_name_error()},
    };
    for (const row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        if (row.blocked) fs::create_directories(work() / row.name);
        archive_builder b;
        b.stub(noise(3000, 1), "Reader.exe", "stub").value("early", "1").file("", "small.txt", "s");
        const std::size_t at = b.size();
        b.file("big", row.name, noise(size, 8)).file("", "first.txt", "f").tail();
        std::string bytes = b.bytes();
        if (row.flip != 0) {
            const std::size_t where = at + (row.flip > 0 ? static_cast<std::size_t>(row.flip) : size - 1);
            bytes[where] ^= 0x20;
        }
        run(bytes);

        const auto& boxes = varrow::ui::recording::boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, row.caption);
        const bool invalid = std::string(row.caption) == "Invalid Archive!";
        if (invalid) {
            EXPECT_EQ(boxes[0].text, r::invalid_archive_text());
        } else {
            const std::string prefix = "File: " + r::working_folder + row.name + "\rError: ";
            EXPECT_EQ(boxes[0].text.rfind(prefix, 0), 0u) << boxes[0].text;
            if (row.code) {
                EXPECT_EQ(boxes[0].text, prefix + sys::system_error_text(row.code));
            }
        }
        EXPECT_EQ(r::archive_valid, !invalid);
        EXPECT_EQ(var("big"), invalid ? "<absent>" : row.name);
        EXPECT_EQ(var("early"), "<absent>");  // reading stopped at the big file
        // The file read before it stays; nothing of the big one, nothing after.
        std::vector<std::string> expected = {"first.txt"};
        if (row.blocked) expected.insert(expected.begin(), "big.bin");  // the folder that was in the way
        std::vector<std::string> seen = files_in_work();
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, expected);
        if (row.blocked) {
            EXPECT_TRUE(fs::is_directory(work() / "big.bin"));
        }
        EXPECT_FALSE(fs::exists(root_ / "big.bin"));
    }
}

}  // namespace

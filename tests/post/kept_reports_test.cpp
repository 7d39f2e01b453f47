// The kept report's file form, and the bounds and the sending order of kept
// reports in a real folder (set through the environment, as post finds it).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "post/kept_report_format.h"
#include "post/kept_reports.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_platform.h"
#include "varrow/internet/smtp/errors.h"
#include "varrow/internet/transport/errors.h"

#if defined(_WIN32)
#include "varrow/system/win32.h"
#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#endif

namespace {

using tarnwick::post::kept_report;
using tarnwick::post::read_kept_report;
using tarnwick::post::write_kept_report;
namespace testing_ = tarnwick::reader::testing;

// A report with a subject and an address line, two empty lines, a line of the bytes 0x00, 0x7F,
// 0x80 and 0xFF, and a 70000-byte line, so the round trip covers embedded nul bytes, bytes above
// 0x7F and a line whose length does not fit in two bytes.
kept_report sample() {
    return {1760000000, 2,
            {"Subject: TW:2031  OS:10.0  ExitCode:1603", "To: \"Installation Support\" <a@b.example>", "",
             "", std::string("\x00\x7f\x80\xff", 4), std::string(70000, 'b')}};
}

TEST(KeptReportFormat, RoundTrips) {
    // Besides the sample: zero time with no lines, a negative time with the largest 32-bit attempt
    // count and one empty line, and the largest 64-bit time.
    const std::vector<kept_report> reports = {
        sample(), {0, 0, {}}, {-5, 0xFFFFFFFFu, {""}}, {INT64_MAX, 1, {"one"}}};
    for (const kept_report& report : reports) {
        const auto read = read_kept_report(write_kept_report(report));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, report);
    }
}

TEST(KeptReportFormat, TheChecksumIsZlibsCrc32) {
    // 0xCBF43926 is the usual CRC-32 check value for "123456789"; the third case shows the second
    // argument carries on a running checksum, so "12345" then "6789" gives the same value as the
    // whole string.
    EXPECT_EQ(tarnwick::post::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(tarnwick::post::crc32(""), 0u);
    EXPECT_EQ(tarnwick::post::crc32("6789", tarnwick::post::crc32("12345")), 0xCBF43926u);
}

TEST(KeptReportFormat, EveryTruncationAndAnyAddedByteIsRejected) {
    const std::string bytes = write_kept_report({7, 1, {"a", "", "bc"}});
    // Every prefix, from the empty one up to one byte short, must fail, and so must the full bytes
    // with one nul added, so the reader takes exactly the written length and no more.
    for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(read_kept_report(bytes.substr(0, n))) << n;
    EXPECT_FALSE(read_kept_report(bytes + '\0'));
}

TEST(KeptReportFormat, EveryFlippedBitIsRejected) {
    const std::string bytes = write_kept_report({7, 1, {"Subject: x", "", "body"}});
    // All size × 8 single-bit flips are tried one at a time, each on a fresh copy of the good
    // bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string damaged = bytes;
            damaged[i] = static_cast<char>(damaged[i] ^ (1 << bit));
            EXPECT_FALSE(read_kept_report(damaged)) << i << ":" << bit;
        }
    }
}

// Bytes with a checksum that matches, to show that a sound checksum alone
// does not let a malformed file through.
std::string resealed(std::string bytes) {
    // Drops the last four bytes and appends a new CRC-32 of the rest, lowest byte first: a
    // checksum of 0xCBF43926 is appended as 26 39 F4 CB.
    bytes.resize(bytes.size() - 4);
    const std::uint32_t crc = tarnwick::post::crc32(bytes);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
    return bytes;
}

TEST(KeptReportFormat, MalformedContentUnderASoundChecksumIsRejected) {
    // The report has one line "ab", so the count holds 1, the first length holds 2 and bytes 32
    // and 33 are 'a' and 'b'; each row changes one byte to a value the reader must refuse: a count
    // of 2 with one line present, the last byte of the four-byte count set to 0x7F, a length of 1
    // or 3, or a line byte that is a line end.
    const std::string good = write_kept_report({7, 1, {"ab"}});
    // Offsets: magic 0-7, version 8, kept time 12, attempts 20, count 24,
    // first length 28, line 32.
    struct row {
        const char* what;
        std::size_t at;
        char value;
    } rows[] = {{"magic", 0, 'k'},           {"version 2", 8, 2},          {"version 0", 8, 0},
                {"count too large", 24, 2}, {"count huge", 27, '\x7f'},  {"length short", 28, 1},
                {"length long", 28, 3},     {"carriage return", 32, '\r'}, {"line feed", 33, '\n'}};
    // The unchanged bytes pass after resealing, so each rejection below comes from the changed
    // byte and not from the resealing itself.
    ASSERT_TRUE(read_kept_report(resealed(good)));
    for (const row& r : rows) {
        std::string bytes = good;
        bytes[r.at] = r.value;
        EXPECT_FALSE(read_kept_report(resealed(bytes))) << r.what;
    }
}

TEST(KeptReportFormat, LinesWithLineEndsAreNotWritten) {
    // A line holding CR or LF is refused with std::length_error rather than written.
    EXPECT_THROW(write_kept_report({0, 1, {"a\r\nb"}}), std::length_error);
    EXPECT_THROW(write_kept_report({0, 1, {"a\n"}}), std::length_error);
}

TEST(KeptReports, FailuresThatMayPass) {
    using namespace varrow::internet;
    // Of these failures, only the SMTP temporary failure and the transport interruption count as
    // ones that may pass on a later try; the others, including an unrelated std::runtime_error, do
    // not.
    EXPECT_TRUE(tarnwick::post::failure_may_pass(smtp::temporary_failure("421 busy")));
    EXPECT_TRUE(tarnwick::post::failure_may_pass(transport::operation_interrupted("stopped")));
    EXPECT_FALSE(tarnwick::post::failure_may_pass(smtp::permanent_failure("550 no")));
    EXPECT_FALSE(tarnwick::post::failure_may_pass(smtp::unreliable_delivery("QUIT")));
    EXPECT_FALSE(tarnwick::post::failure_may_pass(smtp::message_too_large("big")));
    EXPECT_FALSE(tarnwick::post::failure_may_pass(transport::certificate_not_trusted("who")));
    EXPECT_FALSE(tarnwick::post::failure_may_pass(std::runtime_error("other")));
}

// A folder of kept reports below a test folder, found by post through the
// environment as in a real run.
class KeptFolder : public ::testing::Test {
protected:
    // Points the per-user state root at the test folder; the folder post uses is then the product
    // folder below it, with "Reports" on Windows and lowercase names elsewhere.
    void SetUp() override {
#ifdef _WIN32
        testing_::set_environment("LOCALAPPDATA", base.path().string());
        folder = base.path() / TW_TEST_PRODUCT / "Reports";
#else
        testing_::set_environment("XDG_STATE_HOME", base.path().string());
        folder = base.path() / TW_TEST_PRODUCT_LOWER / "reports";
#endif
    }
    void TearDown() override {
        // Both variables are cleared so that no later test inherits this test's folder.
        testing_::set_environment("LOCALAPPDATA", std::nullopt);
        testing_::set_environment("XDG_STATE_HOME", std::nullopt);
    }
    void put(const std::string& name, const kept_report& report) {
        // Writes a report file directly, not through keep_report, so a test picks its name and
        // kept time.
        std::filesystem::create_directories(folder);
        testing_::write_file(folder / name, write_kept_report(report));
    }
    std::set<std::string> names() const {
        std::set<std::string> found;
        // With the error_code overload, a folder that does not exist yields an empty set instead
        // of an exception.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".report") found.insert(entry.path().filename().string());
        return found;
    }
    testing_::test_folder base{"kept"};
    std::filesystem::path folder;
};

// Seconds since the epoch, the unit of a report's kept time.
std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST_F(KeptFolder, FiftyMebibytesTogetherDropTheOldest) {
    // Three reports of about 20 MiB each make about 60 MiB in all; the oldest, kept 30 s ago, is
    // dropped unsent, the other two go oldest first, and every file is gone afterwards.
    const std::string big(20 * 1024 * 1024, 'x');
    put("a.report", {now() - 30, 1, {"old", big}});
    put("b.report", {now() - 20, 1, {"middle", big}});
    put("c.report", {now() - 10, 1, {"new", big}});
    std::vector<std::string> sent;
    tarnwick::post::send_kept_reports([&](const std::vector<std::string>& lines) { sent.push_back(lines[0]); });
    EXPECT_EQ(sent, (std::vector<std::string>{"middle", "new"}));
    EXPECT_TRUE(names().empty());
}

TEST_F(KeptFolder, AKeptReportGoesOnceAndARefusalForGoodIsDropped) {
    // keep_report stamps its file with the current time, so the file put 1000 s in the past is
    // sent first; the permanent failure on "refused" does not stop the second send, and both files
    // are removed.
    EXPECT_TRUE(tarnwick::post::keep_report({"Subject: mine", "", "body"}));
    put("a.report", {now() - 1000, 1, {"refused"}});
    std::vector<std::string> sent;
    tarnwick::post::send_kept_reports([&](const std::vector<std::string>& lines) {
        sent.push_back(lines[0]);
        if (lines[0] == "refused") throw varrow::internet::smtp::permanent_failure("550 no");
    });
    EXPECT_EQ(sent, (std::vector<std::string>{"refused", "Subject: mine"}));
    EXPECT_TRUE(names().empty());
}

#if defined(_WIN32)
// The SID of the user this process runs as, as text.
std::string user_sid() {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    // The first call, with no buffer, only reports the size needed; the second fills a buffer of
    // that size.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
    CloseHandle(token);
    char* text = nullptr;
    EXPECT_TRUE(ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text));
    std::string sid = text ? text : "";
    LocalFree(text);
    return sid;
}
#endif

TEST_F(KeptFolder, TheFoldersItCreatesAreTheUsersAlone) {
    // keep_report creates both the reports folder and the product folder above it, and both are
    // checked below.
    ASSERT_TRUE(tarnwick::post::keep_report({"Subject: mine"}));
#if defined(_WIN32)
    // Wine 8 keeps no security descriptor of a new folder (it reports a
    // default ACL of its own): what Windows keeps is checked on Windows only.
    if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version"))
        GTEST_SKIP() << "under Wine, which keeps no ACL of a folder; checked on Windows";
#endif
    for (const std::filesystem::path& created : {folder, folder.parent_path()}) {
#if defined(_WIN32)
        // A protected ACL (nothing inherited from the parent) with one entry
        // that gives the user full access.
        PACL acl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_EQ(GetNamedSecurityInfoW(created.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, &acl, nullptr, &descriptor),
                  ERROR_SUCCESS);
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
        // SE_DACL_PROTECTED means the folder takes no entries from its parent.
        EXPECT_TRUE(control & SE_DACL_PROTECTED) << created;
        ASSERT_NE(acl, nullptr);
        // Exactly one entry, so no other user or group is granted access.
        ASSERT_EQ(acl->AceCount, 1) << created;
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(acl, 0, &ace));
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(allowed->Mask & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS));
        char* text = nullptr;
        ASSERT_TRUE(ConvertSidToStringSidA(const_cast<DWORD*>(&allowed->SidStart), &text));
        EXPECT_EQ(std::string(text), user_sid());
        LocalFree(text);
        LocalFree(descriptor);
#else
        struct stat status {};
        ASSERT_EQ(stat(created.c_str(), &status), 0);
        // Only the owner's read, write and search bits may be set, as 0700.
        EXPECT_EQ(status.st_mode & 0777, 0700u) << created;
#endif
    }
}

TEST_F(KeptFolder, NothingKeptCreatesNothing) {
    bool called = false;
    // With nothing kept, the callback is never called, and base stays empty because no folder is
    // created just to look for reports.
    tarnwick::post::send_kept_reports([&](const std::vector<std::string>&) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(std::filesystem::is_empty(base.path()));
}

}  // namespace

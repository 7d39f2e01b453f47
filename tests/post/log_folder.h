#pragma once
// A fresh temporary folder as the current directory for each test, where
// the test writes install.txt as the report tool finds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "post/log_analysis.h"
#include "post/report_lines.h"
#include "varrow/coding/translate.h"
#include "varrow/internet/message2/message.h"
#include "varrow/ui/recording.h"

namespace tarnwick::post::testing {

class InTempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path() /
                  ("tw-post-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        varrow::ui::recording::reset();
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    static void write_log(const std::string& bytes) {
        std::ofstream("install.txt", std::ios::binary | std::ios::trunc) << bytes;
    }
    static tarnwick::post::log_reading read(varrow::internet::message2::message& report,
                                            std::int32_t exit_code = 1603) {
        report.charset = "utf-8";
        return tarnwick::post::read_log(report, exit_code);
    }

private:
    std::filesystem::path previous_, folder_;
};

// The body of a message's lines (those after the first empty one), decoded
// from base64.
inline std::string decoded_body(const std::vector<std::string>& lines) {
    std::string text;
    auto line = std::find(lines.begin(), lines.end(), std::string());
    if (line != lines.end()) ++line;
    for (; line != lines.end(); ++line) text += varrow::coding::translate::from_base64(*line);
    return text;
}

}  // namespace tarnwick::post::testing

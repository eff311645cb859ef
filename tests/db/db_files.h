// Fixture and file helpers of the ID database tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "db/option_line.h"
#include "platform/clock.h"
#include "support/program_state.h"
#include "support/test_support.h"

inline std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

inline bool fileExists(const std::string& name) {
    return std::filesystem::exists(name);
}

// Names in the current folder, sorted.
inline std::vector<std::string> folderNames() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A fatal stop waits for Return; in a test it must find the end of input instead.
inline void noKeyboard() {
    if (!std::freopen("/dev/null", "r", stdin)) std::abort();
}

// Runs in a fresh temporary folder, local time UTC, Fmt on Hex.
class DbFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        oldDir_ = std::filesystem::current_path();
        dir_ = makeTempDir();
        ASSERT_FALSE(dir_.empty());
        std::filesystem::current_path(dir_);
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (tz) oldTz_ = tz;
        setenv("TZ", "UTC0", 1);
        tzset();
        resetScreen();
        resetProgramState();
        now = 1000;
    }
    void TearDown() override {
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(dir_);
        if (hadTz_)
            setenv("TZ", oldTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        options.resetOptions();
    }

  private:
    std::filesystem::path oldDir_;
    std::string dir_;
    std::string oldTz_;
    bool hadTz_ = false;
};

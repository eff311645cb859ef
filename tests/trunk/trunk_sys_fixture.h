// A fresh temporary folder as the working directory, a 43-row headless screen and
// the program-wide tracking state as at start, for tests that build TrunkSys
// objects (which read and write their data files in the working directory).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "db/designation.h"
#include "db/option_line.h"
#include "decode/dispatcher.h"
#include "platform/clock.h"
#include "scanner/scanner.h"
#include "startup/settings.h"
#include "support/program_state.h"
#include "support/test_support.h"
#include "trunk/recording_scanner.h"
#include "trunk/trunk_sys.h"

class TrunkSysFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        resetScreen();
        oldDir_ = std::filesystem::current_path();
        dir_ = makeTempDir();
        ASSERT_FALSE(dir_.empty());
        std::filesystem::current_path(dir_);
        setenv("TZ", "UTC", 1);
        tzset();
        resetProgramState();
        scanner = nullptr;
        now = 1000000000;  // Sun Sep  9 01:46:40 2001 UTC
    }
    void TearDown() override {
        delete trunkSys;
        trunkSys = nullptr;
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(dir_);
    }

    static void writeFile(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    static std::string readFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool exists(const std::string& name) { return std::filesystem::exists(name); }
    // Data files of the folder, the page log (always opened) left out.
    static int dataFileCount() {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.path().filename().string().find("Page.txt") == std::string::npos) ++n;
        return n;
    }

    std::filesystem::path oldDir_;
    std::string dir_;
};

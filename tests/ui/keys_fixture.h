// A real TrunkSys in a fresh folder, the key queue and a scanner that records the
// levels it is sent, for the key command and ID dialog tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "db/desig_lists.h"
#include "db/designation.h"
#include "db/option_line.h"
#include "decode/dispatcher.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "scanner/scanner.h"
#include "startup/settings.h"
#include "support/program_state.h"
#include "support/test_support.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"
#include "ui/id_dialog.h"
#include "ui/keys.h"
#include "ui/menus.h"

class LevelScanner : public Scanner {
  public:
    void buildTuneCommand(ChannelRecord& r) override {
        std::snprintf(reinterpret_cast<char*>(r.tuneCommand), sizeof r.tuneCommand, "T%.8s",
                      r.freqText + 3);
    }
    void setVolume(int level) override { sent.push_back("V" + std::to_string(level)); }
    void setSquelch(int level) override { sent.push_back("S" + std::to_string(level)); }
    std::vector<std::string> sent;
};

class KeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetScreen(43);
        oldDir_ = std::filesystem::current_path();
        dir_ = makeTempDir();
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        resetProgramState();
        menuPage = 0;
        now = 900000000;
        scanner = &radio;
        sys = new TrunkSys(0x1234, &radio, "E");
        trunkSys = sys;
        showMainMenu(1);
    }

    void TearDown() override {
        dropSystem();
        scanner = nullptr;
        clearKeys();
        options.resetOptions();
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(dir_);
    }

    void dropSystem() {
        if (!sys) return;
        sys->saveOnClose = 0;
        delete sys;
        sys = nullptr;
        trunkSys = nullptr;
    }

    // One key through the queue, as the main loop hands it over.
    void press(int code) {
        pushKey(code);
        handleKey();
    }
    // An extended key: 0, then its scan code.
    void pressExtended(int scanCode) {
        pushKey(0);
        pushKey(scanCode);
        handleKey();
    }
    void type(const char* text) {
        for (const char* p = text; *p; ++p) press(static_cast<unsigned char>(*p));
    }

    void monitor(int i) {
        for (int k = 0; k < sys->channelCount; ++k) sys->channels[k].monitored = k == i;
    }

    std::string row(int r) { return screen().rowText(r); }
    std::string row79(int r) { return screen().rowText(r).substr(0, 79); }
    static std::string pad79(const std::string& s) { return s + std::string(79 - s.size(), ' '); }

    // Channel i (0-based) at LCN i + 1 carrying a call to `to` from `from`.
    ChannelRecord& callOn(int i, Designation* to, Designation* from = nullptr) {
        ChannelRecord& r = sys->channels[i];
        if (r.lcn == 0) {
            char freq[16];
            std::snprintf(freq, sizeof freq, "851.%04d", 100 * (i + 1));
            r.initChannel(i, static_cast<std::uint16_t>(i + 1), -1, freq, '8');
            radio.buildTuneCommand(r);
            if (sys->channelCount < i + 1) sys->channelCount = i + 1;
        }
        r.state = 3;
        r.destination = to;
        r.caller = from;
        return r;
    }

    std::filesystem::path oldDir_;
    std::string dir_;
    LevelScanner radio;
    TrunkSys* sys = nullptr;
};

// The set-up every main-loop test shares: a scratch folder to run in, the
// program state at its start, the loop's stand-ins, a 43-row screen and a
// replay clock that starts at 1000 s; afterwards the system and decoder the
// loop made are gone and the folder with them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/main_loop.h"
#include "app/main_loop_parts.h"
#include "decode/dispatcher.h"
#include "decode/frame_decoder.h"
#include "hw/edge_capture.h"
#include "loop_fakes.h"
#include "platform/console_setup.h"
#include "startup/linux_settings.h"
#include "startup/settings.h"
#include "support/program_state.h"
#include "support/test_support.h"
#include "trunk/channel_record.h"
#include "trunk/fact_applier.h"
#include "trunk/trunk_sys.h"

class LoopFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = makeTempDir();
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        resetScreen();
        clearLoopFakes();
        resetProgramState();
        passCount = 0;
        lastStatusRefresh = 0;
        dataLost = 0;
        frameSyncShown = 0;
        cursorSaved = false;
        ringRead = 0;
        ringWrite = 0;
        scanner = &silentScanner;
        screenRows = 43;
        bitRate = 9600;
        settings.replayStart = "1000";
        settings.headless = false;
        settings.replayRealtime = false;
        settings.keysFileName.clear();
        settings.msgLogFileName.clear();
        settings.recordFileName.clear();
    }
    void TearDown() override {
        closeLoopFiles();
        settings.replayStart.clear();
        if (trunkSys) trunkSys->saveOnClose = 0;
        delete trunkSys;
        trunkSys = nullptr;
        delete frequencyPlan;
        frequencyPlan = nullptr;
        delete frameDecoder;
        frameDecoder = nullptr;
        factSink = &trunkApplier;
        scanner = nullptr;
        if (chdir("/") != 0) ADD_FAILURE() << "cannot leave " << dir_;
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string dir_;
};

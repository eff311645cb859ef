// A real TrunkSys in a fresh folder, with a scanner that records what it is asked
// to build, for the channel table, ranking and voice call tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>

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
#include "trunk/recording_scanner.h"
#include "trunk/trunk_sys.h"
#include "ui/scrlog.h"

class TrackingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetScreen(43);
        oldDir_ = std::filesystem::current_path();
        dir_ = makeTempDir();
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        resetProgramState();
        now = 900000000;
        messageClock = 5000;
        sys = new TrunkSys(0x1234, &radio, "E");
        trunkSys = sys;
    }

    void TearDown() override {
        sys->saveOnClose = 0;
        delete sys;
        trunkSys = nullptr;
        speakerOff();
        options.resetOptions();
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(dir_);
    }

    // Puts these channels into the table as the system file would: in order, drawn,
    // with their commands built and the log window fitted.
    void useChannels(std::initializer_list<std::pair<std::uint16_t, const char*>> list) {
        int i = 0;
        for (const auto& [lcn, freq] : list) {
            ChannelRecord& r = sys->channels[i];
            r.initChannel(i, lcn, -1, freq, '8');
            radio.buildTuneCommand(r);
            r.drawChannel();
            ++i;
        }
        sys->channelCount = i;
        sys->detailLog->autosize(i);
    }

    // Channels 1..n at made-up frequencies.
    void useChannelRange(int n) {
        for (int i = 0; i < n; ++i) {
            char freq[16];
            std::snprintf(freq, sizeof freq, "851.%04d", 100 * (i + 1));
            ChannelRecord& r = sys->channels[i];
            r.initChannel(i, static_cast<std::uint16_t>(i + 1), -1, freq, '8');
            radio.buildTuneCommand(r);
        }
        sys->channelCount = n;
        sys->detailLog->autosize(n);
    }

    ChannelRecord* channel(std::uint16_t lcn) {
        for (int i = 0; i < sys->channelCount; ++i)
            if (sys->channels[i].lcn == lcn) return &sys->channels[i];
        return nullptr;
    }

    Designation* group(GroupId id, const char* title = "?", int prio = 0, int color = 7) {
        Designation* d = sys->lookupGroup(id);
        std::snprintf(d->title, sizeof d->title, "%s", title);
        d->prio = static_cast<std::uint8_t>(prio);
        d->color = static_cast<std::uint8_t>(color);
        return d;
    }

    Designation* radioId(RadioId id, const char* title = "?", int prio = 0, int color = 7) {
        Designation* d = sys->lookupRadio(id);
        std::snprintf(d->title, sizeof d->title, "%s", title);
        d->prio = static_cast<std::uint8_t>(prio);
        d->color = static_cast<std::uint8_t>(color);
        return d;
    }

    // One real service pass: ages and redraws the lines and tells the scanner where to go.
    void upkeep() { sys->periodicService(); }

    std::string row(int r) { return screen().rowText(r); }

    // One random event of the traffic on LCNs 1..5 that the table must survive:
    // calls, updates, service passes, the control channel moving, time passing.
    void randomEvent(std::mt19937& rng) {
        const auto lcn = static_cast<std::uint16_t>(1 + rng() % 5);
        const auto a = static_cast<std::uint16_t>(1 + rng() % 5);
        const auto b = static_cast<std::uint16_t>(1 + rng() % 5);
        const auto g = static_cast<std::uint16_t>(16 * (1 + rng() % 4));
        ++messageClock;
        switch (rng() % 7) {
            case 0:
                sys->groupCall(lcn, g, a, 0);
                break;
            case 1:
                sys->groupCallUpdate(lcn, g, 0);
                break;
            case 2:
                sys->individualCall(lcn, a, b, 0, 0, 0);
                break;
            case 3:
                sys->individualCallUpdate(lcn, a, 0, 0, 0);
                break;
            case 4:
                upkeep();
                break;
            case 5:
                sys->noteControlChannel(lcn);
                break;
            default:
                messageClock += 20;
                break;
        }
    }

    RecordingScanner radio;
    TrunkSys* sys = nullptr;

  private:
    std::filesystem::path oldDir_;
    std::string dir_;
};

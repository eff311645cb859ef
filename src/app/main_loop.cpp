#include "app/main_loop.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "app/key_script.h"
#include "app/main_loop_parts.h"
#include "app/outputs.h"
#include "app/source_select.h"
#include "app/status_events.h"
#include "decode/audio_decoder.h"
#include "decode/dispatcher.h"
#include "decode/flavour.h"
#include "decode/frame_decoder.h"
#include "hw/edge_capture.h"
#include "input/audio_status.h"
#include "input/edge_file_source.h"
#include "input/edge_recorder.h"
#include "iq/iq_status.h"
#include "output/event_bus.h"
#include "output/message_log.h"
#include "platform/console.h"
#include "platform/console_setup.h"
#include "platform/platform_messages.h"
#include "scanner/scanner.h"
#include "startup/fatal_stop.h"
#include "startup/linux_settings.h"
#include "startup/settings.h"
#include "startup/signals.h"
#include "trunk/channel_record.h"
#include "trunk/fact_applier.h"
#include "trunk/trunk_sys.h"
#include "ui/decoder_status.h"
#include "ui/keys.h"
#include "ui/screen_layout.h"
#include "ui/warning_line.h"

std::uint32_t passCount = 0;
Seconds lastStatusRefresh = 0;
std::uint32_t dataLost = 0;
bool cursorSaved = false;
std::uint16_t savedRow = 0;
std::uint16_t savedColumn = 0;

namespace {

using WallClock = std::chrono::steady_clock;

struct LoopState {
    std::unique_ptr<EdgeSource> source;
    bool replay = false;  // a file source: the clock follows its recorded time
    std::uint64_t ticks = 0;
    std::unique_ptr<ReplayPacer> pacer;
    std::unique_ptr<EdgeRecorder> recorder;
    WallClock::time_point wallStart;
    WallClock::time_point lastPresent;
    KeyScript keys;
    bool haveKeys = false;
    bool endShown = false;
    Seconds clockSeen = 0;  // the program's clock, and when it last moved
    WallClock::time_point clockMovedAt;
};

LoopState loop;

void handOn(ControlMessage& m, void*) {
    EventBus& bus = eventBus();
    if (bus.wanted()) bus.publish(event::Message{m.value, m.bad != 0});
    dispatchMessage(m);
}

double wallSeconds() {
    return std::chrono::duration<double>(WallClock::now() - loop.wallStart).count();
}

bool ringEmpty() {
    return ringRead == ringWrite.load(std::memory_order_acquire);
}

// File sources are read here, a pass at a time, into an empty ring, so a replay
// sees the same passes as a live run and nothing is lost.
bool pumpReplay() {
    if (!loop.replay || !ringEmpty() || loop.source->atEnd()) return false;
    if (loop.pacer->delay().count() > 0) return false;
    std::uint64_t got = loop.source->pump(kReplayPassTicks);
    loop.ticks += got;
    clockAdvanceTicks(got);
    loop.pacer->consumed(got);
    return got > 0 || !ringEmpty();
}

bool drainRing() {
    int budget = kPassBudget;
    bool took = false;
    while (ringRead != ringWrite.load(std::memory_order_acquire)) {
        if (budget == 0) {
            ++dataLost;
            break;
        }
        EdgeSample s = edgeRing[ringRead];
        if (loop.recorder) loop.recorder->record(s);
        frameDecoder->processSample(s);
        ringRead = ringRead == kRingSize - 1 ? 0 : ringRead + 1;
        --budget;
        took = true;
    }
    return took;
}

void statusRefresh() {
    if (trunkSys) {
        for (auto& c : trunkSys->channelSightings) c = 0;
        sweepPatches(trunkSys);
    }
    if (trunkSys) {
        setTextColor(7);
        setTextPosition(2, 19);
        consolePrint("%s", trunkSys->mapText);
    }
    showDecoderStatus(scanTypeEnv);
    showIqTuning();
    publishQualityIfDue(now);
    // Problems of the serial lines and the receiver reach the response line here.
    showNewPlatformWarning();
    lastStatusRefresh = now;
}

// The status refresh follows the program's clock, which in a replay stands
// still while its source gives nothing (a silent pipe, or after the end):
// warnings then still reach the response line every 5 seconds of real time.
void warningsWhileClockStands() {
    const auto t = WallClock::now();
    if (now != loop.clockSeen) {
        loop.clockSeen = now;
        loop.clockMovedAt = t;
        return;
    }
    if (t - loop.clockMovedAt < std::chrono::seconds(5)) return;
    if (!loop.endShown) showAudioStandstill();
    showNewPlatformWarning();
    loop.clockMovedAt = t;
}

void frameIndicatorUpdate() {
    const MessageDecoder* decoder = currentDecoder();
    if (!frameIndicator || passCount % 8 != 0 || !decoder) return;
    if (decoder->frameSync == frameSyncShown) return;
    frameSyncShown = !frameSyncShown;
    setTextPosition(1, 52);
    setTextColor(7);
    outText(frameSyncShown ? "@" : "_");
}

void presentIfDue() {
    auto t = WallClock::now();
    if (t - loop.lastPresent < std::chrono::milliseconds(kPresentIntervalMs)) return;
    refreshDisplay();
    loop.lastPresent = t;
}

}  // namespace

void closeLoopFiles() {
    closeOutputs();
    loop.recorder.reset();
}

EdgeSource* loopSource() {
    return loop.source.get();
}
std::uint64_t replayTicks() {
    return loop.ticks;
}

double runSeconds() {
    return loop.replay ? loop.ticks / kTimerHz : wallSeconds();
}

static std::string screenSizeAdvice() {
    int rows = screenRows, columns = Screen::kColumns;
    renderer().terminalSize(rows, columns);
    return "The terminal has " + std::to_string(rows) + " rows of " + std::to_string(columns) +
           " columns; callhound needs 43 rows of 80. Make the window larger (tmux: resize-window "
           "-x 80 -y 43; a console: stty rows 43 cols 80 with a smaller font), or run with "
           "TRACKSCREEN=NONE.";
}

void mainLoopSetup(std::unique_ptr<EdgeSource> source) {
    if (!frameDecoder) frameDecoder = new FrameDecoder(bitRate);
    frameDecoder->setSink(handOn, nullptr);
    // Audio the audio decoder takes never reaches the ring.
    if (audioDecoder) audioDecoder->setSink(handOn, nullptr);
    setCurrentDecoder(audioDecoder);
    if (!scanner) fatalStop("Could not create scanner object");
    if (screenRows < kNeededRows) fatalStop("need 43 row mode", screenSizeAdvice());
    int rows = 0, columns = 0;
    if (renderer().terminalSize(rows, columns) && columns < Screen::kColumns)
        fatalStop("need 80 column mode", screenSizeAdvice());
    showMainMenu(1);
    // The facts go to the live model unless a test or a tool gave them another sink.
    if (!factSink) factSink = &trunkApplier;
    systemKeyed = flavourDetector.keyed();
    trunkSys =
        new (std::nothrow) TrunkSys(kPlaceholderSystemId, scanner, bitRate == 4800 ? "E48" : "E");
    frequencyPlan = new FrequencyPlan;
    ringWrite.store(0);

    loop = LoopState{};
    resetStatusEvents();
    {
        const std::string& spec = settings.audioSpec;
        resetAudioStatus(spec == "-" || spec.rfind("udp:", 0) == 0 || spec.rfind("alsa:", 0) == 0);
    }
    loop.source = std::move(source);
    loop.replay = loop.source && !loop.source->isLive();
    clockInit(loop.replay, settings.replayStart);
    loop.pacer = std::make_unique<ReplayPacer>(settings.replayRealtime);
    loop.wallStart = WallClock::now();
    loop.lastPresent = loop.wallStart;
    loop.clockMovedAt = loop.wallStart;

    {
        OutputRun run;
        run.replay = loop.replay;
        // A live voice source cannot keep up with a file read as fast as it goes.
        auto isFile = [](const std::string& spec) {
            return !spec.empty() && spec != "-" && spec.find(':') == std::string::npos;
        };
        run.fileReplay = loop.replay && !settings.replayRealtime &&
                         (!settings.edgeFileName.empty() || isFile(settings.audioSpec) ||
                          isFile(settings.iqSource));
        run.stdinTaken = settings.audioSpec == "-" || settings.iqSource == "-";
        const std::string problem = openOutputs(OutputStage::withSource, settings, run);
        if (!problem.empty()) fatalStop(problem.c_str());
    }
    if (!settings.recordFileName.empty()) {
        loop.recorder = std::make_unique<EdgeRecorder>(settings.recordFileName);
        if (!loop.recorder->ok()) fatalStop(loop.recorder->error().c_str());
    }
    if (!settings.keysFileName.empty()) {
        if (!loop.keys.load(settings.keysFileName)) {
            std::string text = "TRACKKEYS: " + loop.keys.error();
            fatalStop(text.c_str());
        }
        loop.haveKeys = true;
    }
    if (loop.source && loop.source->isLive() && !loop.source->start()) {
        std::string text = loop.source->error();
        fatalStop(text.empty() ? "Cannot start the edge source" : text.c_str());
    }
}

bool mainLoopPass() {
    quitIfSignalled();  // SIGTERM, SIGHUP, SIGINT: saved and ended as the Q answer does
    now = clockRead();
    if (loop.haveKeys) loop.keys.play(runSeconds());
    bool busy = pumpReplay();
    if (loop.source && loop.source->isLive()) busy |= loop.source->deliver();
    busy |= drainRing();
    if (loop.recorder) loop.recorder->checkWrites();
    pollScanner();
    outputsPass();

    // The first pass refreshes at once, then every 5 seconds of the program's clock.
    // The difference is unsigned, so a clock set back refreshes at once instead
    // of freezing the status line until it catches up.
    if (passCount == 0 || static_cast<std::uint64_t>(now - lastStatusRefresh) >= 5) statusRefresh();
    warningsWhileClockStands();
    publishNewWarnings();
    ++passCount;

    frameIndicatorUpdate();
    if (cursorSaved) {
        // Only a real move counts as a change of the screen, so an idle pass shows nothing new.
        TextPosition p = getTextPosition();
        if (p.row != savedRow || p.column != savedColumn) setTextPosition(savedRow, savedColumn);
    }
    if (keyHit()) {
        handleKey();
        TextPosition p = getTextPosition();
        savedRow = static_cast<std::uint16_t>(p.row);
        savedColumn = static_cast<std::uint16_t>(p.column);
        cursorSaved = true;
        busy = true;
    }
    presentIfDue();
    return busy;
}

void idleWait() {
    pollfd fds[2];
    int n = 0;
    // An ended source is not waited on: its descriptor may stay readable (at end
    // of file), which would make this a busy loop.
    if (loop.source && !loop.source->atEnd() && loop.source->waitFd() >= 0)
        fds[n++] = {loop.source->waitFd(), POLLIN, 0};
    if (renderer().inputFd() >= 0) fds[n++] = {renderer().inputFd(), POLLIN, 0};
    // Once the recording has ended only keys can change anything, and they wake
    // the poll at once.
    poll(fds, n, loop.endShown ? kEndedWaitMs : kIdleWaitMs);
}

static std::string recordingName() {
    return !settings.edgeFileName.empty() ? settings.edgeFileName : settings.audioSpec;
}

bool sourceFinished() {
    return loop.source && loop.source->atEnd() && ringEmpty() && !keyHit();
}

void sourceEnded() {
    std::string error = loop.source ? loop.source->error() : std::string();
    // Without a terminal no key can come: the run ends as the Q answer does.
    if (settings.headless || runsWithoutTerminal()) {
        if (!error.empty()) fatalStop(error.c_str());
        refreshDisplay();
        std::exit(0);
    }
    if (!loop.endShown) {
        // Said on the response line, the keys go on; Q saves and quits.
        if (error.empty() && loop.source) error = loop.source->endNotice();
        if (error.empty()) error = "end of recording: " + recordingName() + "; Q saves and quits";
        platformWarning(error);
        showNewPlatformWarning();
    }
    loop.endShown = true;
}

void mainLoop() {
    mainLoopSetup(openEdgeSource());
    for (;;) {
        bool busy = mainLoopPass();
        if (sourceFinished()) sourceEnded();
        if (!busy) idleWait();
    }
}

// A scanner whose serial line stops taking bytes: every call still returns, the
// bytes are counted as dropped, and the line is reported once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hw/com_port.h"
#include "platform/pc_devices.h"
#include "platform/platform_messages.h"
#include "platform/simulated_line.h"
#include "scanner/scanner.h"
#include "support/test_support.h"

namespace {

TEST(StalledScannerLine, SwitchingChannelsGoesOnAndCountsTheDroppedBytes) {
    resetScreen();
    resetPcDevices();
    clearPlatformWarnings();
    auto line = std::make_shared<SimulatedLine>("stalled");
    attachSerialLine(1, line);
    line->setAcceptsBytes(false);  // a radio that was switched off, say
    {
        ComPort port(1);
        std::unique_ptr<Scanner> s(findScannerModel("PCR1000")->create(&port, 38400));
        const std::uint32_t startup = port.droppedBytes;
        EXPECT_EQ(startup, 51u);  // the whole start-up sequence
        ChannelRecord a, b;
        a.initChannel(0, 1, -1, "851.0125", 'A');
        b.initChannel(1, 2, -1, "852.5000", 'A');
        s->buildTuneCommand(a);
        s->buildTuneCommand(b);
        for (int i = 0; i < 100; ++i) s->selectChannel(i % 2 ? &b : &a);
        EXPECT_EQ(port.droppedBytes, startup + 100 * 19);
        EXPECT_EQ(screenText(7, 12, 1), "*");  // the monitor went on
        EXPECT_TRUE(port.lineGivenUp);
        ASSERT_EQ(platformWarnings().size(), 1u);
        EXPECT_EQ(serialLineProblem(1), platformWarnings()[0]);

        // The radio comes back: the next command reaches it whole.
        line->setAcceptsBytes(true);
        s->selectChannel(&a);
        std::vector<std::uint8_t> got = line->written();
        EXPECT_EQ(std::string(got.begin(), got.end()), "K00851012500050200\n");
    }
    resetPcDevices();
    clearPlatformWarnings();
}

}  // namespace

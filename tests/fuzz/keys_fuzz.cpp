// The key handler fed random keys in every mode, on a system with channels,
// calls, a patch and radios already heard. The two answers of the quit prompt
// that end the program are left out; everything else is taken as typed.
#include <vector>

#include "fuzz_support.h"
#include "model_support.h"
#include "platform/console.h"
#include "synth/messages.h"
#include "trunk/trunk_sys.h"
#include "ui/keys.h"

namespace {

std::vector<std::uint32_t> traffic() {
    std::vector<std::uint32_t> m;
    for (int i = 0; i < 3; ++i) m.push_back(synth::siteMessage(0x2A, 1));
    for (unsigned lcn = 2; lcn < 6; ++lcn) {
        auto g = synth::groupCallMessages(lcn, 0x100 + lcn, 0x20 + lcn, false, lcn == 4);
        m.insert(m.end(), g.begin(), g.end());
    }
    auto c = synth::individualCallMessages(7, 0x1234, 0x0777);
    m.insert(m.end(), c.begin(), c.end());
    m.push_back(synth::patchMessage(0x300, 0x102));
    m.push_back(synth::patchMessage(0x300, 0x103));
    m.push_back(synth::affiliationMessage(0x0555, 0x104));
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzSetUp(argc, argv);
    modelSetUp();
    return 0;
}

// Each byte a key; 0 and 14 start an extended key, whose scan code is the next byte.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    modelReset();
    static const std::vector<std::uint32_t> kTraffic = traffic();
    for (int round = 0; round < 2; ++round)
        for (std::uint32_t m : kTraffic) dispatchValue(m);
    for (std::size_t i = 0; i < size; ++i) {
        int k = data[i];
        if (uiMode == QuitConfirm && (k == 'x' || k == 'X' || k == 'q' || k == 'Q')) continue;
        pushKey(k);
        if ((k == 0 || k == 14) && i + 1 < size) pushKey(data[++i]);
        while (keyHit()) {
            std::string stop;
            FUZZ_CHECK(fatalGuarded([](void*) { handleKey(); }, nullptr, &stop));
        }
        if (i % 16 == 15) {
            advanceClock(1);
            serviceAndCheck();
        }
    }
    serviceAndCheck();
    return 0;
}

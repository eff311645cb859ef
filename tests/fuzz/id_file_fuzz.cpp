// The ID file reader and writer: any file loads into a list or ends in the bad-line
// or duplicate stop; a list that loaded is written and read back unchanged.
#include <cstring>
#include <string>

#include "db/desig_lists.h"
#include "db/id_file.h"
#include "db/option_line.h"
#include "fuzz_support.h"
#include "platform/clock.h"

namespace {

constexpr const char* kFile = "0001Ids.txt";

struct Entry {
    std::uint16_t id;
    std::uint8_t color, prio;
    char title[26];
    Seconds lastNoted;
    std::uint32_t hits;
};

template <typename List>
void check(List& list) {
    list.forEach(
        [](auto* d, void*) {
            FUZZ_CHECK(d->prio <= 99);
            FUZZ_CHECK(d->color <= 63);
            FUZZ_CHECK(std::memchr(d->title, '\0', sizeof d->title) != nullptr);
            FUZZ_CHECK(std::strpbrk(d->title, "\r\n\"") == nullptr);
        },
        nullptr);
}

template <typename List>
std::string snapshot(List& list) {
    std::string s;
    list.forEach(
        [](auto* d, void* out) {
            Entry e{};
            e.id = d->id;
            e.color = d->color;
            e.prio = d->prio;
            std::strncpy(e.title, d->title, sizeof e.title - 1);
            e.lastNoted = d->lastNoted;
            e.hits = d->hits;
            static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(&e), sizeof e);
        },
        &s);
    return s;
}

// The patch list's constructor reads the file after its own members are made, so
// a stop inside it would leave them behind (the process ends then anyway). Here
// the same reader fills a list that is already whole.
struct LoadedPatchList : PatchList {
    explicit LoadedPatchList(const char* name) : PatchList(nullptr) {
        loadIdFile(*this, name, "Patch", "bad %s designation entry\n%s", 'P');
    }
};

template <typename List>
void roundTrip(void*) {
    std::string first;
    {
        List list(kFile);
        check(list);
        first = snapshot(list);
        list.save(kFile);
    }
    List again(kFile);
    FUZZ_CHECK(snapshot(again) == first);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzSetUp(argc, argv);
    return 0;
}

// First byte: the list kind and the display format; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    std::remove(kFile);
    std::remove("0001Ids.bak");
    writeInput(kFile, data + 1, size - 1);
    options.resetOptions();
    if (selector & 4) options.stepOption('f');  // another Fmt: decimal ID texts
    now = 1000000000;
    std::string text;
    switch (selector % 3) {
        case 0:
            fatalGuarded(roundTrip<DesigList>, nullptr, &text);
            break;
        case 1:
            fatalGuarded(roundTrip<GroupList>, nullptr, &text);
            break;
        default:
            fatalGuarded(roundTrip<LoadedPatchList>, nullptr, &text);
            break;
    }
    if (!text.empty())
        FUZZ_CHECK(text.find("designation entry") != std::string::npos ||
                   text.find("is duplicated") != std::string::npos);
    return 0;
}

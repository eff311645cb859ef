// edacs-decode: runs the frame decoder over an edge file and prints every
// message it hands on: seven hexadecimal digits, a space, G or B.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "decode/frame_decoder.h"
#include "output/message_log.h"
#include "startup/settings.h"

namespace {

// Filled through the sink's context pointer while samples are processed, then read by main for the
// closing summary.
struct Counts {
    std::uint32_t good = 0;
    std::uint32_t bad = 0;
};

// Registered with setSink together with a pointer to Counts. The void pointer is cast back to that
// same type here, so both must change together.
void printMessage(ControlMessage& m, void* context) {
    auto* counts = static_cast<Counts*>(context);
    // The conditional selects one of the two fields itself, not a copy of its value, so the
    // increment lands in the struct.
    ++(m.bad ? counts->bad : counts->good);
    // The lines of the monitor's message log, so the two can be compared.
    std::printf("%s\n", messageLogLine(m).c_str());
}

void usage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: edacs-decode [--4800] [--invert] FILE   ('-' reads standard input)\n"
                 "Decodes an edge file (little-endian 16-bit samples) and prints one line per\n"
                 "control message in the order the monitor takes them: the 28-bit value as\n"
                 "seven hexadecimal digits, a space, G (good) or B (bad). The counts of\n"
                 "frames, messages and polarity flips go to standard error at the end.\n"
                 "  --4800     4800 bit/s (default 9600)\n"
                 "  --invert   start with the slicer polarity inverted\n");
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "--4800")) {
            // Must be set before the decoder is built further down, because its constructor takes
            // bitRate.
            bitRate = 4800;
        } else if (!std::strcmp(arg, "--invert")) {
            slicerInvert = 1;
        } else if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            usage(stdout);
            return 0;
        } else if ((arg[0] != '-' || arg[1] == '\0') && !path) {
            // A lone '-' counts as a path, since its second character is the terminator. A second
            // path fails the !path test and ends in the usage text with status 2.
            path = arg;
        } else {
            usage(stderr);
            return 2;
        }
    }
    if (!path) {
        usage(stderr);
        return 2;
    }
    std::FILE* in = std::strcmp(path, "-") ? std::fopen(path, "rb") : stdin;
    if (!in) {
        std::fprintf(stderr, "edacs-decode: %s: %s\n", path, std::strerror(errno));
        return 1;
    }

    FrameDecoder decoder(bitRate);
    Counts counts;
    decoder.setSink(printMessage, &counts);
    unsigned char buf[8192];
    std::size_t got = 0, carry = 0;
    // A read may end in the middle of a two-byte sample. With have = 5, the loop decodes bytes 0
    // to 3, leaves i = 4 and carry = 1, moves byte 4 to buf[0], and the next read continues at
    // buf[1].
    while ((got = std::fread(buf + carry, 1, sizeof buf - carry, in)) > 0) {
        const std::size_t have = carry + got;
        std::size_t i = 0;
        for (; i + 1 < have; i += 2)
            decoder.processSample(static_cast<EdgeSample>(buf[i] | (buf[i + 1] << 8)));
        carry = have - i;
        if (carry) buf[0] = buf[i];
    }
    // fread returns 0 both at the end and on an error, so ferror tells them apart. It has to be
    // asked before the stream is closed.
    const bool readError = std::ferror(in);
    if (in != stdin) std::fclose(in);
    // Pushes out the buffered message lines before the summary goes to standard error, which keeps
    // their order when both streams reach the same terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "frames %u, good %u, bad %u, polarity flips %u\n", decoder.framesDecoded(),
                 counts.good, counts.bad, decoder.polarityFlips());
    if (readError) {
        std::fprintf(stderr, "edacs-decode: error reading %s\n", path);
        return 1;
    }
    if (carry) std::fprintf(stderr, "edacs-decode: odd byte at the end ignored\n");
    return 0;
}

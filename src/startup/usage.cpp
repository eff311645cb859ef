#include <cstdio>
#include <cstdlib>

#include "startup/fatal_stop.h"
#include "startup/linux_settings.h"
#include "startup/settings.h"
#include "startup/settings_rules.h"

namespace {

void morePrompt() {
    std::fputs("--more-- hit return when ready...", stdout);
    std::fflush(stdout);
    waitForReturn();
}

void print(const char* const* lines) {
    for (const char* const* l = lines; *l; ++l) std::fputs(*l, stdout);
}

const char* const kModels[] = {
    "Set TRACKSCAN to:\n",
    "\tPCR1000\t\t38400 bps\n",
    "\tR10\t\t9600 bps\n",
    "\tR7000\t\t9600 bps\n",
    "\tR7100\t\t9600 bps\n",
    "\tR8500\t\t9600 bps\n",
    "\tAR8200\t\t19200 bps\n",
    "\tAR8000\t\t9600 bps\tCR mode\n",
    "\tAR5000\t\t9600 bps\n",
    "\tAR2700\t\t4800 bps\n",
    "\tAR3000\t\t4800 bps\n",
    "\tAR3000A\t\t9600 bps\n",
    "\tKENWOOD\t\t4800 bps\n",
    "\tKENWOOD9600\t9600 bps\n",
    "\tFRG9600\t\t4800 bps\n",
    "\tBC895\t\t9600 bps\n",
    "\tBC245\t\t9600 bps\n",
    "\tOPTOCOM\t\t9600 bps\tOPTOCOM\n",
    "\tOPTO\t\t9600 bps\tOS456/OS535\n",
    "\tNONE\n",
    "\n",
    nullptr,
};

const char* const kComPorts[] = {
    "\tCOM1\t(port 3f8, IRQ 4)\n",
    "\tCOM2\t(port 2f8, IRQ 3)\n",
    "\tCOM3\t(port 3e8, IRQ 4)\n",
    "\tCOM4\t(port 2e8, IRQ 3)\n",
    nullptr,
};

const char* const kSlicer[] = {
    "\n",
    "Set TRACKSLICERMODE to:\n",
    "\tNORMAL\tInverting not required\n",
    "\tINVERT\tInverting required\n",
    "\n",
    "Set TRACKSLICERPIN to:\n",
    "\tCTS, DSR, or DCD\n",
    "\n",
    nullptr,
};

const char* const kNotes[] = {
    "Set TRACKSCANPARK to an unused frequency such as 854.0000\n\n",
    "Set TRACKSCANBAUD only if you need/want to override the default baud rate.\n",
    "Some scanners support only one baud rate, while others (such as the R7000)\n",
    "can be set via switches.  Other scanners, such as the PCR-1000 can be run\n",
    "at different baud rates via serial commands\n",
    "\n",
    "Depending on the scanner and slicer combination, you may or may not be\n",
    "able to use the same COM port for both.  The largest determining factor\n",
    "will be DTR requirements.  The some slicers require DTR low, while scanners\n",
    "like the PCR1000 require DTR high.\n",
    "\nset NOEMERGENCY=1 to suppress special processing of emergency calls (trunking)\n",
    "\nset TRACKDIGITAL=1 to allow the audio scanner to jump to digital calls\n",
    nullptr,
};

// The settings of the Linux build, from their table, on a page of their own after
// the three pages of the fixed text.
void printLinuxPage() {
    std::fputs("On Linux also:\n", stdout);
    std::fputs("\tTRACKSCAN=HAMLIB\tany rig Hamlib knows (TRACKHAMLIBMODEL, TRACKHAMLIBDEV)\n",
               stdout);
    int count = 0;
    const SettingRow* rows = settingRows(count);
    for (int i = 0; i < count; ++i)
        if (rows[i].usage) std::fputs(rows[i].usage, stdout);
    std::fputs("\tcallhound --help prints a short summary, --version the version\n", stdout);
    std::fputs(
        "\tcallhound import talkgroups|units|channels FILE SYSTEM [--dry-run] [--overwrite]\n"
        "\t\tnames and channels from Radio Reference, trunk-recorder, dsd-fme lists\n"
        "\tcallhound export talkgroups|units SYSTEM [FILE]\tin trunk-recorder's forms\n"
        "\t\tSYSTEM: 002a, 7eeb- (an EA network's names), 7eeb-243 (a site)\n",
        stdout);
}

}  // namespace

void printUsage(const char* argv0) {
    std::printf("\n%s has no arguments.  Parameters are passed via environment\n", argv0);
    std::fputs("\tvariables. (Best to put them in file named by TRACKENV variable)\n", stdout);
    print(kModels);
    morePrompt();

    std::fputs("Set TRACKSCANPORT to:\n", stdout);
    print(kComPorts);
    std::fputs("\n", stdout);
    std::fputs("Set TRACKSCANBAUD to:\n", stdout);
    std::fputs("\t  300  1200  2400    4800    9600\n", stdout);
    std::fputs("\t19200 38400 57600  115200\n", stdout);
    std::fputs("\n", stdout);
    std::fputs("Set TRACKSLICERPORT to:\n", stdout);
    print(kComPorts);
    print(kSlicer);
    morePrompt();

    print(kNotes);
    morePrompt();

    printLinuxPage();
    std::fflush(stdout);
    std::exit(1);
}

void printHelp(const char* argv0) {
    std::printf("Usage: %s (no arguments; settings come from the environment)\n", argv0);
    std::fputs(
        "Callhound follows an EDACS control channel and steers a second receiver.\n"
        "\n"
        "Main settings (environment variables, or NAME=value lines in the file TRACKENV names):\n"
        "  TRACKAUDIO=-          raw 16-bit audio on standard input, e.g.\n"
        "                        rtl_fm -M fm -f 851.0125M -s 48000 | TRACKAUDIO=- callhound\n"
        "  TRACKAUDIO=udp:7355   raw audio streamed by an SDR program (also alsa:DEVICE, a sound "
        "file)\n"
        "  TRACKAUDIORATE=48000  sample rate of raw audio\n"
        "  TRACKEDGES=FILE       a recording of slicer edges to replay\n"
        "  TRACKSCAN=MODEL       the scanner to steer (AR8000, PCR1000, HAMLIB, NONE, ...)\n"
        "  TRACKSCANPORT=COM1    its serial port (COM1..COM4 or a device such as /dev/ttyUSB0)\n"
        "  TRACKSLICERPORT=COM1  the port of a hardware data slicer\n"
        "  TRACKSCREEN=NONE      run without a terminal\n"
        "\n"
        "Lists (see the README, \"Start from a Radio Reference list\"):\n"
        "  callhound import talkgroups|units|channels FILE SYSTEM [--dry-run] [--overwrite]\n"
        "  callhound export talkgroups|units SYSTEM [FILE]\n"
        "                        SYSTEM: 002a, 7eeb- (an EA network's names), 7eeb-243 (a site)\n"
        "\n"
        "The full list: run with any other argument for the usage pages, man callhound,\n"
        "or the README. callhound48 is the same program for 4800 bit/s systems.\n",
        stdout);
    std::fflush(stdout);
    std::exit(0);
}

void printVersion() {
    std::fputs("callhound " CALLHOUND_VERSION "\n", stdout);
    std::fflush(stdout);
    std::exit(0);
}

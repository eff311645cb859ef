// The channel lines of the screen, drawn from their records: frequency, rank,
// destination, call type and caller, each in the colour the model ranked it, and
// the hold status of row 3.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "db/designation.h"
#include "db/id_text.h"
#include "platform/console.h"
#include "trunk/channel_display.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"
#include "ui/screen_layout.h"
#include "ui/screen_view.h"

namespace {

constexpr int kHangColour = 2;
constexpr int kMarkerOffset = 11;  // the scanner's "*" cell, right of the frequency

// Colour bytes carry the tone request in bit 5; the console takes the rest.
int textColour(std::uint8_t colourByte) {
    return colourByte & 31;
}

// `text` cut or padded with blanks to `width` columns, as "%-W.Ws" gives it:
// every line is drawn from several of these, so they are not formatted.
const char* fitted(char* out, const char* text, int width) {
    int i = 0;
    for (; i < width && text[i] != '\0'; ++i) out[i] = text[i];
    for (; i < width; ++i) out[i] = ' ';
    out[width] = '\0';
    return out;
}

void putMarker(int row, int column, const char* mark) {
    writeAt(row, column + kMarkerOffset, kMarkerColour, mark);
}

}  // namespace

void ScreenView::channelLine(const ChannelRecord& r) {
    const int c = r.screenColumn;
    const int row = r.screenRow;
    char buf[96];

    if (r.inCall()) {
        const bool hang = r.state == stateHang;
        const int freqColour = hang ? kHangColour : 14;
        writeAt(row, c, r.voiceSeen ? 7 : 2, fitted(buf, r.freqText, 3));
        writeAt(row, c + 3, freqColour, fitted(buf, r.freqText + 3, 8));

        const int rank = r.priority > 99 ? 99 : r.priority;
        const char digits[3] = {static_cast<char>('0' + rank / 10),
                                static_cast<char>('0' + rank % 10), '\0'};
        writeAt(row, c + 12, freqColour, digits);

        // The id text decides the title width, so this part is always 32 columns.
        const Designation* destination = r.destination;
        const char* title = destination != nullptr ? destination->title : "";
        char idText[16];
        int idLength = 0;
        if (destination != nullptr) {
            const char* text = destination->idText();
            while (idLength < 15 && text[idLength] != '\0') {
                idText[idLength] = text[idLength];
                ++idLength;
            }
        }
        idText[idLength] = '\0';
        int width = idLength <= 5 ? 25 : 30 - idLength;
        std::snprintf(buf, sizeof buf, "%-*.*s %5s ", width, width, title, idText);
        writeAt(row, c + 15, hang ? kHangColour : textColour(r.destinationColour), buf);

        if (r.callType != 0)
            std::snprintf(buf, sizeof buf, "%s", callTypeCode(r.callType));
        else
            std::snprintf(buf, sizeof buf, "%c ", r.activity);
        writeAt(row, c + 47, hang ? kHangColour : textColour(r.typeColour), buf);

        if (r.caller != nullptr) {
            // A unit number wider than five columns takes them from its title.
            const IdText id = formatId(r.caller->id, IdPad::Both);
            const int callerWidth = 30 - std::max(5, static_cast<int>(std::strlen(id.c_str())));
            std::snprintf(buf, sizeof buf, "%s %-*.*s", id.c_str(), callerWidth, callerWidth,
                          r.caller->title);
        } else {
            std::snprintf(buf, sizeof buf, "----- %-*.*s", 25, 25, "");
        }
        writeAt(row, c + 49, hang ? kHangColour : textColour(r.callerColour), buf);
    } else {
        // Idle or control channel: frequency only, blanks to the end of the line.
        int restColour;
        if (r.state == stateControl) {
            restColour = kControlChannelColour;
            writeAt(row, c, restColour, fitted(buf, r.freqText, 11));
        } else {
            restColour = 2;
            writeAt(row, c, r.voiceSeen ? 7 : 2, fitted(buf, r.freqText, 3));
            writeAt(row, c + 3, restColour, fitted(buf, r.freqText + 3, 8));
        }
        writeAt(row, c + 12, restColour, fitted(buf, "", 69 - c));
    }
}

void ScreenView::markerMoved(const ChannelRecord& from, const ChannelRecord& to) {
    (void)from;
    putMarker(to.screenRow - 1, to.screenColumn, " ");
    if (to.hasTuneCommand()) putMarker(to.screenRow, to.screenColumn, "*");
}

void ScreenView::scannerMarker(const ChannelRecord& r, bool on) {
    putMarker(r.screenRow, r.screenColumn, on ? "*" : " ");
}

void ScreenView::tableFull() {
    // The whole line, so that nothing of an earlier response is left after it.
    showResponseLine("Too Many Frequencies", kNormalColour);
}

void ScreenView::systemFileTooLong() {
    char message[80];
    std::snprintf(message, sizeof message, "%-79s", "Only 28 Frequencies!");
    writeAt(kResponseRow, 1, kNormalColour, message);
}

void ScreenView::channelRowsCleared() {
    char blank[81];
    std::memset(blank, ' ', 80);
    blank[80] = '\0';
    setTextColor(7);
    for (int row = 6; row <= 33; ++row) {
        setTextPosition(row, 1);
        outTextN(blank, 80);
    }
}

void ScreenView::holdStatus(const TrunkSys& t) {
    char text[96];
    switch (t.holdMode) {
        case holdSearch:
            // Wide enough to clear any hold text, short of the title at the end of the row.
            std::snprintf(text, sizeof text, "%-*s", t.statusWidth, "Searching");
            break;
        case holdGroup:
            std::snprintf(text, sizeof text, "Holding: Group=%s %-*.*s",
                          formatId(t.held->id).c_str(), 25, 25, t.held->title);
            break;
        case holdPatch:
            std::snprintf(text, sizeof text, "Holding: Patch=%s %-*.*s",
                          formatId(t.held->id).c_str(), 25, 25, t.held->title);
            break;
        case holdRadio:
            std::snprintf(text, sizeof text, "Holding: I=%s %-*.*s", formatId(t.held->id).c_str(),
                          25, 25, t.held->title);
            break;
        default: {
            char pair[48];
            std::snprintf(pair, sizeof pair, "Holding: I=%s/%s", formatId(t.held->id).c_str(),
                          formatId(t.heldPartner->id).c_str());
            // Clears what the longest single hold text leaves of its id.
            std::snprintf(text, sizeof text, "%-*s", idsInHex() ? 41 : 38, pair);
            break;
        }
    }
    // No hold text may run into the title either.
    if (t.statusWidth >= 0 && t.statusWidth < static_cast<int>(sizeof text))
        text[t.statusWidth] = '\0';
    setTextPosition(3, 17);
    setTextColor(7);
    outText(text);
}

// The system's header (rows 2 to 5), its title, the response lines of its files
// and its log window, as the model's view on the screen.
#include "ui/screen_view.h"

#include <cstdio>
#include <cstring>

#include "db/desig_lists.h"
#include "db/message_texts.h"
#include "platform/console.h"
#include "trunk/trunk_sys.h"
#include "ui/keys.h"
#include "ui/screen_layout.h"
#include "ui/scrlog.h"
#include "ui/warning_line.h"

namespace {

ScreenView screenView;

void drawEmptySystemHeader() {
    char line[80];
    std::snprintf(line, sizeof line, "%-78s", "SysId: ____ Type: ________ Title:");
    writeAt(2, 1, 2, line);
}

}  // namespace

ModelView* currentModelView = &screenView;
ScannerView* const currentScannerView = &screenView;

void setModelView(ModelView* view) {
    currentModelView = view ? view : &screenView;
}

void ScreenView::systemOpening(const TrunkSys& t) {
    char line[100];
    std::snprintf(line, sizeof line, "   Output   Pr %*.*s", 65, 65, t.titleText);
    writeAt(3, 1, 2, line);
    std::snprintf(line, sizeof line, "  Frequency ty %-*.*s   ID  T  ID   %-*.*s", 25, 25,
                  "Destination Title", 25, 25, "Caller Title");
    writeAt(4, 1, 2, line);
    const char* dashes = "-------------------------";
    std::snprintf(line, sizeof line, "cdv-------- -- %*.*s ----- - ----- %-*.*s", 25, 25, dashes,
                  25, 25, dashes);
    writeAt(5, 1, 2, line);
    drawEmptySystemHeader();
    std::snprintf(line, sizeof line, "%-*.*s", 4, 4, t.filePrefix);
    writeAt(2, 8, 7, line);
}

void ScreenView::listsImported(const TrunkSys& t) {
    // The whole line (in the colour of the moment, as ever), so that nothing of
    // an earlier response is left after it.
    char imported[100];
    std::snprintf(imported, sizeof imported,
                  "Imported %d Groups, %d Radios, %d Patches, %d MsgText", int(t.groups->count),
                  int(t.radios->count), int(t.patches->count), t.messageTexts->count);
    setTextPosition(kResponseRow, 1);
    consolePrint("%-79s", imported);
}

void ScreenView::systemOpened(const TrunkSys& t) {
    writeAt(2, 35, 7, t.titleText);
    drawTitleBar(41, " Command / Response Area ");
}

void ScreenView::systemClosed() {
    drawEmptySystemHeader();
    writeAt(2, 8, 7, "    ");
    writeAt(2, 35, 7, "                               ");
    writeAt(2, 19, 7, "        ");
}

void ScreenView::databaseSaved(const TrunkSys& t) {
    char line[100];
    std::snprintf(line, sizeof line, "Saved %d Groups, %d Radios, %d Patches", int(t.groups->count),
                  int(t.radios->count), int(t.patches->count));
    setTextPosition(kResponseRow, 1);
    consolePrint("%-79s", line);
}

void ScreenView::savingDisabled() {
    writeAt(2, 12, 7, "u");
}

void ScreenView::pageLogFailed(const char* reason) {
    char line[100];
    std::snprintf(line, sizeof line, "Page log write failed: %.60s", reason);
    showResponseLine(line, kWarningColour);
}

scrlog* ScreenView::openLog() {
    return new (std::nothrow) scrlog(5, 36);
}

void ScreenView::logLine(scrlog* log, const char* line) {
    if (log) log->addLine(line);
}

void ScreenView::logShrinks(scrlog* log) {
    if (log) log->resize(log->maxrows - 1, log->firstRow + 1);
}

void ScreenView::logFitsChannels(scrlog* log, int channels) {
    if (log) log->autosize(channels);
}

void ScreenView::closeLog(scrlog* log) {
    delete log;
}

void ScreenView::optionLettersRead(const char* letters) {
    applyOptionLetters(letters);
}

const char* ScreenView::optionLetters() {
    return ::optionLetters();
}

void ScreenView::scannerReported() {
    showNewPlatformWarning();
}

void ScreenView::callNotHeard(std::uint64_t hz) {
    char text[80];
    std::snprintf(text, sizeof text, "%.4f MHz lies outside the IQ capture: not heard",
                  static_cast<double>(hz) / 1e6);
    showResponseLine(text, kWarningColour);
}

// Where things are on the 43-row screen (rows and columns 1-based, 80 columns,
// column 80 never written by lines) and the colours they are drawn in.
#pragma once

#include <string>

constexpr int kStatusRow = 1;        // decoder status line
constexpr int kHeaderRow = 2;        // system header, rows 2 to 5
constexpr int kFirstChannelRow = 6;  // channel record i is on row i + 6
constexpr int kLogLastRow = 40;      // the log window ends here
constexpr int kTitleRow = 41;        // " Command / Response Area "
constexpr int kMenuRow = 42;         // menu, prompt or entry field
constexpr int kResponseRow = 43;     // results of commands, warnings
constexpr int kNeededRows = 43;

// Notices placed where they show whole and cover neither a label nor the system's
// title (which may run to column 79 of row 2): on the title bar of row 41, the
// polarity word after an automatic flip at its left end, the count of data lost
// at its right end, both clear of " Command / Response Area ".
constexpr int kPolarityRow = kTitleRow;
constexpr int kPolarityColumn = 3;
constexpr int kDataLostRow = kTitleRow;
constexpr int kDataLostLastColumn = 79;

constexpr int kLabelColour = 2;           // labels and menus (green)
constexpr int kNormalColour = 7;          // normal text
constexpr int kControlChannelColour = 8;  // the control channel's line
constexpr int kMarkerColour = 10;         // the scanner's "*" marker
constexpr int kWarningColour = 12;        // warnings (light red)
constexpr int kHighlightColour = 14;      // highlights (yellow)

// The text at (row, column) in the colour; the text position ends after it.
void writeAt(int row, int column, int colour, const char* text);

// A message of the program's own on the response line: the line cleared first,
// a text longer than the line cut with "..." (the whole text is on standard
// error through the platform warnings).
void showResponseLine(const std::string& text, int colour);

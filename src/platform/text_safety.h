// Text from the air, from data files and from settings is data wherever it goes:
// on the terminal its bytes must not act as control codes, in JSON and HTML it must
// not end a string or open a tag, in CSV it must not split a field. Every place that
// shows or writes such text goes through one of these.
#pragma once

#include <string>
#include <string_view>

// What is shown instead of a byte that would act on a terminal.
constexpr char kSubstituteChar = '?';

// C0 control codes and DEL: the bytes a terminal takes as commands.
constexpr bool isControlByte(unsigned char u) {
    return u < 0x20 || u == 0x7F;
}

// One byte as the screen model keeps it: control codes become the substitute,
// everything else (bytes above 0x7F included) stays.
constexpr char visibleChar(char c) {
    return isControlByte(static_cast<unsigned char>(c)) ? kSubstituteChar : c;
}

// One byte as a plain-ASCII terminal can draw it: only 0x20 to 0x7E stay.
constexpr char asciiChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u >= 0x7F ? kSubstituteChar : c;
}

// The text with every control code replaced by the substitute, except the
// control characters listed in keep (say "\n\t" for text printed as lines).
// C1 control codes in UTF-8 too (U+0080 to U+009F): one substitute each. Other
// bytes above 0x7F stay (a byte 0x80 to 0x9F alone is a PC letter).
std::string visibleText(std::string_view text, std::string_view keep = {});
// The same in place, for a buffer at hand.
void makeVisible(char* text, std::string_view keep = {});

// The text as UTF-8, which JSON must be: well-formed UTF-8 sequences as they are,
// every other byte above 0x7F taken as Latin-1 (how ID files of the DOS era and
// hand-edited files most often hold accented letters). Apply before jsonEscape.
std::string utf8Text(std::string_view text);

// The inside of a JSON string (without the quotes): quote, backslash and every
// control code, C1 ones included, escaped; other bytes as they are.
std::string jsonEscape(std::string_view text);

// Text for an HTML element or a quoted attribute: & < > " ' as entities, control
// codes (C1 too) other than tab and line feed as the substitute.
std::string htmlEscape(std::string_view text);

// One CSV field: quoted (inner quotes doubled) when it holds a comma, a quote, a
// line break or leading or trailing blanks; otherwise as it is. Control codes
// other than tab, CR and LF become the substitute.
std::string csvField(std::string_view text);

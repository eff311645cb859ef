#include "db/option_line.h"

namespace {

constexpr int kShownCount = 9;
// Letters and labels in the order of the line.
constexpr char kShownLetters[kShownCount] = {'a', 'd', 'p', 'c', 'e', 'l', 'n', 'f', 's'};
constexpr const char* kShownLabels[kShownCount] = {
    "Aff=", " Diag=", " Ptch=", " Call=", " Emrg=", " Life=", " Neigh=", " Fmt=", " Scrl="};

constexpr bool isOptionLetter(char letter) {
    return letter >= 'a' && letter <= 'z';
}

constexpr const char* nameOf(char code) {
    switch (code) {
        case 'b':
            return "bth";
        case 'd':
            return "dsk";
        case 'i':
            return "ign";
        case 'n':
            return "nrm";
        case 'r':
            return "rev";
        case 's':
            return "scr";
        case 'u':
            return "Dec";
        case 'v':
            return "Hex";
        case 'x':
            return "003";
        case 'y':
            return "010";
        case 'z':
            return "inf";
        default:
            return "???";
    }
}

constexpr void resetCodes(char* codes) {
    for (int i = 0; i < 26; ++i) codes[i] = 'i';
    codes['f' - 'a'] = 'v';
    codes['l' - 'a'] = 'x';
    codes['s' - 'a'] = 'r';
}

// Builds the line by concatenation so that it can also run at compile time: the
// program-wide object must show its defaults before any start-up code runs.
constexpr void formatInto(char* text, int size, const char* codes) {
    int n = 0;
    auto append = [&](const char* s) {
        for (; *s && n < size - 1; ++s) text[n++] = *s;
    };
    for (int i = 0; i < kShownCount; ++i) {
        append(kShownLabels[i]);
        append(nameOf(codes[kShownLetters[i] - 'a']));
    }
    text[n] = '\0';
}

constexpr OptionLine resetLine() {
    OptionLine line{};
    resetCodes(line.codes);
    formatInto(line.text, sizeof line.text, line.codes);
    return line;
}

}  // namespace

constinit OptionLine options = resetLine();

void OptionLine::resetOptions() {
    resetCodes(codes);
    formatOptionLine();
}

char OptionLine::optionCode(char letter) const {
    return isOptionLetter(letter) ? codes[letter - 'a'] : '\0';
}

void OptionLine::stepOption(char letter) {
    if (!isOptionLetter(letter)) return;
    char& code = codes[letter - 'a'];
    switch (code) {
        case 'i':
            code = 's';
            break;
        case 's':
            code = 'd';
            break;
        case 'd':
            code = 'b';
            break;
        case 'n':
            code = 'r';
            break;
        case 'r':
            code = 'n';
            break;
        case 'u':
            code = 'v';
            break;
        case 'v':
            code = 'u';
            break;
        case 'x':
            code = 'y';
            break;
        case 'y':
            code = 'z';
            break;
        case 'z':
            code = 'x';
            break;
        default:
            code = 'i';
            break;  // 'b' and any code without a name
    }
    formatOptionLine();
}

void OptionLine::formatOptionLine() {
    formatInto(text, sizeof text, codes);
}

const char* OptionLine::optionName(char code) {
    return nameOf(code);
}

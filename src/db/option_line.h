// The nine display options, each a letter with a one-letter code, and the line
// that names them (the options menu shows it): read by the id texts and the event
// log, stepped by the keys.
#pragma once

class OptionLine {
  public:
    void resetOptions();
    char optionCode(char letter) const;
    void stepOption(char letter);
    void formatOptionLine();
    const char* optionText() const { return text; }
    static const char* optionName(char code);

    char text[100] = {};
    char codes[26] = {};
};

extern OptionLine options;

// The rows of a CSV file as other programs write them: fields split on the
// separator the first line uses (comma, semicolon or tab), double quotes around
// fields that hold a separator, a quote (doubled) or a line break; a byte-order
// mark, carriage returns, blank lines and lines starting with '#' are skipped.
// Each row keeps the number of the line it starts on, so a refusal can name it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct CsvRow {
    int line = 0;
    std::vector<std::string> fields;  // trimmed of surrounding blanks
};

std::vector<CsvRow> csvRows(std::string_view text);

// The file's text as Unicode characters: UTF-8 when the whole file is valid UTF-8,
// else Latin-1 (each byte one character), as the export of an older spreadsheet is.
std::u32string decodeFileText(std::string_view bytes, bool* wasUtf8 = nullptr);
// Part of such a file, in the encoding found for the whole of it.
std::u32string decodeText(std::string_view bytes, bool utf8);

// A title in the PC character set of the ID files: characters the set lacks become
// '?', control codes blanks, the double quote (which ends a title in the files) an
// apostrophe; blanks trimmed. Cut to `limit` characters; *cut is set when it was.
std::string pcTitle(std::u32string_view text, std::size_t limit, bool* cut);

// The UTF-8 text of a title in the PC character set, for other programs.
std::string utf8FromPc(std::string_view title);

// Lower case ASCII copy, for matching header names.
std::string lowerAscii(std::string_view text);

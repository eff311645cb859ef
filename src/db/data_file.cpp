#include "db/data_file.h"

#include <string>

#include "platform/input_file.h"
#include "platform/text_safety.h"
#include "startup/fatal_stop.h"

std::FILE* openDataFile(const char* fileName) {
    InputFile in = openInputFile(fileName, kDataFileLimit);
    if (in.status == InputFile::Status::NotRegular || in.status == InputFile::Status::TooLarge) {
        std::string text = visibleText(inputFileProblem(fileName, in, kDataFileLimit));
        fatalStop(text.c_str());
    }
    return in.file;
}

// A password or API key from a file of its own (the first line), so that it is
// in no environment and no process listing. Never shown: errors name the
// setting and the file, not what it holds.
#pragma once

#include <string>

// False with `error` ("SETTING: cannot read FILE") when the file cannot be read.
bool readSecretFile(const std::string& setting, const std::string& file, std::string& secret,
                    std::string& error);

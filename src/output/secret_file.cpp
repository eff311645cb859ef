#include "output/secret_file.h"

#include <fstream>

bool readSecretFile(const std::string& setting, const std::string& file, std::string& secret,
                    std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = setting + ": cannot read " + file;
        return false;
    }
    std::getline(in, secret);
    if (!secret.empty() && secret.back() == '\r') secret.pop_back();
    return true;
}

#include "app/pass_services.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<PassService, void*>>& services() {
    static std::vector<std::pair<PassService, void*>> list;
    return list;
}

}  // namespace

void addPassService(PassService service, void* context) {
    services().emplace_back(service, context);
}

void removePassService(PassService service, void* context) {
    auto& list = services();
    list.erase(std::remove(list.begin(), list.end(), std::make_pair(service, context)), list.end());
}

void runPassServices() {
    for (const auto& [service, context] : services()) service(context);
}

#include "decode/source_select.h"

std::unique_ptr<EdgeSource> openEdgeSource() {
    return nullptr;
}

#include "db/id_text.h"

#include <cstdio>

IdText formatId(DesigId id, IdPad pad) {
    IdText t;
    const unsigned v = id;
    if (idsInHex())
        std::snprintf(t.text, sizeof t.text, pad == IdPad::Both ? "%5.4X" : "%.4X", v);
    else
        std::snprintf(t.text, sizeof t.text, pad == IdPad::None ? "%u" : "%5u", v);
    return t;
}

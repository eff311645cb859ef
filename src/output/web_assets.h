// The web view's page, script and style, built into the program from
// src/output/page/ so nothing is fetched from elsewhere.
#pragma once

#include <cstddef>
#include <span>

struct WebAsset {
    const char* path;  // as requested: "/", "/app.js", ...
    const char* type;  // Content-Type
    const char* data;
    std::size_t size;
};

std::span<const WebAsset> webAssets();

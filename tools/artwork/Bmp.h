#pragma once

#include "Canvas.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace artwork {

// A Windows device-independent bitmap: file header, 40-byte info header,
// the whole palette, uncompressed bottom-up rows padded to 4 bytes.
std::vector<std::uint8_t> encodeBmp(const Canvas& picture);

// Throws std::runtime_error naming the file when it cannot be written.
void writeBmp(const Canvas& picture, const std::filesystem::path& file);

} // namespace artwork

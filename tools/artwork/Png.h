#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace artwork {

// Colour with straight alpha, for the desktop icons: they lie on panels of
// any colour, so they need true transparency rather than a key colour.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

class RgbaImage {
public:
    RgbaImage(int width, int height) : w_(width), h_(height), px_(std::size_t(width) * std::size_t(height)) {}

    int width() const noexcept { return w_; }
    int height() const noexcept { return h_; }
    Rgba at(int x, int y) const { return px_.at(std::size_t(y) * std::size_t(w_) + std::size_t(x)); }
    // Paints c over the pixel with `coverage` (0..1) of it covered.
    void over(int x, int y, Rgba c, double coverage);

private:
    int w_, h_;
    std::vector<Rgba> px_;
};

// 8-bit RGBA PNG. Throws std::runtime_error naming the file when it cannot be written.
std::vector<std::uint8_t> encodePng(const RgbaImage& image);
void writePng(const RgbaImage& image, const std::filesystem::path& file);

// Bare premultiplied R, G, B, A bytes, row by row: what the program hands to
// QImage as it is, without loading an image reader at start-up.
std::vector<std::uint8_t> encodeRaw(const RgbaImage& image);
void writeRaw(const RgbaImage& image, const std::filesystem::path& file);

} // namespace artwork

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace artwork {

using Index = std::uint8_t;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Indices of the standard 16-colour VGA palette. The 256-colour palette
// starts with the same 16 entries, so drawing code can use these names
// on either depth.
namespace vga {
inline constexpr Index black = 0, maroon = 1, green = 2, olive = 3, navy = 4, purple = 5,
                       teal = 6, silver = 7, grey = 8, red = 9, lime = 10, yellow = 11,
                       blue = 12, fuchsia = 13, aqua = 14, white = 15;
}

class Palette {
public:
    static const Palette& vga16();
    // VGA, then two interleaved colour cubes and a grey ramp: enough
    // in-between shades for smooth edges against any of the VGA colours.
    static const Palette& colours256();

    std::size_t size() const noexcept { return colours_.size(); }
    int bitsPerPixel() const noexcept { return size() <= 16 ? 4 : 8; }
    Rgb operator[](Index i) const { return colours_.at(i); }
    // The closest entry; on a tie the lower index, so exact VGA colours stay VGA.
    Index nearest(Rgb c) const noexcept;

private:
    explicit Palette(std::vector<Rgb> colours) : colours_(std::move(colours)) {}
    std::vector<Rgb> colours_;
};

Rgb mix(Rgb a, Rgb b, double amountOfB) noexcept;

} // namespace artwork

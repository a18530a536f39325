#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The program's one random source.
void Randomize();          // seeds from the time of day
int Random(int range);     // uniform in 0..range-1

// Draws a piece not drawn before: n = Random(N) + 1 until flag n of `used`
// (indexed 1..N) is clear, then sets it. With every flag set there is
// nothing left to draw: 0.
template <std::size_t Size>
int DrawUnused(std::array<bool, Size> &used)
{
    constexpr int pieces = int(Size) - 1;
    bool anyLeft = false;
    for (int n = 1; n <= pieces && !anyLeft; ++n)
        anyLeft = !used[std::size_t(n)];
    if (!anyLeft)
        return 0;
    int n = 0;
    do
        n = Random(pieces) + 1;
    while (used[std::size_t(n)]);
    used[std::size_t(n)] = true;
    return n;
}

// Test seam: while a seed is fixed, Randomize() seeds with it instead of the
// clock, so a test can replay a reading. std::nullopt returns to the clock.
void FixRandomSeed(std::optional<std::uint32_t> seed);

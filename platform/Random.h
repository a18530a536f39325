#pragma once

#include <cstdint>
#include <optional>

// The program's one random source.
void Randomize();          // seeds from the time of day
int Random(int range);     // uniform in 0..range-1

// Test seam: while a seed is fixed, Randomize() seeds with it instead of the
// clock, so a test can replay a reading. std::nullopt returns to the clock.
void FixRandomSeed(std::optional<std::uint32_t> seed);

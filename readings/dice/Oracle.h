#pragma once
#include <array>
// The oracle's sentence for each sum of three dice, indexed by sum - 3 (3..18).
extern const std::array<const char *, 16> OracleSentences;

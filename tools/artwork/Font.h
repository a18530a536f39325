#pragma once

#include "Canvas.h"

namespace artwork {

// The index of a card rank, 1 (ace) to 13 (king), 8 pixels high.
const Pattern& rankIndex(int rank);

} // namespace artwork

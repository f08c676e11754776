#pragma once

#include <vector>

namespace vellanor
{
// Moves the edges between horizontal bands so that each band takes about the same time to paint.
// edges holds numBands + 1 rows: 0, the band boundaries, and the picture's height; seconds holds
// what each band took last time. Each band's cost is taken as spread evenly over its rows, and
// every inner edge goes halfway towards the row that would split that cost evenly, so noise in
// the timings settles instead of making the bands jump. Every band keeps at least minRows rows
// where the picture has room for that. Returns the new edges.
std::vector<int> rebalanceBandEdges (const std::vector<int>& edges, const std::vector<double>& seconds,
                                     int minRows);
} // namespace vellanor

/*
 * Places each inner band edge by walking the bands' summed costs once from the top. Each edge is
 * moved halfway from where it is now to where the cost would split evenly.
 */
#include "editor/BandBalance.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vellanor
{
std::vector<int> rebalanceBandEdges (const std::vector<int>& edges, const std::vector<double>& seconds,
                                     int minRows)
{
    const auto numBands = (int) edges.size() - 1;

    // Fewer than two bands, or timings that do not match the bands, leave the edges unchanged.
    if (numBands < 2 || (int) seconds.size() != numBands)
        return edges;

    const auto height = edges.back();
    const auto total = std::accumulate (seconds.begin(), seconds.end(), 0.0);

    // Edges also stay put when the timings sum to zero or NaN, or when the picture cannot give
    // every band minRows rows.
    if (! (total > 0.0) || height < numBands * minRows)
        return edges;

    auto result = edges;
    auto band = 0;
    auto costBefore = 0.0; // of the bands above `band`

    for (int k = 1; k < numBands; ++k)
    {
        const auto wanted = total * k / numBands;

        // band only ever moves down, since wanted grows with k.
        while (band < numBands - 1 && costBefore + seconds[(size_t) band] < wanted)
            costBefore += seconds[(size_t) band++];

        const auto top = edges[(size_t) band];
        const auto rows = edges[(size_t) band + 1] - top;
        const auto cost = seconds[(size_t) band];
        const auto target = cost > 0.0 ? top + rows * std::clamp ((wanted - costBefore) / cost, 0.0, 1.0)
                                        : (double) top;
        const auto moved = (int) std::lround (0.5 * (edges[(size_t) k] + target));

        // The clamp leaves minRows below the previous new edge and room for the bands still to
        // come. For example, edges 0,100,200 with seconds 3,1 give a target of 66.67, and the edge
        // moves to 83.
        result[(size_t) k] = std::clamp (moved, result[(size_t) k - 1] + minRows, height - (numBands - k) * minRows);
    }

    return result;
}
} // namespace vellanor

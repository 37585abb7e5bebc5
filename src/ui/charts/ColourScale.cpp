#include "ColourScale.h"

#include <algorithm>
#include <array>
#include <cmath>

QColor ScaleColour(double fraction)
{
    static constexpr std::array<std::array<int, 3>, 6> Stops = {{
        {68, 1, 84},
        {65, 68, 135},
        {42, 120, 142},
        {34, 168, 132},
        {122, 209, 81},
        {253, 231, 37},
    }};
    const double f = std::clamp(fraction, 0.0, 1.0) * (Stops.size() - 1);
    const std::size_t i = std::min(static_cast<std::size_t>(f), Stops.size() - 2);
    const double t = f - static_cast<double>(i);
    const auto mix = [&](std::size_t c) {
        return static_cast<int>(std::lround(Stops[i][c] + (Stops[i + 1][c] - Stops[i][c]) * t));
    };
    return {mix(0), mix(1), mix(2)};
}

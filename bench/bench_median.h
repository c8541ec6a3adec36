// SPDX-License-Identifier: GPL-3.0-or-later
// The figure every benchmark prints of its timings: the median, which one slow run does not move.
#pragma once

#include <algorithm>
#include <vector>

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

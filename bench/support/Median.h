// The median of a benchmark's samples: a sample that the machine's load
// stretched weighs on a mean, not on the median.
#pragma once

#include <algorithm>
#include <vector>

namespace q9bench
{

// The middle sample (the upper middle one of an even count); 0 for none.
inline double Median(std::vector<double> samples)
{
    if (samples.empty())
        return 0.0;
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

} // namespace q9bench

#include "engine/OnePoleScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using orvo::kestil::OnePoleScan;

namespace
{
// The filter as it reads, one sample at a time, in double: what the scan must stay near.
std::vector<double> reference(double state, const std::vector<float>& x, double c)
{
    std::vector<double> y(x.size());
    for (size_t k = 0; k < x.size(); ++k)
        y[k] = state = state + (x[k] - state) * c;
    return y;
}

std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x)
        v = spread(random);
    return x;
}
} // namespace

TEST(OnePoleScan, FollowsTheSampleBySampleFilterOverAnyLength)
{
    // Coefficients from a dark filter to none at all (c = 1 passes the input through); lengths
    // with and without a stretch left over after the groups of four.
    for (const float c : {0.02f, 0.15f, 0.4645f, 0.9f, 1.0f})
        for (const int n : {1, 3, 4, 5, 31, 32})
        {
            const auto x = noise((size_t)n, (unsigned)(n * 7 + 1));
            const OnePoleScan scan(c);
            std::vector<float> y((size_t)n);
            const float last = scan.run(0.25f, x.data(), y.data(), n);
            const auto want = reference(0.25, x, c);
            for (int k = 0; k < n; ++k)
                EXPECT_NEAR(y[(size_t)k], want[(size_t)k], 4.0e-7) << "c " << c << " n " << n << " k " << k;
            EXPECT_EQ(last, y[(size_t)n - 1]) << "c " << c << " n " << n;
        }
}

TEST(OnePoleScan, StateCarriesFromRunToRun)
{
    // A long signal filtered in runs of 7 ends where filtering it whole ends, and a steady input
    // settles on itself (no drift of the gain at DC).
    const OnePoleScan scan(0.05f);
    auto x = noise(700, 3);
    x.insert(x.end(), 3000, 0.5f);
    std::vector<float> y(x.size());
    float state = 0.0f;
    for (size_t at = 0; at < x.size(); at += 7)
        state = scan.run(state, x.data() + at, y.data() + at, (int)std::min<size_t>(7, x.size() - at));
    const auto want = reference(0.0, x, 0.05);
    EXPECT_NEAR(y[699], want[699], 1.0e-6);
    EXPECT_NEAR(state, 0.5f, 1.0e-6f);
}

TEST(OnePoleScan, RowsRunSideBySideInPlaceAndScaled)
{
    // Three rows, each from its own state, filtered in place, the outputs scaled by a gain per
    // sample while the state keeps the unscaled value.
    constexpr int stride = 32, n = 30;
    const OnePoleScan scan(0.3f);
    std::vector<float> x((size_t)(3 * stride)), gain((size_t)(3 * stride));
    for (int r = 0; r < 3; ++r)
    {
        const auto row = noise(stride, (unsigned)(r + 10));
        std::copy(row.begin(), row.end(), x.begin() + r * stride);
        for (int k = 0; k < stride; ++k)
            gain[(size_t)(r * stride + k)] = 0.5f + 0.01f * (float)k;
    }
    const auto input = x;
    float state[3] = {0.0f, -0.5f, 1.0f};
    scan.runRows<3>(state, x.data(), x.data(), stride, n, gain.data());
    for (int r = 0; r < 3; ++r)
    {
        const std::vector<float> row(input.begin() + r * stride, input.begin() + r * stride + n);
        const auto want = reference(r == 0 ? 0.0 : (r == 1 ? -0.5 : 1.0), row, 0.3);
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(x[(size_t)(r * stride + k)], want[(size_t)k] * gain[(size_t)(r * stride + k)], 4.0e-7)
                << "row " << r << " k " << k;
        EXPECT_NEAR(state[r], want[(size_t)n - 1], 2.0e-7) << "row " << r;
        EXPECT_EQ(x[(size_t)(r * stride + n)], input[(size_t)(r * stride + n)]) << "past the run, row " << r;
    }
}

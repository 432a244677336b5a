#pragma once

#include <cmath>

// The vertical loudness scale shared by bars, graphs and grid: min on the
// bottom edge, max on the top edge. An empty or non-finite range maps
// everything far off the component instead of dividing by zero.
class LoudnessScaleMapping
{
public:
    void setRange (double minValue, double maxValue)
    {
        const double span = maxValue - minValue;

        if (std::isfinite (span) && span != 0.0)
        {
            scale = (float) (1.0 / span);
            offset = (float) (-minValue / span);
        }
        else
        {
            scale = 1000000.0f;
            offset = std::isfinite (minValue) ? (float) (-minValue * 1000000.0) : 0.0f;
        }
    }

    // y of a loudness value in a component of the given height. Non-finite
    // values lie below the component.
    float toY (double loudness, float height) const
    {
        const float y = height * (1.0f - ((float) loudness * scale + offset));
        return std::isfinite (y) ? y : height + 1.0e6f;
    }

    float scale = 1.0f;
    float offset = 0.0f;
};

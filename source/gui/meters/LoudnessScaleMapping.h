#pragma once

#include <algorithm>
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

    // The row boundary nearest to a drawn edge or mark, at most one row
    // outside the component: far-off values (an empty range maps them about
    // 10^10 pixels away) would overflow the framework's integer rectangles.
    // A value that moves within one row draws the same pixels.
    float toRow (double loudness, float height) const
    {
        return std::clamp (std::round (toY (loudness, height)), -1.0f, height + 1.0f);
    }

    float scale = 1.0f;
    float offset = 0.0f;
};

// The rows a bar's picture depends on, so that a bar repaints only when a
// drawn row changes rather than at every change of a float.
struct BarRows
{
    static constexpr float none = -1.0e9f;

    float top = none;    // the top edge of the body
    float mark = none;   // the maximum mark, none when it is off
    float bottom = none; // the lower edge, for bars that float
    int markInterval = 0;

    bool operator== (const BarRows& other) const
    {
        return top == other.top && mark == other.mark && bottom == other.bottom && markInterval == other.markInterval;
    }
};

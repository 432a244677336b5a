/*
 * Splits a sample rate into a whole-sample step length plus a per-second remainder, which
 * lengthOfSteps and advance spread over each second's 100 steps.
 */
#include "SubBlockGrid.h"

#include <cmath>

void SubBlockGrid::setSampleRate (double rate)
{
    // Limited before the conversion, which is undefined outside long's range.
    const long hertz = std::isnan (rate) ? 0L : std::lround (rate < 0.0 ? 0.0 : (rate > 1.0e9 ? 1.0e9 : rate));

    if (hertz < stepsPerSecond)
    {
        base = 1;
        remainder = 0;
    }
    else
    {
        // Example: 22050 Hz gives base 220 and remainder 50.
        base = (int) (hertz / stepsPerSecond);
        remainder = (int) (hertz % stepsPerSecond);
    }

    phase = 0;
}

void SubBlockGrid::setPhase (int newPhase)
{
    // The double modulo wraps negative phases too, so -1 becomes 99.
    phase = ((newPhase % stepsPerSecond) + stepsPerSecond) % stepsPerSecond;
}

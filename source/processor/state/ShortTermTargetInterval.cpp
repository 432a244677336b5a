/*
 * Each edit keeps the value the user set and can only lower the other one, pulling the interval's
 * top down towards 0 LUFS.
 */
#include "ShortTermTargetInterval.h"

#include <algorithm>

ShortTermTargetInterval::Values ShortTermTargetInterval::afterTargetEdit (Values edited)
{
    // A target of -10 gives a ceiling of 10 LU; a target of +2 gives 0.
    const double ceiling = std::clamp (-edited.target, 0.0, maximumUpperTolerance);
    edited.upperTolerance = std::min (edited.upperTolerance, ceiling);
    return edited;
}

ShortTermTargetInterval::Values ShortTermTargetInterval::afterUpperToleranceEdit (Values edited)
{
    const double tolerance = std::clamp (edited.upperTolerance, 0.0, maximumUpperTolerance);
    edited.target = std::min (edited.target, -tolerance);
    return edited;
}

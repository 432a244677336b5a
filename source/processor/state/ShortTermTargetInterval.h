#pragma once

// The rule of the short-term target interval: when the user edits the target
// or the upper tolerance, the other one moves so that the interval's top (the
// target plus the upper tolerance) stays at or below 0 LUFS, where no
// programme can reach. Presets and host states are taken as they are (a
// factory preset keeps its tolerance above a target of 0): only an edit moves
// the other value.
class ShortTermTargetInterval
{
public:
    struct Values
    {
        double target;
        double upperTolerance;
    };

    // The upper tolerance an edit can give, in LU.
    static constexpr double maximumUpperTolerance = 20.0;

    // The values after the user set the target: the tolerance comes down to
    // what is left below 0 LUFS.
    static Values afterTargetEdit (Values edited);

    // The values after the user set the upper tolerance: the target comes
    // down below 0 LUFS by it.
    static Values afterUpperToleranceEdit (Values edited);
};

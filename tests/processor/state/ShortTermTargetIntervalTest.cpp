// The short-term target interval's top stays at or below 0 LUFS after any
// edit of the user's, and an edit within the limit moves nothing else.

#include "processor/state/ShortTermTargetInterval.h"

#include <gtest/gtest.h>

// The top is target plus tolerance. After a target edit, the tolerance shrinks to fit: -3 and 5
// would reach +2, so the tolerance becomes 3. After a tolerance edit, the target drops: -10 and 12
// make -12. A tolerance of 30 counts as 20, so the target becomes -20. A negative tolerance counts
// as 0, so a target of 2 becomes 0.
TEST (ShortTermTargetInterval, AnEditMovesTheOtherValueOnlyAsFarAsTheTopNeeds)
{
    using Values = ShortTermTargetInterval::Values;

    const struct
    {
        const char* edit;
        bool targetEdited;
        Values edited, expected;
    } cases[] = {
        { "a louder target lowers the tolerance", true, { -3.0, 5.0 }, { -3.0, 3.0 } },
        { "a target of 0 leaves no tolerance", true, { 0.0, 5.0 }, { 0.0, 0.0 } },
        { "a target above 0 leaves no tolerance, never a negative one", true, { 2.0, 5.0 }, { 2.0, 0.0 } },
        { "a quiet target leaves the tolerance", true, { -23.0, 5.0 }, { -23.0, 5.0 } },
        { "a target far below 0 keeps its tolerance", true, { -60.0, 5.0 }, { -60.0, 5.0 } },
        { "a larger tolerance lowers the target", false, { -10.0, 12.0 }, { -12.0, 12.0 } },
        { "a tolerance within the limit leaves the target", false, { -23.0, 10.0 }, { -23.0, 10.0 } },
        { "a tolerance beyond the edit's limit counts as the limit", false, { -10.0, 30.0 }, { -20.0, 30.0 } },
        { "a negative tolerance counts as none", false, { 2.0, -4.0 }, { 0.0, -4.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edit);
        // The value the user edited chooses the rule; the other value is the one allowed to move.
        const auto after = c.targetEdited ? ShortTermTargetInterval::afterTargetEdit (c.edited)
                                          : ShortTermTargetInterval::afterUpperToleranceEdit (c.edited);
        EXPECT_EQ (after.target, c.expected.target);
        EXPECT_EQ (after.upperTolerance, c.expected.upperTolerance);
    }
}

/*
 * Looks up the history graph's spans by 1-based index or by length in seconds, scanning the fixed
 * table.
 */
#include "HistoryTimeRanges.h"

#include <cmath>

int HistoryTimeRanges::secondsOfIndex (int index)
{
    return index >= 1 && index <= (int) spans.size() ? spans[(size_t) (index - 1)].seconds : 0;
}

int HistoryTimeRanges::indexOfSeconds (double seconds)
{
    for (size_t i = 0; i < spans.size(); ++i)
        if ((double) spans[i].seconds == seconds)
            return (int) i + 1;

    return 0;
}

int HistoryTimeRanges::clampedSecondsOfIndex (int index)
{
    return secondsOfIndex (index < 1 ? 1 : (index > (int) spans.size() ? (int) spans.size() : index));
}

int HistoryTimeRanges::nearest (double seconds)
{
    // A NaN loses every comparison and keeps the shortest span; on a tie the shorter span stays,
    // so 5 s gives 4 s.
    int found = shortest();

    for (const auto& span : spans)
        if (std::abs (span.seconds - seconds) < std::abs (found - seconds))
            found = span.seconds;

    return found;
}

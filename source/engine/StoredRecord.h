#pragma once

#include <cmath>
#include <cstdint>

// A history record as it is kept: 16 bytes, so that a week of records (six
// million) fits in under 100 MB. Readings are kept to 0.01 LU (half of that
// is the largest error), between -300 and +327.67; below -300 a reading is
// "no value" and stays one, and a field never written reads as empty. The
// measurement time follows from the record's place, the host's position from
// its run (HostRun) and hostTimeOffset.
struct StoredRecord
{
    enum Reading { momentary, shortTerm, integrated, rangeStart, rangeEnd, truePeak, maximumTruePeak, numReadings };

    static constexpr float emptyReading = -10000.0f;
    static constexpr float noValueReading = -400.0f;

    int16_t readings[numReadings];
    int16_t hostTimeOffset;

    static int16_t encode (float value)
    {
        // NaN goes with the empty ones: it is no reading either.
        if (! (value > -300.0f))
            return value > -5000.0f ? noValueCode : emptyCode;

        return (int16_t) std::lround (value < 327.67f ? (double) value * 100.0 : 32767.0);
    }

    static float decode (int16_t code)
    {
        if (code == emptyCode)
            return emptyReading;

        return code == noValueCode ? noValueReading : (float) code / 100.0f;
    }

    static constexpr int16_t emptyCode = INT16_MIN;
    static constexpr int16_t noValueCode = INT16_MIN + 1;
};

static_assert (sizeof (StoredRecord) == 16, "a record's size sets what a week of history costs");

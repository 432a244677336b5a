#pragma once

#include <array>

// The spans the history graph shows, from 4 s to 4 h. The state keeps one of
// them, the graph's wheel and drag step through them and the View tab lists
// them with their texts: all three take them from here, so a span added or
// changed here reaches each.
class HistoryTimeRanges
{
public:
    struct Span
    {
        int seconds;
        const char* text;
    };

    static constexpr std::array<Span, 22> spans { {
        { 4, "4s" },     { 6, "6s" },     { 8, "8s" },     { 10, "10s" },   { 20, "20s" },    { 30, "30s" },
        { 40, "40s" },   { 50, "50s" },   { 60, "1m" },    { 120, "2m" },   { 180, "3m" },    { 240, "4m" },
        { 300, "5m" },   { 600, "10m" },  { 1200, "20m" }, { 1800, "30m" }, { 2400, "40m" },  { 3000, "50m" },
        { 3600, "1h" },  { 7200, "2h" },  { 10800, "3h" }, { 14400, "4h" },
    } };

    static constexpr int shortest() { return spans.front().seconds; }
    static constexpr int longest() { return spans.back().seconds; }

    // Spans are numbered 1 to 22, from the shortest: 0 outside.
    static int secondsOfIndex (int index);
    // 0 for a length that is not a span.
    static int indexOfSeconds (double seconds);
    // Below 1 is the shortest span, above 22 the longest.
    static int clampedSecondsOfIndex (int index);
    // The span nearest to any length; not a number (NaN) is the shortest.
    static int nearest (double seconds);
};

#pragma once

#include "OfflineMeasurement.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// The summary that --summary writes: a CSV line per input, in the order of
// the inputs, for a QC engineer's spreadsheet or script.
//
// Text fields follow RFC 4180: one that holds a comma, a quote, a line break
// or any other control character is quoted, its quotes doubled, its bytes
// otherwise as they are (a name's line break stays a line break, not a "\x0a"
// a reader could not tell from a backslash). A field that a spreadsheet would
// run as a formula (it starts with =, +, -, @, a tab or a carriage return)
// gets a leading apostrophe, as spreadsheet-safe CSV writers do. Where the
// "file" field is not the name's bytes as they are (the name is not UTF-8, or
// was guarded), "file_bytes" holds them in hexadecimal.
class SummaryTable
{
public:
    // The header line, line break included.
    static juce::String header();

    // The header lines the tool has written, this one among them: a file
    // that starts with one is an earlier summary and may be replaced.
    static std::vector<std::string> headersWritten();

    static juce::String row (const OfflineMeasurement::Report& report);

    // An input that could not be measured: its name's bytes and why.
    static juce::String errorRow (const std::string& nameBytes, const juce::String& error);
};

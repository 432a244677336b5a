#include "SummaryTable.h"

#include "processor/export/TextEscaping.h"
#include "processor/export/TextNumbers.h"

#include <algorithm>
#include <cmath>

namespace
{
    bool isControl (char c) { return (unsigned char) c < 0x20 || c == 0x7f; }

    bool opensAsFormula (const std::string& text)
    {
        return ! text.empty() && std::string ("=+-@\t\r").find (text.front()) != std::string::npos;
    }

    // A text field (see the class comment): guarded, then quoted if need be.
    std::string textField (const std::string& utf8)
    {
        const auto text = opensAsFormula (utf8) ? "'" + utf8 : utf8;

        const bool needsQuotes = std::any_of (text.begin(), text.end(), [] (char c) { return c == ',' || c == '"' || isControl (c); });

        if (! needsQuotes)
            return text;

        std::string quoted ("\"");

        for (const char c : text)
            quoted += c == '"' ? std::string ("\"\"") : std::string (1, c);

        return quoted + "\"";
    }

    juce::String textField (const juce::String& text) { return juce::String::fromUTF8 (textField (text.toStdString()).c_str()); }

    // The "file" field of a name ...
    juce::String nameField (const std::string& nameBytes)
    {
        return juce::String::fromUTF8 (textField (TextEscaping::toValidUtf8 (nameBytes)).c_str());
    }

    // ... and its "file_bytes" field: empty where "file" is the name as it is.
    juce::String nameBytesField (const std::string& nameBytes)
    {
        const auto text = TextEscaping::toValidUtf8 (nameBytes);
        return text == nameBytes && ! opensAsFormula (text) ? juce::String() : TextEscaping::hex (nameBytes);
    }

    juce::String csvNumber (float value, int decimals = 2)
    {
        return value > -300.0f && std::isfinite (value) ? TextNumbers::fixed (value, decimals) : juce::String();
    }
}

juce::String SummaryTable::header()
{
    // The columns that came later go at the end, so that a script reading
    // the earlier ones by position still finds them.
    return "file,duration_s,sample_rate_hz,channels,integrated_lufs,loudness_range_lu,"
           "maximum_momentary_lufs,maximum_shortterm_lufs,true_peak_dbtp,sample_peak_dbfs,"
           "plr_lu,verdict,warnings,reasons,file_bytes\n";
}

std::vector<std::string> SummaryTable::headersWritten()
{
    // The summary before its verdict had a column of its own for the reasons.
    return { header().toStdString(),
             "file,duration_s,sample_rate_hz,channels,integrated_lufs,loudness_range_lu,"
             "maximum_momentary_lufs,maximum_shortterm_lufs,true_peak_dbtp,sample_peak_dbfs,"
             "plr_lu,verdict,warnings\n" };
}

juce::String SummaryTable::row (const OfflineMeasurement::Report& r)
{
    const auto verdict = r.checkName.isEmpty() ? juce::String() : r.checkFailures.isEmpty() ? juce::String ("PASS")
                                                                                             : juce::String ("FAIL");
    const auto nameBytes = r.sourceBytes.empty() ? r.source.toStdString() : r.sourceBytes;
    juce::StringArray fields { nameField (nameBytes),
                               juce::String (r.duration, 3), juce::String (r.sampleRate, 0),
                               juce::String (r.channels), csvNumber (r.integrated),
                               csvNumber (r.loudnessRangeStart > -300.0f ? r.loudnessRange : -400.0f),
                               csvNumber (r.maximumMomentary), csvNumber (r.maximumShortTerm),
                               csvNumber (r.truePeakMeasured ? r.maximumTruePeak : -400.0f), csvNumber (r.maximumSamplePeak),
                               csvNumber (r.peakToLoudnessRatio().value_or (-400.0f)), verdict,
                               textField (r.warnings.joinIntoString ("; ")), textField (r.checkFailures.joinIntoString ("; ")),
                               nameBytesField (nameBytes) };
    return fields.joinIntoString (",") + "\n";
}

juce::String SummaryTable::errorRow (const std::string& nameBytes, const juce::String& error)
{
    // The error is the verdict's reason, and stays in the warnings where
    // scripts found it before the reasons had a column.
    return nameField (nameBytes) + ",,,,,,,,,,,ERROR," + textField (error) + "," + textField (error) + ","
           + nameBytesField (nameBytes) + "\n";
}

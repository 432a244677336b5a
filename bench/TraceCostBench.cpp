// What the loudness log of dorvik-measure costs: an hour and four hours of
// 8 kHz mono (the case whose log once grew faster than the file) measured
// with and without the trace, each row formatted and written as the tool
// writes it (into a temporary file that is then removed). Prints the process
// CPU seconds of each and the ratio; the log is meant to stay linear in the
// file's length and within 1.5x of the measurement without it.

#include "../tools/dorvik-measure/OfflineMeasurement.h"
#include "processor/state/ApplicationSettings.h"
#include "processor/export/OutputPath.h"

#include <cmath>
#include <ctime>
#include <iostream>

namespace
{
    double processCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    // A programme that moves: a 1 kHz tone whose level walks between -40
    // and -10 dBFS, with a little noise.
    OfflineMeasurement::Source programme (double rate)
    {
        return [rate] (juce::AudioBuffer<float>& block, juce::int64 position)
        {
            juce::Random random (position);

            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const double t = (double) (position + i) / rate;
                const double level = -25.0 + 15.0 * std::sin (2.0 * juce::MathConstants<double>::pi * t / 37.0);
                block.setSample (0, i, (float) (std::pow (10.0, level / 20.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t)
                                                + 0.001 * ((double) random.nextFloat() - 0.5)));
            }

            return block.getNumSamples();
        };
    }

    double measure (double hours, bool withTrace, const juce::File& traceFile)
    {
        constexpr double rate = 8000.0;
        OfflineMeasurement::Options options;
        std::unique_ptr<OutputPath::Stream> stream;

        if (withTrace)
        {
            stream = std::make_unique<OutputPath::Stream> (OutputPath (traceFile.getFullPathName().toStdString()));
            stream->write (MeasurementLog::traceHeader());
            options.onRecord = [&stream] (const HistoryRecord& record)
            { stream->write (MeasurementLog::formatTraceRow (record, true)); };
        }

        OfflineMeasurement measurement (options);
        const double start = processCpuSeconds();
        measurement.measure ("bench", rate, 1, (juce::int64) (hours * 3600.0 * rate), programme (rate));

        if (stream != nullptr)
            stream->finish();

        return processCpuSeconds() - start;
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    ApplicationSettings::detachFromUserFiles();
    const auto traceFile = juce::File::createTempFile (".csv");

    std::cout << "trace cost, 8 kHz mono (process CPU seconds)\n";

    for (const double hours : { 1.0, 4.0 })
    {
        const double without = measure (hours, false, traceFile);
        const double with = measure (hours, true, traceFile);
        std::cout << "  " << hours << " h: without trace " << without << " s, with trace " << with << " s, ratio "
                  << with / without << " (" << traceFile.getSize() / 1000000 << " MB of trace)\n";
    }

    traceFile.deleteFile();
    return 0;
}

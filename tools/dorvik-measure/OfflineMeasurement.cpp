/*
 * Measures a whole audio file offline and reports its loudness, range, peaks and the gain
 * adjustment it needs. Files with one or two channels go through the plug-in processor itself;
 * files with more channels go through its loudness engine and true-peak meter, set up alone. Both
 * paths read the file block by block through feed, which also counts non-audio samples, tracks the
 * sample peak and passes finished history records on; complete then fills in the derived fields.
 * For mono or stereo files a picture of the plug-in window can be rendered to PNG, with the bar
 * scale moved to fit the file. The report is then formatted as aligned text, and a failure as a
 * JSON object.
 */
#include "OfflineMeasurement.h"

#include "engine/SampleGuard.h"
#include "gui/main/DorvikAudioProcessorEditor.h"
#include "gui/meters/BackgroundGridCaption.h"
#include "gui/meters/LoudnessBar.h"
#include "gui/meters/LoudnessBarMulticolour.h"
#include "gui/meters/LoudnessNumeric.h"
#include "processor/state/HistoryTimeRanges.h"
#include "processor/export/OutputPath.h"
#include "processor/export/TextEscaping.h"
#include "processor/export/TextNumbers.h"

namespace juce
{
    // JUCE's Linux event loop step, for delivering the views' pending
    // notifications before the picture is taken.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

#include <cmath>
#include <iterator>

namespace
{
    // Loudness at or below -300 counts as no measurement; the text prints "--" for it.
    bool hasValue (float loudness) { return loudness > -300.0f; }

    juce::String number (float value, const char* unit)
    {
        // One decimal, right-aligned to seven characters so the units line up: -23.0 gives "
        // -23.0 LUFS".
        return (hasValue (value) ? TextNumbers::fixed (value, 1) : juce::String ("--")).paddedLeft (' ', 7) + " " + unit;
    }

    // Two decimals, as the window shows it.
    juce::String truePeakText (float value)
    {
        // Positive infinity is written as "inf", padded to the same seven characters as a number.
        if (std::isinf (value) && value > 0.0f)
            return "    inf dB TP";

        return (hasValue (value) ? TextNumbers::fixed (value, 2) : juce::String ("--")).paddedLeft (' ', 7) + " dB TP";
    }

    // A label and its value, the values in one column.
    juce::String row (const juce::String& label, const juce::String& value)
    {
        // The label and its colon are padded to 29 characters after a two-space indent, so values
        // start in one column; a longer label pushes its value right instead of being cut.
        return "  " + (label + ":").paddedRight (' ', 29) + value;
    }

    juce::String signedNumber (float value)
    {
        // -0.04 reads +0.0, not -0.0.
        const auto text = TextNumbers::fixed (value, 1);
        // Values that do not start with a minus sign get an explicit plus, so 3.0 reads +3.0.
        return text.startsWithChar ('-') ? text : "+" + text;
    }

    juce::String channelDescription (int channels)
    {
        // Only used when the report carries no layout name; six channels read "6 channels".
        return channels == 1 ? "mono" : channels == 2 ? "stereo" : juce::String (channels) + " channels";
    }
}

OfflineMeasurement::OfflineMeasurement (Options o) : options (o) {}

// Takes the per-block check first, so clean blocks cost no per-sample scan. Frames are the outer
// loop, so the first invalid sample found is in the earliest frame. Each bad sample in each
// channel is counted, so a frame with NaN in both stereo channels adds two.
void OfflineMeasurement::countInvalidSamples (const juce::AudioBuffer<float>& block, juce::int64 position, Report& report)
{
    if (SampleGuard::isClean (block))
        return;

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            if (SampleGuard::isAudio (block.getSample (ch, i)))
                continue;

            // Set only once: after the first invalid sample it is no longer negative.
            if (report.firstInvalidFrame < 0)
                report.firstInvalidFrame = position + i;

            ++report.invalidSamples;
        }
    }
}

// Builds a fresh processor from the options for each call, so no state carries over between files.
// More than two channels are handed to measureWithEngine, which writes no picture. Otherwise the
// processor is laid out, prepared and fed, and its readings are copied into the report.
OfflineMeasurement::Report OfflineMeasurement::measure (const juce::String& name, double sampleRate, int numChannels,
                                                        juce::int64 numSamples, const Source& source,
                                                        const Progress& progress)
{
    // Its settings are the plug-in's even where its audio path is not used.
    auto processor = std::make_unique<DorvikAudioProcessor>();
    processor->integratedMeasurementMethod = options.ungatedIntegrated ? 1 : 2;
    processor->measureTruePeak = options.measureTruePeak;
    // The picture shows the target the text reports; the timer passes it on
    // to the "adjust to" parameter as the settings page would.
    processor->integratedTarget = options.target;
    processor->freezeLraOnSilence = options.freezeLraOnSilence;
    processor->automaticOversampling = ! options.oversamplingExponent.has_value();

    // An explicit exponent is clamped to 0..4, so 7 becomes 4; without one, the processor chooses
    // automatically.
    if (options.oversamplingExponent)
        processor->oversamplingExponent = juce::jlimit (0, 4, *options.oversamplingExponent);

    // The report keeps its own copy of the settings, so formatText can describe the measurement
    // without the options.
    Report report;
    report.source = name;
    report.sampleRate = sampleRate;
    report.channels = numChannels;
    report.truePeakMeasured = options.measureTruePeak;
    report.ungated = options.ungatedIntegrated;
    report.freezeLraOnSilence = options.freezeLraOnSilence;
    report.automaticOversampling = ! options.oversamplingExponent.has_value();

    if (numChannels > 2)
    {
        measureWithEngine (*processor, sampleRate, numChannels, numSamples, source, progress, report);
        return report;
    }

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor->setBusesLayout (layout);
    // Prepared with the tool's block size, the largest block feed ever hands over.
    processor->prepareToPlay (sampleRate, options.blockSize);
    // One timer pass before any audio, so the values the timer passes on, such as the target, are
    // in place from the first block.
    processor->timerCallback();

    // The meter skips the blocks that arrive while its oversampler is being
    // built; a file must not lose the true peak of its first blocks.
    if (options.measureTruePeak)
        processor->getTruePeakMeter().waitUntilReady (10000);

    // Read back from the processor after preparation rather than taken from the options.
    report.oversamplingExponent = processor->oversamplingExponent;
    juce::MidiBuffer midi;
    // feed returns the frames actually read, which is fewer than numSamples if the source runs
    // dry.
    const auto frames = feed (numChannels, numSamples, source, progress, report, processor->getHistory(),
                              [&] (juce::AudioBuffer<float>& block) { processor->processBlock (block, midi); });

    // The loudness has seen the whole file; the oversampler still holds its
    // last samples back by its delay.
    if (options.measureTruePeak)
    {
        const auto& engine = processor->getEngine();
        // The engine's block position tells the meter where the held-back samples end.
        processor->getTruePeakMeter().flush (engine.getBlockPosition());
    }

    report.integrated = processor->getIntegratedLoudness (true);
    report.loudnessRange = processor->getLoudnessRange();
    report.loudnessRangeStart = processor->getLoudnessRangeStart();
    report.loudnessRangeEnd = processor->getLoudnessRangeEnd();
    report.maximumMomentary = processor->getMaximumMomentaryLoudness (true);
    report.maximumShortTerm = processor->getMaximumShortTermLoudness (true);
    report.maximumTruePeak = processor->getMaximumTruePeak (true);
    report.momentary = processor->getMomentaryLoudness();
    report.shortTerm = processor->getShortTermLoudness();
    // The integrated value read with false is passed to complete as the input loudness for the
    // adjustment.
    complete (report, frames, processor->getIntegratedLoudness (false), *processor, processor->getHistory());

    // A picture is rendered only when a file was named; a failure lands in pictureError and leaves
    // the measurement itself intact.
    if (options.picture != juce::File())
        report.pictureError = writePicture (*processor, options.picture, &report.pictureLayout);

    return report;
}

// The engine and meter share one history, as they do inside the processor. Gating comes from the
// options; the freeze flag and oversampling come from the processor passed as settings, whose
// explicit exponent measure has already clamped.
void OfflineMeasurement::measureWithEngine (const DorvikAudioProcessor& settings, double sampleRate, int numChannels,
                                            juce::int64 numSamples, const Source& source, const Progress& progress,
                                            Report& report)
{
    // Layouts the plug-in does not offer (5.0, 5.1, 7.1): its engine alone,
    // set up as the processor sets it up.
    const bool measureTruePeak = options.measureTruePeak;
    LoudnessHistoryData history;
    LoudnessEngine engine;
    TruePeakMeter meter;
    engine.setHistory (&history);
    meter.setHistory (&history);
    engine.setUseGating (! options.ungatedIntegrated);
    engine.setFreezeLraOnSilence (settings.freezeLraOnSilence);
    engine.prepareToPlay (sampleRate, numChannels, options.blockSize);

    if (measureTruePeak)
    {
        // Automatic mode picks the exponent from the sample rate and the processor's allowed
        // under-read; the choice is recorded so the report names it.
        const int exponent = settings.automaticOversampling
                                 ? TruePeakMeter::automaticOversamplingExponent (
                                     sampleRate, DorvikAudioProcessor::automaticOversamplingUnderReadDb)
                                 : settings.oversamplingExponent;
        report.oversamplingExponent = exponent;
        meter.prepare (sampleRate, exponent, numChannels, options.blockSize);
        // Waited for as in measure, so the first blocks' true peak is not skipped while the
        // oversampler is built.
        meter.waitUntilReady (10000);
    }

    // Read before the engine processes the block, so the meter receives the frame at which the
    // block starts.
    const auto position = [&engine] { return engine.getBlockPosition(); };
    const auto frames = feed (numChannels, numSamples, source, progress, report, history,
                              [&] (juce::AudioBuffer<float>& block)
                              {
                                  const auto start = position();
                                  engine.processBlock (block);

                                  if (measureTruePeak)
                                      meter.process (block, start);
                              });

    if (measureTruePeak)
        meter.flush (position());

    report.integrated = engine.getIntegratedLoudness();
    report.loudnessRange = engine.getLoudnessRange();
    report.loudnessRangeStart = engine.getLoudnessRangeStart();
    report.loudnessRangeEnd = engine.getLoudnessRangeEnd();
    report.maximumMomentary = engine.getMaximumMomentaryLoudness();
    report.maximumShortTerm = engine.getMaximumShortTermLoudness();
    // Without true-peak measurement the report holds the engine's no-value; formatText prints "not
    // measured" in that case anyway.
    report.maximumTruePeak = measureTruePeak ? (float) meter.getMaximumTruePeakDb() : LoudnessEngine::noValue;
    report.momentary = engine.getMomentaryLoudness();
    report.shortTerm = engine.getShortTermLoudness();
    complete (report, frames, engine.getIntegratedLoudness(), settings, history);
}

// Takes the largest absolute value over all channels, ignoring samples that are not audio. The
// report's peak only rises: a block of 0.5 gives about -6.02 dBFS and replaces only a lower
// figure. An all-zero block leaves the report unchanged.
void OfflineMeasurement::findSamplePeak (const juce::AudioBuffer<float>& block, Report& report)
{
    float largest = 0.0f;

    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const float* samples = block.getReadPointer (ch);

        for (int i = 0; i < block.getNumSamples(); ++i)
            if (SampleGuard::isAudio (samples[i]))
                largest = juce::jmax (largest, std::abs (samples[i]));
    }

    if (largest > 0.0f)
        report.maximumSamplePeak = juce::jmax (report.maximumSamplePeak, juce::Decibels::gainToDecibels (largest, -400.0f));
}

// Passes each history record to the callback once, in block order. recordsPassedOn remembers where
// the last call stopped, so each call resumes there. Without all, the last two blocks are held
// back; with blocks 0 to 10 stored, blocks 0 to 7 go out now and 8 onward on a later call.
void OfflineMeasurement::passRecordsOn (const LoudnessHistoryData& history, bool all) const
{
    if (! options.onRecord)
        return;

    // The true peak of a record is complete once the oversampler's delay,
    // far shorter than a record, has passed: two records later. Records are
    // followed by their block: at the week's limit the store drops its
    // oldest hour whenever its capacity thread gets to it, and an index
    // would then skip an hour.
    const auto blocks = history.getBlocks();
    const auto complete = blocks.end - (all ? 0 : 2);
    HistoryRecord record;

    // Starting no lower than the first stored block skips past blocks the store has already
    // dropped. A block whose record cannot be fetched is skipped, not retried.
    for (recordsPassedOn = juce::jmax (recordsPassedOn, blocks.first); recordsPassedOn < complete; ++recordsPassedOn)
        if (history.getRecordOfBlock (recordsPassedOn, record))
            options.onRecord (record);
}

// Reads the file through one reused buffer of at most blockSize frames. With 512 frames per block
// and 1000 frames in the file, the source is asked for 512 and then 488. A read of zero, or a
// short read after it has been processed, ends the loop. Returns the number of frames actually
// processed.
juce::int64 OfflineMeasurement::feed (int numChannels, juce::int64 numSamples, const Source& source, const Progress& progress,
                                      Report& report, const LoudnessHistoryData& history,
                                      const std::function<void (juce::AudioBuffer<float>&)>& process) const
{
    juce::AudioBuffer<float> block (numChannels, options.blockSize);
    juce::int64 position = 0;
    // Reset so each measurement passes its records on from the start of its own history.
    recordsPassedOn = 0;

    while (position < numSamples)
    {
        const auto wanted = (int) juce::jmin ((juce::int64) options.blockSize, numSamples - position);
        // Reallocation is avoided; the contents need not be kept because the source overwrites
        // them.
        block.setSize (numChannels, wanted, false, false, true);
        // Clamped so a source reporting more than it was asked for, or a negative count, cannot
        // run past the block.
        const int n = juce::jlimit (0, wanted, source (block, position));

        if (n == 0)
            break;

        // Shrunk to the frames read, keeping them, so the partial block is measured without stale
        // samples after it.
        block.setSize (numChannels, n, true, false, true);
        // Checked before process, which may change the block in place, so the counts and peak
        // describe the file as read.
        countInvalidSamples (block, position, report);
        findSamplePeak (block, report);
        process (block);
        passRecordsOn (history, false);
        position += n;

        if (n < wanted)
            break;

        // Progress only after every 256 full blocks; with 512-frame blocks that is every 131072
        // frames. A short last block ends the loop before this point.
        if (progress && (position / options.blockSize) % 256 == 0)
            progress ((double) position / (double) numSamples);
    }

    return position;
}

// Duration comes from the frames read, not from the length requested.
void OfflineMeasurement::complete (Report& report, juce::int64 frames, float inputIntegrated,
                                   const DorvikAudioProcessor& settings, const LoudnessHistoryData& history) const
{
    report.duration = (double) frames / report.sampleRate;
    // Fills the adjustment fields from the input loudness, the target and the processor's
    // adjustment threshold.
    MeasurementLog::complete (report, inputIntegrated, options.target, settings.adjustmentThreshold);

    if (report.invalidSamples > 0)
        report.warnings.add (juce::String (report.invalidSamples) + " samples that are not audio (NaN, infinite or above +100 dBFS), measured as silence; the first at "
                             + juce::String ((double) report.firstInvalidFrame / report.sampleRate, 3) + " s (frame "
                             + juce::String (report.firstInvalidFrame) + ")");

    // With all set, the two blocks held back during feeding are passed on as well.
    passRecordsOn (history, true);
}

// Looks for a bar scale of nine equal steps whose labels fall on multiples of the step from
// offset. It must cover the wanted range, be no narrower than the current span, and leave room
// above each mark for its number. Steps are tried from smallest to largest; the first that fits
// wins. There is no result if either loudness has no value or the loudest is 100 or more.
std::optional<OfflineMeasurement::Scale> OfflineMeasurement::fitScale (float low, float high, const std::vector<MarkRoom>& marks,
                                                                       int span, int offset)
{
    if (! (low > -300.0f && high > -300.0f && high < 100.0f))
        return std::nullopt;

    // From below the loudness range to above the loudest short-term, as a
    // reader of the picture looks for the course of the file.
    const double wantedMin = std::floor ((double) juce::jmin (low, high)) - 3.0;
    // Low -28.4 and high -20.6 give a wanted range of -32 to -18. At a step of 2 with offset 0,
    // the top is -18 and the bottom -36, so that scale is taken.
    const double wantedMax = std::ceil ((double) high) + 2.0;

    // Steps beyond 10 LU go in tens, until one spans more than any loudness
    // could need.
    for (int i = 0;; ++i)
    {
        // Once the listed steps run out, the steps go 20, 30, 40 and so on.
        const int step = i < (int) std::size (roundSteps) ? roundSteps[i] : 10 * (i - (int) std::size (roundSteps) + 2);
        const int scaleSpan = 9 * step;

        // This ends the loop: once the step passes 111, no scale is offered.
        if (scaleSpan > 1000)
            return std::nullopt;

        if (scaleSpan < span)
            continue;

        double top = wantedMax;

        for (const auto& mark : marks)
            if (hasValue (mark.value))
                top = juce::jmax (top, (double) mark.value + (double) mark.coveredFraction * scaleSpan);

        // Rounds the top up to the next label value; the small epsilon keeps an exact multiple
        // such as -18 at a step of 2 from being raised by floating-point error.
        const int maxValue = offset + step * (int) std::ceil ((top - offset) / step - 1.0e-9);

        if (maxValue - scaleSpan <= wantedMin)
            return Scale { maxValue - scaleSpan, maxValue, step };
    }
}

namespace
{
    // A bar that can draw a maximum mark, whichever kind it is.
    struct MarkedBar
    {
        // Non-owning pointers into the bar's own values; valid only while the editor that owns the
        // bar exists.
        juce::Component* bar = nullptr;
        juce::Value* show = nullptr;
        juce::Value* value = nullptr;
    };

    // Only the two bar kinds can show a maximum mark; any other component gives nothing.
    std::optional<MarkedBar> markedBar (juce::Component& component)
    {
        if (auto* bar = dynamic_cast<LoudnessBar*> (&component))
            return MarkedBar { bar, &bar->getShowMaximumLoudnessValue(), &bar->getMaximumLoudnessValue() };

        if (auto* bar = dynamic_cast<LoudnessBarMulticolour*> (&component))
            return MarkedBar { bar, &bar->getShowMaximumLoudnessValue(), &bar->getMaximumLoudnessValue() };

        return std::nullopt;
    }

    // Depth-first in child order; a hidden component is skipped together with all its children.
    void collect (juce::Component& parent, std::vector<juce::Component*>& all)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible())
                continue;

            all.push_back (child);
            collect (*child, all);
        }
    }

    // Each shown maximum mark with the number the window places over the
    // top of its bar; neither the layout nor its owner says which belongs
    // to which, their places do.
    std::vector<std::pair<MarkedBar, LoudnessNumeric*>> marksWithNumbers (juce::Component& editor)
    {
        // Every shown bar is compared with every numeric, so a bar can end up with several numbers
        // or none. A pair needs the same top-left corner in the editor's coordinates.
        std::vector<juce::Component*> all;
        collect (editor, all);
        std::vector<std::pair<MarkedBar, LoudnessNumeric*>> pairs;

        for (auto* component : all)
        {
            const auto bar = markedBar (*component);

            if (! bar || ! (bool) bar->show->getValue())
                continue;

            const auto barArea = editor.getLocalArea (component, component->getLocalBounds());

            for (auto* other : all)
                if (auto* numeric = dynamic_cast<LoudnessNumeric*> (other))
                    if (const auto area = editor.getLocalArea (numeric, numeric->getLocalBounds());
                        area.getX() == barArea.getX() && area.getY() == barArea.getY())
                        pairs.emplace_back (*bar, numeric);
        }

        return pairs;
    }
}

juce::String OfflineMeasurement::writePicture (DorvikAudioProcessor& processor, const juce::File& file,
                                               std::shared_ptr<const Report::PictureLayout>* layout)
{
    // The history shows the whole file: the shortest span that holds it
    // (at most the longest), its end at the right edge.
    const double duration = (double) processor.getHistory().getMeasurementDuration();
    // The first span in the list that holds the duration replaces the longest; if none holds it,
    // the longest stays.
    processor.loudnessHistoryTimeRange = HistoryTimeRanges::longest();

    for (const auto& span : HistoryTimeRanges::spans)
    {
        if (span.seconds >= duration)
        {
            processor.loudnessHistoryTimeRange = span.seconds;
            break;
        }
    }

    // Auto-scroll puts the end of the measurement at the right edge.
    processor.historyAutoScroll = true;

    // The window as a host would show it; no display is needed to render it.
    DorvikAudioProcessorEditor editor (processor);
    // No read-out, wherever a display's pointer may be.
    editor.getContainer().getHistorySection().getGroup().getMousePositionInfo().setMousePositionOverride (
        juce::Point<int> (-1, -1));
    // No blinking, so the picture does not depend on the moment the snapshot is taken.
    editor.getContainer().setLoudnessRangeBlinking (false);
    // Delivers pending messages until the queue is empty, at most 1000, so a view that keeps
    // posting cannot stall the render.
    const auto deliver = []
    {
        for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    };

    // Refreshed and delivered first, because the marks' shown flags, values and positions are read
    // from the laid-out views.
    editor.getContainer().refresh();
    deliver();

    // A quiet or loud file lies outside the scale the settings give, and a
    // mark near the top would run through its own number: the scale moves
    // to the file, its labels on round values as the window's presets have.
    const auto marks = marksWithNumbers (editor);
    std::vector<MarkRoom> rooms;

    for (const auto& [bar, numeric] : marks)
    {
        const auto barArea = editor.getLocalArea (bar.bar, bar.bar->getLocalBounds());
        const auto text = editor.getLocalArea (&numeric->getNumber(), numeric->getNumber().getLocalBounds());

        // The 2-pixel line a pixel clear of the text below it.
        if (barArea.getHeight() > 0)
            rooms.push_back ({ (float) (double) bar.value->getValue(),
                               (float) (text.getBottom() - barArea.getY() + 2) / (float) barArea.getHeight() });
    }

    // The current span is the minimum width for the new scale; if no scale fits, the settings'
    // scale stays.
    if (const auto scale = fitScale (processor.getLoudnessRangeStart(), processor.getMaximumShortTermLoudness (true), rooms,
                                     processor.loudnessBarMaxValue - processor.loudnessBarMinValue,
                                     processor.relativeScaleOffset))
    {
        processor.loudnessBarMinValue = scale->minValue;
        processor.loudnessBarMaxValue = scale->maxValue;
    }

    // Laid out again so the new scale and the moved marks appear in the snapshot.
    editor.getContainer().refresh();
    deliver();

    if (layout != nullptr)
    {
        auto shown = std::make_shared<Report::PictureLayout>();
        const int minValue = processor.loudnessBarMinValue, maxValue = processor.loudnessBarMaxValue;
        // The step is recorded only if the range divides into nine: -36 to -18 gives 2, otherwise
        // 0.
        shown->scale = { minValue, maxValue, (maxValue - minValue) % 9 == 0 ? (maxValue - minValue) / 9 : 0 };
        std::vector<juce::Component*> all;
        collect (editor, all);

        // The labels come from the first visible caption that returns any.
        for (auto* component : all)
            if (auto* caption = dynamic_cast<BackgroundGridCaption*> (component); caption != nullptr && shown->labels.isEmpty())
                shown->labels = caption->getLabelTexts();

        LoudnessScaleMapping mapping;
        mapping.setRange (minValue, maxValue);

        for (const auto& [bar, numeric] : marks)
        {
            Report::PictureLayout::Mark mark;
            mark.value = (float) (double) bar.value->getValue();
            mark.bar = editor.getLocalArea (bar.bar, bar.bar->getLocalBounds());
            mark.numberText = editor.getLocalArea (&numeric->getNumber(), numeric->getNumber().getLocalBounds());
            // Each mark's row is mapped with the final range and placed relative to its bar's top
            // in editor coordinates.
            mark.y = (float) mark.bar.getY() + mapping.toRow (mark.value, (float) mark.bar.getHeight());
            shown->marks.push_back (mark);
        }

        *layout = shown;
    }

    // Only a regular file the user named is ever replaced.
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    juce::MemoryOutputStream png;

    if (! juce::PNGImageFormat().writeImageToStream (image, png))
        return "cannot encode the picture";

    // OutputPath does the writing; an empty error string means success, and writePicture returns
    // an empty string too.
    const OutputPath path (file.getFullPathName().toStdString());

    if (const auto error = path.write (png.getData(), png.getDataSize()); error.isNotEmpty())
        return "cannot write " + file.getFullPathName() + ": " + error;

    return {};
}

// A stereo sine at 1 kHz, 20 s at 48 kHz, is 960000 frames with an amplitude of 10^(-23/20), about
// 0.0708. The phase comes from the absolute frame index, so the signal stays continuous across
// blocks of any size. The source always fills the whole block it is given.
OfflineMeasurement::Report OfflineMeasurement::measureDemo()
{
    constexpr double sampleRate = 48000.0;
    const double amplitude = std::pow (10.0, -23.0 / 20.0);

    return measure ("demo signal: 1 kHz sine at -23 dBFS in both channels, 48 kHz, 20 s", sampleRate, 2,
                    (juce::int64) (20.0 * sampleRate),
                    [amplitude] (juce::AudioBuffer<float>& block, juce::int64 position)
                    {
                        for (int i = 0; i < block.getNumSamples(); ++i)
                        {
                            const auto value = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0
                                                                              * (double) (position + i) / sampleRate));
                            block.setSample (0, i, value);
                            block.setSample (1, i, value);
                        }

                        return block.getNumSamples();
                    });
}

// The error is given both as the error field and as the only reason; without a check name, check
// is null.
juce::String OfflineMeasurement::formatJsonError (const std::string& nameBytes, const juce::String& error,
                                                  const juce::String& checkName)
{
    // The verdict is ERROR with or without a check, as the summary has it.
    const bool checked = checkName.isNotEmpty();
    return "{\"file\": " + TextEscaping::json (nameBytes) + ", \"fileBytes\": " + MeasurementLog::fileBytesJson (nameBytes)
           + ", \"error\": " + TextEscaping::json (error) + ", \"check\": " + (checked ? TextEscaping::json (checkName) : "null")
           + ", \"verdict\": \"ERROR\", \"reasons\": [" + TextEscaping::json (error) + "]}";
}

// Builds one line per value, labels aligned by row. The notes on short files appear when the
// duration is below the momentary or short-term window. Missing values print as "--".
juce::String OfflineMeasurement::formatText (const Report& r, double target)
{
    const bool shorterThanBlock = r.duration < momentaryWindow;
    const bool shorterThanShortTerm = r.duration < shortTermWindow;

    juce::StringArray lines;
    lines.add (r.source);
    lines.add ("  " + juce::String (r.sampleRate, 0) + " Hz, " + (r.layout.isNotEmpty() ? r.layout : channelDescription (r.channels)) + ", "
               + juce::String (r.duration, 1) + " s");
    lines.add (row (r.ungated ? "Integrated loudness (ungated, BS.1770-1)" : "Integrated loudness",
                    number (r.integrated, "LUFS")));
    // The range is printed only when its start has a value; otherwise -400 forces "--" and the
    // start and end are left out.
    lines.add (row ("Loudness range",
                    number (hasValue (r.loudnessRangeStart) ? r.loudnessRange : -400.0f, "LU")
                        + (hasValue (r.loudnessRangeStart) ? "  (" + TextNumbers::fixed (r.loudnessRangeStart, 1) + " to "
                                                                 + TextNumbers::fixed (r.loudnessRangeEnd, 1) + " LUFS)"
                                                           : juce::String())));
    lines.add (row ("Maximum momentary loudness",
                    number (r.maximumMomentary, "LUFS") + (shorterThanBlock ? "  (shorter than 0.4 s)" : "")));
    lines.add (row ("Maximum short-term loudness",
                    number (r.maximumShortTerm, "LUFS") + (shorterThanShortTerm ? "  (shorter than 3 s)" : "")));
    lines.add (row ("Maximum true peak", r.truePeakMeasured ? truePeakText (r.maximumTruePeak) + "  (" + r.oversamplingDescription() + ")"
                                                            : juce::String ("not measured")));
    lines.add (row ("Maximum sample peak", (hasValue (r.maximumSamplePeak) ? TextNumbers::fixed (r.maximumSamplePeak, 2)
                                                                            : juce::String ("--")).paddedLeft (' ', 7) + " dBFS"));
    const auto ratio = r.peakToLoudnessRatio();
    lines.add (row ("Peak to loudness ratio", ratio ? number (*ratio, "LU") : juce::String ("--").paddedLeft (' ', 7) + " LU"));
    lines.add (row ("Momentary loudness (end)", number (r.momentary, "LUFS")));
    lines.add (row ("Short-term loudness (end)", number (r.shortTerm, "LUFS")));

    juce::String adjustment;

    // No gain gives "no change", with the reason chosen by length. A gain that differs from the
    // need is a limit: gain +6.0 and need +9.5 read "+6.0 dB (limit; +9.5 needed)".
    if (! r.adjustmentGain)
        adjustment = shorterThanBlock ? "no change (shorter than 0.4 s)" : "no change (nothing above the threshold)";
    else if (*r.adjustmentGain != r.adjustmentNeeded)
        adjustment = signedNumber (*r.adjustmentGain) + " dB (limit; " + signedNumber (r.adjustmentNeeded) + " needed)";
    else
        adjustment = signedNumber (*r.adjustmentGain) + " dB";

    lines.add (row ("Adjust to " + TextNumbers::fixed (target, 1) + " LUFS", adjustment));

    // PASS when the check found no failures, otherwise FAIL with the failures joined by
    // semicolons.
    if (r.checkName.isNotEmpty())
        lines.add (row ("Delivery check", "\"" + r.checkName + "\": "
                                              + (r.checkFailures.isEmpty() ? juce::String ("PASS")
                                                                           : "FAIL: " + r.checkFailures.joinIntoString ("; "))));

    for (const auto& warning : r.warnings)
        lines.add ("  Warning: " + warning);

    return lines.joinIntoString ("\n");
}

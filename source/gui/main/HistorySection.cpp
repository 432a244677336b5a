/*
 * Builds the history area of the main window: a LoudnessHistoryGroup plus range, momentary,
 * short-term and integrated graphs. All of them share the container's mirrored settings and the
 * processor's history. The container's refresh tick calls tick(), which follows resets flagged by
 * the processor and redraws when pause, adjustment or gain change. setLayout passes the
 * container's geometry to the group. The four "show" mirrors drive which graphs are visible
 * through the Value listener.
 */
#include "HistorySection.h"

#include "../../processor/DorvikAudioProcessor.h"
#include "GuiContainer.h"

// The state starts at the current parameter values, so the first tick only refreshes the group if
// something has changed since construction.
HistorySection::HistorySection (GuiContainer& c, DorvikAudioProcessor& p)
    : container (c), processor (p), pauseState (p.pauseParameter->get()),
      adjustmentState (p.enableAdjustmentParameter->get()), gainState (p.adjustmentGainParameter->get())
{
    auto& help = container.getHelp();
    // Help labels the group asks for are made by the container through this callback, so the
    // container owns them like its other help labels.
    group = std::make_unique<LoudnessHistoryGroup> (processor.getHistory(), processor.historyAutoScroll,
                                                    processor.historyTimeOffset, &help,
                                                    [this] (const juce::String& text) { return container.createHelpLabel (text); });

    group->getTimeRangeValue().referTo (container.getMirror (&DorvikAudioProcessor::loudnessHistoryTimeRange));
    group->getTimeCaptionModeValue().referTo (container.getMirror (&DorvikAudioProcessor::timeCaptionMode));
    group->getLinesColourValue().referTo (container.getMirror (&DorvikAudioProcessor::linesColour));
    group->getCaptionsColourValue().referTo (container.getMirror (&DorvikAudioProcessor::captionsColour));
    group->getMousePositionInfoColourValue().referTo (container.getMirror (&DorvikAudioProcessor::mousePositionInfoColour));
    group->getShowMousePositionInfoValue().referTo (container.getMirror (&DorvikAudioProcessor::showMousePositionInfo));
    // Each export call builds a new MeasurementExport from the processor's export source, writing
    // to the given log file and reporting through the done callback.
    group->setExporter ([&p] (const juce::File& logFile, MeasurementExport::Done done)
                        { return std::make_unique<MeasurementExport> (p.exportSource(), logFile, std::move (done)); });

    auto& minValue = container.getMirror (&DorvikAudioProcessor::loudnessBarMinValue);
    auto& maxValue = container.getMirror (&DorvikAudioProcessor::loudnessBarMaxValue);
    const auto* history = &processor.getHistory();
    // All four graphs are given the same bar minimum and maximum mirrors and the same history, so
    // a change of scale moves them together.
    rangeGraph = std::make_unique<LoudnessRangeHistory> (minValue, maxValue, history);
    momentaryGraph = std::make_unique<LoudnessHistory> (minValue, maxValue, history, LoudnessHistory::momentaryMode);
    shortTermGraph = std::make_unique<LoudnessHistoryMulticolour> (minValue, maxValue, history, LoudnessHistory::shortTermMode);
    integratedGraph = std::make_unique<LoudnessHistoryMulticolour> (minValue, maxValue, history, LoudnessHistory::integratedMode);

    rangeGraph->getColourValue().referTo (container.getMirror (&DorvikAudioProcessor::loudnessRangeColour));
    momentaryGraph->getColourValue().referTo (container.getMirror (&DorvikAudioProcessor::momentaryLoudnessSumColour));

    container.bindInterval (*shortTermGraph, GuiContainer::shortTermInterval);
    container.bindInterval (*integratedGraph, GuiContainer::integratedInterval);

    // Later graphs are drawn over earlier ones.
    for (auto* graph : std::initializer_list<LoudnessHistory*> { rangeGraph.get(), momentaryGraph.get(),
                                                                  shortTermGraph.get(), integratedGraph.get() })
    {
        // Every graph scales by the output gain read-out. addChildComponent adds it hidden, and
        // updateVisibility below decides what shows.
        graph->getGainValue().referTo (container.getMirror (GuiContainer::ReadOut::outputGainFactor));
        group->getClipper().addChildComponent (graph);
    }

    showRange.referTo (container.getMirror (&DorvikAudioProcessor::showLoudnessRangeHistory));
    showMomentary.referTo (container.getMirror (&DorvikAudioProcessor::showMomentaryLoudnessHistory));
    showShortTerm.referTo (container.getMirror (&DorvikAudioProcessor::showShortTermLoudnessHistory));
    showIntegrated.referTo (container.getMirror (&DorvikAudioProcessor::showIntegratedLoudnessHistory));

    // Any change of these four values calls updateVisibility, whichever one changed.
    for (auto* value : { &showRange, &showMomentary, &showShortTerm, &showIntegrated })
        value->addListener (this);

    // This runs only after the graphs exist and the show values are bound, so the first picture
    // already follows the settings.
    updateVisibility();
    group->getMousePositionInfo().setVisible (true);

    // Under the help button, which lies over the caption strip's corner.
    container.addAndMakeVisible (*group, container.getIndexOfChildComponent (&help));
    // The group's help label is made by the container, as the group's own labels are.
    help.addHelpLabel (group.get(), container.createHelpLabel ("Loudness history graph\n\nVisualizes the progress of the measurement over time.\n\nThe selection of the displayed values as well as the time\nrange can be changed in the settings."));
}

HistorySection::~HistorySection()
{
    // Detaches from the four show values the constructor listened to.
    for (auto* value : { &showRange, &showMomentary, &showShortTerm, &showIntegrated })
        value->removeListener (this);
}

void HistorySection::updateVisibility()
{
    // Each graph is visible exactly when its show setting is true.
    rangeGraph->setVisible ((bool) showRange.getValue());
    momentaryGraph->setVisible ((bool) showMomentary.getValue());
    shortTermGraph->setVisible ((bool) showShortTerm.getValue());
    integratedGraph->setVisible ((bool) showIntegrated.getValue());
}

void HistorySection::tick()
{
    // Every reset (button, host, sync group, transport) is flagged by the
    // processor; the view starts over with time 0 at the right edge.
    if (processor.historyResetPending.exchange (false))
        group->startOver();

    // The parameters are polled each tick. The group refreshes only when one differs from the last
    // seen value, and the gain is compared exactly, so any change of it counts.
    const bool pause = processor.pauseParameter->get();
    const bool adjustment = processor.enableAdjustmentParameter->get();
    const float gain = processor.adjustmentGainParameter->get();

    if (pause != pauseState || adjustment != adjustmentState || gain != gainState)
    {
        pauseState = pause;
        adjustmentState = adjustment;
        gainState = gain;
        group->refresh();
    }
}

void HistorySection::setLayout (int fontHeight, int graphHeight, int graphWidth, int barsBottom, int graphTop,
                                juce::Rectangle<int> bounds)
{
    // Only forwards the values; the container computes the sizes and bounds.
    group->setFontHeight (fontHeight);
    group->setLayout (graphHeight, graphWidth, barsBottom, graphTop, bounds);
}

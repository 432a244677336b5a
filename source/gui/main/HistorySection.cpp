#include "HistorySection.h"

#include "../../processor/DorvikAudioProcessor.h"
#include "GuiContainer.h"

HistorySection::HistorySection (GuiContainer& c, DorvikAudioProcessor& p)
    : container (c), processor (p), pauseState (p.pauseParameter->get()),
      adjustmentState (p.enableAdjustmentParameter->get()), gainState (p.adjustmentGainParameter->get())
{
    auto& help = container.getHelp();
    group = std::make_unique<LoudnessHistoryGroup> (processor.getHistory(), processor.historyAutoScroll,
                                                    processor.historyTimeOffset, &help,
                                                    [this] (const juce::String& text) { return container.createHelpLabel (text); });

    group->getTimeRangeValue().referTo (container.getMirror ("loudnessHistoryTimeRange"));
    group->getTimeCaptionModeValue().referTo (container.getMirror ("timeCaptionMode"));
    group->getLinesColourValue().referTo (container.getMirror ("linesColour"));
    group->getCaptionsColourValue().referTo (container.getMirror ("captionsColour"));
    group->getMousePositionInfoColourValue().referTo (container.getMirror ("mousePositionInfoColour"));
    group->getShowMousePositionInfoValue().referTo (container.getMirror ("showMousePositionInfo"));
    group->setExporter ([&p] (const juce::File& logFile, MeasurementExport::Done done)
                        { return std::make_unique<MeasurementExport> (MeasurementExport::sourceOf (p), logFile, std::move (done)); });

    auto& minValue = container.getMirror ("loudnessBarMinValue");
    auto& maxValue = container.getMirror ("loudnessBarMaxValue");
    const auto* history = &processor.getHistory();
    rangeGraph = std::make_unique<LoudnessRangeHistory> (minValue, maxValue, history);
    momentaryGraph = std::make_unique<LoudnessHistory> (minValue, maxValue, history, LoudnessHistory::momentaryMode);
    shortTermGraph = std::make_unique<LoudnessHistoryMulticolour> (minValue, maxValue, history, LoudnessHistory::shortTermMode);
    integratedGraph = std::make_unique<LoudnessHistoryMulticolour> (minValue, maxValue, history, LoudnessHistory::integratedMode);

    rangeGraph->getColourValue().referTo (container.getMirror ("loudnessRangeColour"));
    momentaryGraph->getColourValue().referTo (container.getMirror ("momentaryLoudnessSumColour"));

    for (auto* graph : { shortTermGraph.get(), integratedGraph.get() })
    {
        const juce::String measure = graph == shortTermGraph.get() ? "shortTerm" : "integrated";
        graph->getTargetValue().referTo (container.getMirror (measure + "Target"));
        graph->getUpperToleranceValue().referTo (container.getMirror (measure + "UpperTolerance"));
        graph->getLowerToleranceValue().referTo (container.getMirror (measure + "LowerTolerance"));
        graph->getOverColourValue().referTo (container.getMirror (measure + "LoudnessOverColour"));
        graph->getUpperToleranceColourValue().referTo (container.getMirror (measure + "LoudnessUpperToleranceColour"));
        graph->getLowerToleranceColourValue().referTo (container.getMirror (measure + "LoudnessLowerToleranceColour"));
        graph->getLowColourValue().referTo (container.getMirror (measure + "LoudnessLowColour"));
    }

    // Later graphs are drawn over earlier ones.
    for (auto* graph : std::initializer_list<LoudnessHistory*> { rangeGraph.get(), momentaryGraph.get(),
                                                                  shortTermGraph.get(), integratedGraph.get() })
    {
        graph->getGainValue().referTo (container.getMirror ("outputGainFactor"));
        group->getClipper().addChildComponent (graph);
    }

    showRange.referTo (container.getMirror ("showLoudnessRangeHistory"));
    showMomentary.referTo (container.getMirror ("showMomentaryLoudnessHistory"));
    showShortTerm.referTo (container.getMirror ("showShortTermLoudnessHistory"));
    showIntegrated.referTo (container.getMirror ("showIntegratedLoudnessHistory"));

    for (auto* value : { &showRange, &showMomentary, &showShortTerm, &showIntegrated })
        value->addListener (this);

    updateVisibility();
    group->getMousePositionInfo().setVisible (true);

    // Under the help button, which lies over the caption strip's corner.
    container.addAndMakeVisible (*group, container.getIndexOfChildComponent (&help));
    help.addHelpLabel (group.get(), container.createHelpLabel ("Loudness history graph\n\nVisualizes the progress of the measurement over time.\n\nThe selection of the displayed values as well as the time\nrange can be changed in the settings."));
}

HistorySection::~HistorySection()
{
    for (auto* value : { &showRange, &showMomentary, &showShortTerm, &showIntegrated })
        value->removeListener (this);
}

void HistorySection::updateVisibility()
{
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
    group->setFontHeight (fontHeight);
    group->setLayout (graphHeight, graphWidth, barsBottom, graphTop, bounds);
}

/*
 * Builds the colour settings tab from one table of captions and colour members. Each row gets a
 * swatch bound to that colour's mirror and a label. The table order fixes the row order on screen.
 * The tab is the drag container, and each swatch is both drag source and drop target. A picker or
 * a drop writes into the swatch's Value, which refers to the mirror, so the view follows without
 * further calls.
 */
#include "SettingsColoursTab.h"

#include "../shared/ViewMirrors.h"
#include "../../processor/DorvikAudioProcessor.h"

namespace
{
    // One table entry: the caption shown and the member of the instance settings that holds the
    // colour as a string.
    struct Row
    {
        const char* label;
        juce::String InstanceSettings::* colour;
    };

    const Row rows[] = {
        { "Integrated Loudness over", &DorvikAudioProcessor::integratedLoudnessOverColour },
        { "Integrated Loudness over text", &DorvikAudioProcessor::integratedLoudnessOverTextColour },
        { "Integrated Loudness upper tolerance", &DorvikAudioProcessor::integratedLoudnessUpperToleranceColour },
        { "Integrated Loudness upper tolerance text", &DorvikAudioProcessor::integratedLoudnessUpperToleranceTextColour },
        { "Integrated Loudness lower tolerance", &DorvikAudioProcessor::integratedLoudnessLowerToleranceColour },
        { "Integrated Loudness lower tolerance text", &DorvikAudioProcessor::integratedLoudnessLowerToleranceTextColour },
        { "Integrated Loudness low", &DorvikAudioProcessor::integratedLoudnessLowColour },
        { "Integrated Loudness low text", &DorvikAudioProcessor::integratedLoudnessLowTextColour },
        { "Integrated Loudness relative text", &DorvikAudioProcessor::integratedLoudnessRelativeTextColour },
        { "Loudness range", &DorvikAudioProcessor::loudnessRangeColour },
        { "Loudness range text", &DorvikAudioProcessor::loudnessRangeTextColour },
        { "Short-Term Loudness over", &DorvikAudioProcessor::shortTermLoudnessOverColour },
        { "Short-Term Loudness over text", &DorvikAudioProcessor::shortTermLoudnessOverTextColour },
        { "Short-Term Loudness upper tolerance", &DorvikAudioProcessor::shortTermLoudnessUpperToleranceColour },
        { "Short-Term Loudness upper tolerance text", &DorvikAudioProcessor::shortTermLoudnessUpperToleranceTextColour },
        { "Short-Term Loudness lower tolerance", &DorvikAudioProcessor::shortTermLoudnessLowerToleranceColour },
        { "Short-Term Loudness lower tolerance text", &DorvikAudioProcessor::shortTermLoudnessLowerToleranceTextColour },
        { "Short-Term Loudness low", &DorvikAudioProcessor::shortTermLoudnessLowColour },
        { "Short-Term Loudness low text", &DorvikAudioProcessor::shortTermLoudnessLowTextColour },
        { "Momentary Loudness", &DorvikAudioProcessor::momentaryLoudnessColour },
        { "Momentary Loudness sum", &DorvikAudioProcessor::momentaryLoudnessSumColour },
        { "Momentary Loudness text", &DorvikAudioProcessor::momentaryLoudnessTextColour },
        { "True Peak", &DorvikAudioProcessor::truePeakColour },
        { "True Peak over", &DorvikAudioProcessor::truePeakOverColour },
        { "Pause button", &DorvikAudioProcessor::pauseColour },
        { "Help button on", &DorvikAudioProcessor::helpOnColour },
        { "Help button off", &DorvikAudioProcessor::helpOffColour },
        { "Mouse position info, line and border", &DorvikAudioProcessor::mousePositionInfoColour },
        { "Lines", &DorvikAudioProcessor::linesColour },
        { "Captions", &DorvikAudioProcessor::captionsColour },
        { "Background", &DorvikAudioProcessor::backgroundColour },
    };

    constexpr int numberOfRows = (int) std::size (rows);

    // The mouse position row is added to the children right after the
    // momentary rows; only the order of the children differs from the rows.
    constexpr int mousePositionRow = 27;
    // Indices into rows: 27 is the mouse position row, 21 the momentary text row.
    constexpr int momentaryTextRow = 21;
}

//==============================================================================
Settings::ColoursTab::ColoursTab (ViewMirrors& mirrors, juce::Component* dockedContainer) : helpTexts (mirrors)
{
    for (int row = 0; row < numberOfRows; ++row)
    {
        // Every swatch but the last, the background, may carry alpha.
        auto* rectangle = rectangles.add (new ColourRectangle (row != numberOfRows - 1));
        rectangle->getColourValue().referTo (mirrors.getMirror (rows[row].colour));
        rectangle->setCalloutParent (dockedContainer);
        labels.add (new juce::Label ({}, rows[row].label));
        // Keys run parallel to rectangles and labels, so a key's index finds both in getRectangle
        // and getLabel.
        keys.add (SettingsTable::of (rows[row].colour).key);
    }

    const auto addRow = [this] (int row)
    {
        addAndMakeVisible (rectangles[row]);
        addAndMakeVisible (labels[row]);
    };

    // Row 27 is skipped in order and added right after row 21, so the children go 0 to 21, 27, 22
    // to 26, 28 to 30.
    for (int row = 0; row < numberOfRows; ++row)
    {
        if (row == mousePositionRow)
            continue;

        addRow (row);

        if (row == momentaryTextRow)
            addRow (mousePositionRow);
    }

    lockValue.referTo (mirrors.getMirror (&DorvikAudioProcessor::lockColoursTab));
    // The lock button and the listener share one Value, so a click on the lock recolours the tab
    // through valueChanged.
    lock.getToggleStateValue().referTo (lockValue);
    lockValue.addListener (this);
    addAndMakeVisible (lock);
    helpTexts.add (&lock, ("Preset load protection.\n\nIf engaged, the colours won't be changed\nwhen a preset is loaded."));

    setSize (354, 1026);
}

Settings::ColoursTab::~ColoursTab()
{
    lockValue.removeListener (this);
}

Settings::ColoursTab::ColourRectangle& Settings::ColoursTab::getRectangle (const juce::String& key)
{
    const int index = keys.indexOf (key);
    jassert (index >= 0);
    // A key not in the table asserts in debug builds; otherwise the index is clamped, and the
    // first row is returned rather than reading at -1.
    return *rectangles[juce::jmax (0, index)];
}

juce::Label& Settings::ColoursTab::getLabel (const juce::String& key)
{
    const int index = keys.indexOf (key);
    jassert (index >= 0);
    return *labels[juce::jmax (0, index)];
}

void Settings::ColoursTab::resized()
{
    for (int row = 0; row < rectangles.size(); ++row)
    {
        // Rows are 33 pixels apart: row 30 starts at 993 and ends at 1023, within the 1026 height
        // set in the constructor.
        const int y = 3 + 33 * row;
        rectangles[row]->setBounds (3, y, 30, 30);
        labels[row]->setBounds (33, y, 250, 30);
    }

    lock.setBounds (getWidth() - 27, 999, 24, 24);
}

void Settings::ColoursTab::valueChanged (juce::Value&)
{
    // Called only for lockValue, the one Value this tab listens to.
    PresetProtectButton::colourTab (*this, "Colours", (bool) lockValue.getValue());
}

//==============================================================================
Settings::ColoursTab::ColourRectangle::ColourRectangle (bool allowsAlpha) : alphaAllowed (allowsAlpha)
{
}

Settings::ColoursTab::ColourRectangle::~ColourRectangle()
{
    closePicker();
}

juce::Colour Settings::ColoursTab::ColourRectangle::getColour() const
{
    // The colour lives only as text in the Value shared with the mirror; it is parsed on each
    // paint and each read.
    return juce::Colour::fromString (colourValue.toString());
}

void Settings::ColoursTab::ColourRectangle::setColour (juce::Colour colour)
{
    colourValue = colour.toString();
}

void Settings::ColoursTab::ColourRectangle::paint (juce::Graphics& g)
{
    g.fillAll (getColour());

    if (dropHighlight)
    {
        // A red frame marks the swatch under a drag from another swatch.
        g.setColour (juce::Colour (0xffff0000));
        g.drawRect (getLocalBounds(), 2);
    }
}

void Settings::ColoursTab::ColourRectangle::mouseDown (const juce::MouseEvent&)
{
    // The open box mostly takes the closing press itself and the rectangle
    // never hears of it; where the press reaches the rectangle, it still
    // only closes.
    pickerOpenAtMouseDown = picker != nullptr;
}

void Settings::ColoursTab::ColourRectangle::mouseUp (const juce::MouseEvent& event)
{
    if (event.mouseWasDraggedSinceMouseDown())
        return;

    // A plain click toggles: open at press means close, closed at press means open; a drag ends
    // with neither.
    if (pickerOpenAtMouseDown)
        closePicker();
    else
        openPicker();
}

void Settings::ColoursTab::ColourRectangle::openPicker()
{
    closePicker(); // one picker per rectangle, and only that one is listened to

    int selectorFlags = juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders
                | juce::ColourSelector::showColourspace;

    if (alphaAllowed)
        selectorFlags |= juce::ColourSelector::showAlphaChannel;

    // 4 and 7 are the selector's edge gap and the gap around its colour space; alpha sliders
    // appear only for swatches that allow alpha.
    auto selector = std::make_unique<juce::ColourSelector> (selectorFlags, 4, 7);
    // Set without notification, so opening the picker does not write the same colour back through
    // changeListenerCallback.
    selector->setCurrentColour (getColour(), juce::dontSendNotification);
    selector->addChangeListener (this);
    selector->setColour (juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);
    selector->setColour (juce::ColourSelector::labelTextColourId, juce::Colours::white.darker (0.2f));
    selector->setSize (280, 350);
    // Kept before the move below, which hands ownership of the selector to the call-out box.
    picker = selector.get();

    if (calloutParent != nullptr)
    {
        // In the parent's own coordinates, so that its scale (the interface
        // size) is taken into account.
        juce::CallOutBox::launchAsynchronously (std::move (selector), calloutParent->getLocalArea (this, getLocalBounds()),
                                                calloutParent);
    }
    else
    {
        // Without a parent the box goes on the desktop, aimed at the swatch's screen area.
        juce::CallOutBox::launchAsynchronously (std::move (selector), getScreenBounds(), nullptr);
    }
}

void Settings::ColoursTab::ColourRectangle::closePicker()
{
    if (auto* selector = picker.getComponent())
    {
        // Stop listening first, so dismissing the box sends nothing back into this swatch.
        selector->removeChangeListener (this);

        // The box is found through the selector's parents; if the selector is already gone the
        // SafePointer is null and only the pointer is cleared.
        if (auto* box = selector->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    }

    picker = nullptr;
}

void Settings::ColoursTab::ColourRectangle::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (auto* selector = dynamic_cast<juce::ColourSelector*> (source))
    {
        // Only the ColourSelector this swatch listens to can arrive here; its current colour
        // replaces the Value's text.
        setColour (selector->getCurrentColour());
        repaint();
    }
}

//==============================================================================
void Settings::ColoursTab::ColourRectangle::mouseDrag (const juce::MouseEvent& event)
{
    // The drag starts only once per gesture; later drag events only scroll and repaint.
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        if (! container->isDragAndDropActive())
            container->startDragging ("a colour", this, juce::ScaledImage(), false);

    // Repeats drag events every 50 ms while the button is held, so autoscroll keeps going when the
    // mouse rests near an edge.
    juce::Desktop::getInstance().beginDragAutoRepeat (50);

    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
    {
        const auto position = event.getEventRelativeTo (viewport).getPosition();
        // Scrolls when the pointer is within 20 pixels of the viewport's edge, by up to 10 pixels
        // per event.
        viewport->autoScroll (position.x, position.y, 20, 10);
    }

    // Every swatch repaints on each drag step, so the drop frames keep up with the pointer.
    if (auto* tab = findParentComponentOfClass<ColoursTab>())
        for (auto* rectangle : tab->rectangles)
            rectangle->repaint();
}

void Settings::ColoursTab::ColourRectangle::itemDragEnter (const SourceDetails& details)
{
    // No frame on the swatch the drag started from, where a drop changes nothing.
    if (details.sourceComponent.get() != this)
    {
        dropHighlight = true;
        repaint();
    }
}

void Settings::ColoursTab::ColourRectangle::itemDragExit (const SourceDetails&)
{
    dropHighlight = false;
    repaint();
}

void Settings::ColoursTab::ColourRectangle::itemDropped (const SourceDetails& details)
{
    auto* source = dynamic_cast<ColourRectangle*> (details.sourceComponent.get());

    if (source != nullptr && source != this)
    {
        auto colour = source->getColour();
        // Alpha is forced to full on a swatch without alpha: a half-transparent red dropped on the
        // background lands opaque.
        setColour (alphaAllowed ? colour : colour.withAlpha (1.0f));
    }

    // No drag event follows the drop to clear the frame and show the colour.
    dropHighlight = false;
    repaint();
}

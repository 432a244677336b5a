#pragma once

#include "../shared/HelpTexts.h"
#include "Settings.h"

#include <juce_gui_extra/juce_gui_extra.h>
#include "SettingsPresetProtectButton.h"

// The "Colours" tab: one swatch per colour of the view. A click on a swatch
// opens a colour picker whose every move recolours the view; a swatch
// dragged onto another copies its colour.
class Settings::ColoursTab : public juce::Component,
                             public juce::DragAndDropContainer,
                             private juce::Value::Listener
{
public:
    class ColourRectangle;

    ColoursTab (ViewMirrors& mirrors, juce::Component* dockedContainer);
    ~ColoursTab() override;

    void resized() override;

    int getNumberOfRectangles() const { return rectangles.size(); }
    // By its state key, e.g. "backgroundColour".
    ColourRectangle& getRectangle (const juce::String& key);
    juce::Label& getLabel (const juce::String& key);
    PresetProtectButton& getLock() { return lock; }

private:
    HelpTexts helpTexts;
    void valueChanged (juce::Value&) override;

    juce::OwnedArray<ColourRectangle> rectangles; // in the order of the rows
    juce::OwnedArray<juce::Label> labels;
    juce::StringArray keys;
    PresetProtectButton lock;
    juce::Value lockValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColoursTab)
};

// One colour swatch. Every click opens its picker or closes it; the picker's
// box is modal, so only one is open at a time.
class Settings::ColoursTab::ColourRectangle : public juce::Component,
                                              public juce::ChangeListener,
                                              public juce::DragAndDropTarget
{
public:
    explicit ColourRectangle (bool alphaAllowed);
    ~ColourRectangle() override;

    juce::Value& getColourValue() { return colourValue; }
    juce::Colour getColour() const;
    void setColour (juce::Colour colour);
    void setCalloutParent (juce::Component* parent) { calloutParent = parent; }
    bool isDropHighlighted() const { return dropHighlight; }

    // The picker this rectangle opened, while it is open.
    juce::ColourSelector* getPicker() const { return picker.getComponent(); }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

private:
    void openPicker();
    void closePicker();

    juce::Value colourValue { juce::var ("ffffffff") };
    const bool alphaAllowed;
    bool dropHighlight = false;
    bool pickerOpenAtMouseDown = false;
    juce::Component* calloutParent = nullptr;

    // The call-out box owns the picker and may outlive this rectangle (or
    // be dismissed first): hold it weakly and stop listening on the way out.
    juce::Component::SafePointer<juce::ColourSelector> picker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourRectangle)
};

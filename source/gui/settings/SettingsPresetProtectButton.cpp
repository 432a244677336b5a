#include "SettingsPresetProtectButton.h"

namespace
{
    void addBody (juce::Path& path)
    {
        path.addRoundedRectangle (64.0f, 224.0f, 384.0f, 256.0f, 22.0f);
    }

    std::unique_ptr<juce::Drawable> drawableOf (const juce::Path& path)
    {
        auto drawable = std::make_unique<juce::DrawablePath>();
        drawable->setPath (path);
        drawable->setFill (juce::Colours::black);
        return drawable;
    }
}

// Both shackles share the left leg, the top of the arch and the inner edge
// back down into the body; only the right leg differs.
namespace
{
    void beginShackle (juce::Path& path)
    {
        path.startNewSubPath (108.0f, 240.0f);
        path.lineTo (108.0f, 180.0f);
        path.cubicTo (108.0f, 90.0f, 170.0f, 32.0f, 256.0f, 32.0f);
    }

    void endShackle (juce::Path& path)
    {
        path.cubicTo (202.0f, 83.0f, 161.0f, 120.0f, 161.0f, 180.0f);
        path.lineTo (161.0f, 240.0f);
        path.closeSubPath();
        addBody (path);
        path.setUsingNonZeroWinding (true);
    }
}

juce::Path Settings::PresetProtectButton::createClosedLock()
{
    // One U-shaped outline whose legs reach into the body, so the arch's
    // inside stays empty.
    juce::Path path;
    beginShackle (path);
    path.cubicTo (342.0f, 32.0f, 404.0f, 90.0f, 404.0f, 180.0f);
    path.lineTo (404.0f, 240.0f);
    path.lineTo (351.0f, 240.0f);
    path.lineTo (351.0f, 180.0f);
    path.cubicTo (351.0f, 120.0f, 310.0f, 83.0f, 256.0f, 83.0f);
    endShackle (path);
    return path;
}

juce::Path Settings::PresetProtectButton::createOpenLock()
{
    // The right leg stops 64 units above the body, so the lock reads as open.
    juce::Path path;
    beginShackle (path);
    path.cubicTo (342.0f, 32.0f, 400.0f, 90.0f, 400.0f, 160.0f);
    path.lineTo (347.0f, 160.0f);
    path.cubicTo (347.0f, 118.0f, 310.0f, 83.0f, 256.0f, 83.0f);
    endShackle (path);
    return path;
}

Settings::PresetProtectButton::PresetProtectButton()
    : juce::DrawableButton ("presetProtect", juce::DrawableButton::ImageFitted)
{
    const auto open = drawableOf (createOpenLock());
    const auto closed = drawableOf (createClosedLock());
    setImages (open.get(), nullptr, nullptr, nullptr, closed.get());
    setEdgeIndent (4);
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    setClickingTogglesState (true);
}

void Settings::PresetProtectButton::colourTab (juce::Component& tab, const juce::String& tabName, bool locked)
{
    auto* tabs = tab.findParentComponentOfClass<juce::TabbedComponent>();

    if (tabs == nullptr)
        return;

    const auto names = tabs->getTabNames();
    const int index = names.indexOf (tabName);

    if (index >= 0)
        tabs->setTabBackgroundColour (index, locked ? juce::Colour (0xb6d3b622) : juce::Colours::white.withAlpha (0.3f));
}

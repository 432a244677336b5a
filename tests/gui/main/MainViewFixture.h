#pragma once

// The main view's test fixture: a prepared processor, its editor opened on
// demand, and helpers to feed it a tone and to look at what it draws.

#include "gui/main/DorvikAudioProcessorEditor.h"
#include "processor/DorvikAudioProcessor.h"
#include "support/FreshUserFolder.h"
#include "support/OnScreen.h"
#include "support/Snapshot.h"
#include "support/TestSignals.h"
#include "UserEvents.h"

#include <gtest/gtest.h>

class MainView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OnScreen::ignoreXErrors(); // before any window a test opens, the floating settings included
        FreshUserFolder::clear();
        processor = std::make_unique<DorvikAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);
        processor->timerCallback();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        FreshUserFolder::clear();
    }

    GuiContainer& openEditor()
    {
        editor = std::make_unique<DorvikAudioProcessorEditor> (*processor);

        // A screen larger than any window the tests make: they check the
        // sizes themselves; fitting a smaller screen has a test of its own.
        editor->setScreenArea (juce::Rectangle<int> (0, 0, 1 << 16, 1 << 16));
        if (editorOnScreen)
            OnScreen::show (*editor);

        container().refresh();
        Snapshot::deliverMessages();
        return container();
    }

    GuiContainer& container() { return editor->getContainer(); }

    // The user drags the window's resize corner until the window has that
    // size.
    void resizeByTheCorner (int width, int height)
    {
        juce::ResizableCornerComponent* corner = nullptr;

        for (auto* child : editor->getChildren())
            if (auto* c = dynamic_cast<juce::ResizableCornerComponent*> (child))
                corner = c;

        ASSERT_NE (corner, nullptr);
        const juce::Point<float> from (2.0f, 2.0f);
        const auto to = from + juce::Point<float> ((float) (width - editor->getWidth()), (float) (height - editor->getHeight()));
        UserEvents::drag (static_cast<juce::Component&> (*corner), from, { to });
    }

    juce::Rectangle<int> boundsOf (const juce::String& name) { return container().getChild (name).getBounds(); }

    void measure (double levelDb, double seconds)
    {
        const auto signal = TestSignals::sine (2, { 0, 1 }, 1000.0, levelDb, 48000.0, (int) (seconds * 48000.0));
        juce::MidiBuffer midi;
        TestSignals::feed (signal, 0, signal.getNumSamples(), 512, [&] (const auto& block)
        {
            auto copy = block;
            processor->processBlock (copy, midi);
        });
    }

    // How many pixels of area the predicate holds for.
    template <typename Predicate>
    static int countPixels (const juce::Image& image, juce::Rectangle<int> area, Predicate predicate)
    {
        int count = 0;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += predicate (image.getPixelAt (x, y)) ? 1 : 0;

        return count;
    }

    // Counts the changes of the state that the processor reports to its host.
    struct HostNotifications : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            count += details.nonParameterStateChanged ? 1 : 0;
        }

        int count = 0;
    };

    std::unique_ptr<DorvikAudioProcessor> processor;
    std::unique_ptr<DorvikAudioProcessorEditor> editor;

    // Set by the fixtures whose tests type: only a window on the screen, as
    // the user's is, takes the keyboard focus that a text field asks for. The
    // others stay off it, where the snapshots show no focus.
    bool editorOnScreen = false;
};


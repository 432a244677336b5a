#pragma once

// Synthetic input for the adjustment section's widgets: mouse events with
// modifier keys and time stamps, and a record of the host gestures and
// parameter changes a processor reports to its host.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace UserEvents
{
    inline juce::MouseEvent mouse (juce::Component& component, juce::Point<float> position,
                                   juce::Point<float> downPosition, juce::ModifierKeys mods = {},
                                   juce::Time time = juce::Time::getCurrentTime(), int clicks = 1)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, time, downPosition,
                                 time, clicks, position != downPosition);
    }

    inline juce::MouseWheelDetails wheel (float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        return details;
    }

    // A press at from, moves to each point, release at the last.
    template <typename Target>
    void drag (Target& target, juce::Point<float> from, std::initializer_list<juce::Point<float>> path,
               juce::ModifierKeys mods = {})
    {
        const auto down = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        target.mouseDown (mouse (target, from, from, down));
        auto last = from;

        for (auto point : path)
        {
            target.mouseDrag (mouse (target, point, from, down));
            last = point;
        }

        target.mouseUp (mouse (target, last, from, mods));
    }

    // Gestures and changes as the host hears them, per parameter index.
    struct HostRecord : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            ++begins[index];
            ++open[index];
            inside[index] = true;
        }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            ++ends[index];
            --open[index];
            inside[index] = open[index] > 0;
        }

        std::map<int, int> begins, ends, changes, open;
        std::map<int, bool> inside;
    };
}

#pragma once

#include "MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Renders components the way the screen would show them, and keeps the
// pictures as test artefacts (build/.../snapshots) for a reviewer to open.
namespace Snapshot
{
    // Delivers the asynchronous notifications of juce::Value listeners.
    inline void deliverMessages()
    {
        for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

    // Delivers messages (timers among them) until the condition holds, or
    // gives up after the time-out; returns whether it holds.
    template <typename Condition>
    bool waitUntil (Condition condition, int timeoutMs = 10000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            deliverMessages();
            juce::Thread::sleep (2);
        }

        return true;
    }

    inline juce::Image render (juce::Component& component)
    {
        deliverMessages();
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    inline void save (const juce::Image& image, const juce::String& name)
    {
        const auto folder = juce::File (DORVIK_SNAPSHOT_DIR);
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    // A mouse event at position for a press that began at downPosition.
    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::Point<float> downPosition, juce::ModifierKeys modifiers = {})
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now, 1,
                                 position != downPosition);
    }
}

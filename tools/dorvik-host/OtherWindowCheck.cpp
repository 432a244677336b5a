#include "OtherWindowCheck.h"

#include "Watchdog.h"
#include "XWindowProbe.h"

#include <cstring>
#include <iostream>
#include <vector>

// Xlib last: its macros collide with names in the framework's headers.
#include <X11/Xlib.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // The windows repaint at the editor's 20 Hz once readings come, a
    // reading within 400 ms of audio; far longer only on a machine so loaded
    // that the check means nothing.
    constexpr int repaintTimeoutMilliseconds = 20000;

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
            return false;

        const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (first.getLinePointer (y), second.getLinePointer (y), (size_t) (a.getWidth() * first.pixelStride)) != 0)
                return false;

        return true;
    }
}

// One instance as the host holds it: prepared, its window on the screen,
// and the plug-in's own X window found inside it.
class OtherWindowCheck::Instance
{
public:
    Instance (std::unique_ptr<juce::AudioPluginInstance> created, juce::Point<int> position)
        : plugin (std::move (created))
    {
        juce::AudioProcessor::BusesLayout stereo;
        stereo.inputBuses.add (juce::AudioChannelSet::stereo());
        stereo.outputBuses.add (juce::AudioChannelSet::stereo());
        plugin->setBusesLayout (stereo);
        plugin->prepareToPlay (sampleRate, blockSize);

        window = std::make_unique<juce::DocumentWindow> ("Dorvik 2", juce::Colours::black,
                                                         juce::DocumentWindow::closeButton, true);
        window->setUsingNativeTitleBar (true);
        window->setContentOwned (plugin->createEditorIfNeeded(), true);
        window->setTopLeftPosition (position);
        window->setVisible (true);
    }

    ~Instance()
    {
        // The editor goes first, as hosts close it before deleting the
        // instance.
        window.reset();
        plugin.reset();
    }

    // The plug-in's window inside the host's, or 0 while it is not shown.
    XWindowProbe::XWindow findPluginWindow (Display* display) const
    {
        const auto* peer = window->getPeer();
        const auto* content = window->getContentComponent();

        if (peer == nullptr || content == nullptr)
            return 0;

        return XWindowProbe::findViewableWindowOfSize (display, (Window) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                                       content->getWidth(), content->getHeight());
    }

    juce::Image grab (Display* display) const
    {
        const auto shown = findPluginWindow (display);
        const auto* content = window->getContentComponent();
        return shown != 0 ? XWindowProbe::grab (display, shown, content->getLocalBounds()) : juce::Image();
    }

    int bottom() const { return window->getBottom(); }

    // A block of noise at about -20 dBFS, as a track plays.
    void process (juce::Random& random)
    {
        buffer.setSize (2, blockSize, false, false, true);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, (random.nextFloat() - 0.5f) * 0.3f);

        plugin->processBlock (buffer, midi);
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

OtherWindowCheck::OtherWindowCheck (InstanceFactory create) : createInstance (std::move (create))
{
}

bool OtherWindowCheck::expect (bool condition, const juce::String& what)
{
    std::cout << (condition ? "PASS  " : "FAIL  ") << what << std::endl;
    allPassed = allPassed && condition;
    return condition;
}

bool OtherWindowCheck::run()
{
    const Watchdog watchdog (240, "the other window check");
    std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (! expect (display != nullptr, "a display to look at"))
        return false;

    // Without a window manager the framework asks for properties that only
    // a window manager creates; a host lives with the errors.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    std::vector<std::unique_ptr<Instance>> instances;

    for (int i = 0; i < 2; ++i)
    {
        auto created = createInstance();

        if (! expect (created != nullptr && created->hasEditor(), "instance " + juce::String (i + 1) + " is created, with an editor"))
            return false;

        const auto top = instances.empty() ? 20 : instances.back()->bottom() + 40;
        instances.push_back (std::make_unique<Instance> (std::move (created), juce::Point<int> (20, top)));
    }

    // The audio keeps pace with the clock, as a host's transport does,
    // whatever the message loop costs in between.
    juce::Random random (36);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    double samplesPlayed = 0.0;

    const auto playAndWait = [&] (const std::function<bool()>& condition, int timeoutMilliseconds)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

        for (;;)
        {
            while (samplesPlayed < (juce::Time::getMillisecondCounterHiRes() - start) * sampleRate / 1000.0)
            {
                for (auto& instance : instances)
                    instance->process (random);

                samplesPlayed += blockSize;
            }

            if (condition())
                return true;

            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
    };

    // A window repaints when what it shows differs from what it showed
    // when asked.
    const auto repaints = [&] (const Instance& instance)
    {
        const auto before = instance.grab (display.get());
        return before.isValid()
            && playAndWait ([&]
                            {
                                const auto now = instance.grab (display.get());
                                return now.isValid() && ! samePixels (now, before);
                            },
                            repaintTimeoutMilliseconds);
    };

    const auto shown = [&] (const Instance& instance) { return instance.findPluginWindow (display.get()) != 0; };

    for (size_t i = 0; i < instances.size(); ++i)
    {
        const auto name = "window " + juce::String ((int) i + 1);

        if (! expect (playAndWait ([&] { return shown (*instances[i]); }, repaintTimeoutMilliseconds), name + " is shown"))
        {
            std::cout << XWindowProbe::describeWindows (display.get(), XWindowProbe::rootOf (display.get()));
            return false;
        }

        // Twice: the first change may be the window's first paint.
        expect (repaints (*instances[i]) && repaints (*instances[i]), name + " shows the audio as it plays");
    }

    if (! allPassed)
        return false;

    // The first instance goes with its window open.
    instances.erase (instances.begin());

    // Three times: drawing the plug-in sent before the first instance went
    // may still reach the X server after it.
    const auto& other = *instances.front();
    expect (repaints (other) && repaints (other) && repaints (other),
            "the other window goes on showing the audio after the first instance went with its window open");

    instances.clear();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return allPassed;
}

/*
 * Plays a plug-in instance from several host threads at once, as a host does. An AudioThread feeds
 * tone blocks to each instance added to it, HostThreads repeat automation or state calls with
 * random pauses, and the message thread opens editors and pumps messages between them. Each of the
 * four checks resets allPassed, holds a Watchdog, reports every result through expect and returns
 * allPassed. Instances are removed from the audio thread before they are destroyed. Threads that
 * call into an instance are stopped before this thread processes audio itself.
 */
#include "ConcurrentHostChecks.h"

#include "AllocationCounter.h"
#include "Watchdog.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace
{
    // Every instance is prepared with these values, and the soak converts its block count into
    // minutes of audio from them.
    constexpr double hostSampleRate = 48000.0;
    constexpr int hostBlockSize = 256;

    // Maps -60 to +60 dB onto 0 to 1: +4.5 dB gives 64.5 / 120 = 0.5375.
    float normalisedGain (float decibels) { return (decibels + 60.0f) / 120.0f; }
    // Maps -60 to 0 LUFS onto 0 to 1: -30 gives 0.5. Reads go back the other way as value * 60 -
    // 60.
    float normalisedTarget (float lufs) { return (lufs + 60.0f) / 60.0f; }
    // Group n becomes n / 32, so group 32 is 1.0 and group 0 is 0.
    float normalisedGroup (int group) { return (float) group / 32.0f; }

    // A tone whose phase runs on from block to block.
    struct SineFeed
    {
        // Each sample moves the phase 0.13 rad on, wrapped at 2π. Channel ch is offset by ch
        // radians, so the two channels differ. Only the first numSamples are written, and the
        // phase carries over to the next call.
        void fill (juce::AudioBuffer<float>& buffer, int numSamples)
        {
            for (int i = 0; i < numSamples; ++i, phase = std::fmod (phase + 0.13, 2.0 * juce::MathConstants<double>::pi))
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    buffer.setSample (ch, i, (float) (0.1 * std::sin (phase + ch)));
        }

        double phase = 0.0;
    };

    // Looks at the first numSamples of each channel only, matching what fill wrote.
    bool allFinite (const juce::AudioBuffer<float>& buffer, int numSamples)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return false;

        return true;
    }

    // Resources of this process, as /proc shows them.
    struct Resources
    {
        // The second field of statm is the resident size in pages, multiplied here by the page
        // size. The entries under fd count open descriptors and those under task count threads,
        // this checker's own included.
        static Resources now()
        {
            Resources r;
            const auto statm = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), false);
            r.residentBytes = statm[1].getLargeIntValue() * (juce::int64) ::sysconf (_SC_PAGESIZE);
            r.openFiles = juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
            r.threads = juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
            return r;
        }

        juce::String toString() const
        {
            // Integer division: a size under 1 MB shows as 0.
            return juce::String (residentBytes / (1024 * 1024)) + " MB resident, " + juce::String (openFiles)
                 + " open files, " + juce::String (threads) + " threads";
        }

        juce::int64 residentBytes = 0;
        int openFiles = 0;
        int threads = 0;
    };
}

//==============================================================================
// The host's audio thread: every instance it holds gets a block of a tone,
// one after the other, as fast as they take them. Instances are added and
// removed under the host's own lock, never inside a plug-in call.
class ConcurrentHostChecks::AudioThread
{
public:
    // The thread member is declared last, so it starts only after blockSize, the mutex and the
    // flags exist.
    explicit AudioThread (int samplesPerBlock)
        : blockSize (samplesPerBlock), thread ([this] { run(); })
    {
    }

    ~AudioThread() { stop(); }

    // Taking the lock waits out a pass that is under way.
    void add (juce::AudioPluginInstance& instance)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        instances.push_back (&instance);
    }

    void remove (juce::AudioPluginInstance& instance)
    {
        // Once this returns, the audio thread is not inside this instance and will not call it
        // again, so the caller may destroy it.
        const std::lock_guard<std::mutex> lock (mutex);
        instances.erase (std::remove (instances.begin(), instances.end(), &instance), instances.end());
    }

    void stop()
    {
        // Safe to call twice: the destructor calls it again and joinable() is then false.
        running = false;

        if (thread.joinable())
            thread.join();
    }

    int getBlocks() const { return blocks.load(); }
    int getNonFiniteBlocks() const { return nonFiniteBlocks.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        SineFeed tone;

        while (running)
        {
            {
                // The lock is held across the whole pass, so add and remove happen only between
                // passes.
                const std::lock_guard<std::mutex> lock (mutex);

                for (auto* instance : instances)
                {
                    // processBlock works in place, so the tone is refilled for each instance.
                    // Otherwise an instance would get the previous one's output. The phase runs on
                    // across instances.
                    tone.fill (buffer, blockSize);
                    instance->processBlock (buffer, midi);

                    if (! allFinite (buffer, blockSize))
                        nonFiniteBlocks.fetch_add (1);

                    // Counts blocks over all instances, not passes.
                    blocks.fetch_add (1);
                }
            }

            // Gives add, remove and stop a chance between passes.
            std::this_thread::yield();
        }
    }

    const int blockSize;
    std::mutex mutex;
    std::vector<juce::AudioPluginInstance*> instances;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, nonFiniteBlocks { 0 };
    std::thread thread;
};

//==============================================================================
// One of the host's own threads (automation, project saving): runs an action
// again and again with random pauses until stopped.
class ConcurrentHostChecks::HostThread
{
public:
    // As in AudioThread, the thread is declared last and starts only after the action, the pause
    // limit and the Random are set.
    HostThread (std::function<void (juce::Random&)> actionToRun, int maxPauseMicroseconds, juce::int64 seed)
        : action (std::move (actionToRun)), maxPause (maxPauseMicroseconds), random (seed), thread ([this] { run(); })
    {
    }

    ~HostThread() { stop(); }

    // The framework's VST3 hosting takes the message manager's lock for a
    // state call, so an action in progress may be waiting for the message
    // thread: the message thread keeps dispatching until the action is done.
    void stop()
    {
        running = false;

        // finished is set only once run has left its loop, that is, after the last action has
        // returned.
        while (! finished)
        {
            // On the message thread, a blocked action can only finish if messages keep being
            // dispatched. Any other thread simply polls.
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        if (thread.joinable())
            thread.join();
    }

    int getActions() const { return actions.load(); }

private:
    void run()
    {
        while (running)
        {
            // Each thread has its own Random with its own seed, so the sequence of choices repeats
            // from run to run, though the timing does not.
            action (random);
            actions.fetch_add (1);
            // Pauses of 0 to maxPause - 1 microseconds.
            std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (maxPause)));
        }

        finished = true;
    }

    std::function<void (juce::Random&)> action;
    const int maxPause;
    juce::Random random;
    std::atomic<bool> running { true }, finished { false };
    std::atomic<int> actions { 0 };
    std::thread thread;
};

//==============================================================================
ConcurrentHostChecks::ConcurrentHostChecks (InstanceFactory factory, const juce::String& formatName,
                                            const juce::File& path)
    : createInstance (std::move (factory)), format (formatName), pluginPath (path)
{
}

void ConcurrentHostChecks::print (const juce::String& line)
{
    // std::endl flushes, so each line is out before a hang or crash.
    std::cout << line << std::endl;
}

bool ConcurrentHostChecks::expect (bool condition, const juce::String& what)
{
    print ((condition ? "PASS  " : "FAIL  ") + what);
    // Once one expectation fails, allPassed stays false until a check resets it.
    allPassed = allPassed && condition;
    return condition;
}

void ConcurrentHostChecks::pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::AudioProcessorParameter* ConcurrentHostChecks::findParameter (juce::AudioPluginInstance& instance,
                                                                    const juce::String& name)
{
    // Matches the exact name, up to 100 characters, and returns the first match or nullptr.
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

void ConcurrentHostChecks::setParameter (juce::AudioPluginInstance& instance, const juce::String& name,
                                         float normalisedValue)
{
    // An unknown name changes nothing, and nothing is reported.
    if (auto* parameter = findParameter (instance, name))
    {
        // The change is wrapped in a gesture, as host automation does.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalisedValue);
        parameter->endChangeGesture();
    }
}

float ConcurrentHostChecks::parameterValue (juce::AudioPluginInstance& instance, const juce::String& name)
{
    auto* parameter = findParameter (instance, name);
    // NaN for a missing parameter, so every "differs by less than" test on it fails.
    return parameter != nullptr ? parameter->getValue() : std::numeric_limits<float>::quiet_NaN();
}

std::unique_ptr<juce::DocumentWindow> ConcurrentHostChecks::openEditor (juce::AudioPluginInstance& instance)
{
    // JUCE's VST2 hosting opens a plug-in's window only once its own is on
    // the desktop, and there the plug-in's X calls fail (BadAtom) on the
    // virtual display. Off the desktop it merely asks for the size, and that
    // alone makes the framework's VST2 wrapper stop the plug-in's message
    // thread until the instance goes: its timers would never run again. So
    // the VST2 runs these checks without a window.
    if (format == "VST")
    {
        if (! windowNoteShown)
            print ("not applicable to VST in this host: the plug-in window (it cannot be opened on the virtual display)");

        // The note is printed once per object, however often the checks ask for a window.
        windowNoteShown = true;
        return {};
    }

    auto window = std::make_unique<juce::DocumentWindow> ("Dorvik 2", juce::Colours::black,
                                                         juce::DocumentWindow::closeButton, false);
    window->setUsingNativeTitleBar (true);
    // The window owns the editor and resizes to it; resetting the window deletes the editor.
    window->setContentOwned (instance.createEditorIfNeeded(), true);
    window->setVisible (true);
    return window;
}

std::unique_ptr<juce::AudioPluginInstance> ConcurrentHostChecks::createPrepared()
{
    // The factory may return null, and that is passed on to the caller.
    auto instance = createInstance();

    if (instance != nullptr)
    {
        juce::AudioProcessor::BusesLayout stereo;
        stereo.inputBuses.add (juce::AudioChannelSet::stereo());
        stereo.outputBuses.add (juce::AudioChannelSet::stereo());
        // The stereo layout is set before prepareToPlay, so the instance is prepared for two
        // channels in and out.
        instance->setBusesLayout (stereo);
        instance->prepareToPlay (hostSampleRate, hostBlockSize);
    }

    return instance;
}

//==============================================================================
bool ConcurrentHostChecks::checkThreads()
{
    allPassed = true;
    const Watchdog watchdog (180, "the threads check");
    auto instance = createPrepared();

    if (! expect (instance != nullptr, "an instance is created"))
        return false;

    auto& plugin = *instance;
    AudioThread audio (hostBlockSize);
    // The audio thread is already running when the instance joins it.
    audio.add (plugin);

    struct Stored
    {
        float target, gain, enabled, group;
    };

    // Two states that differ in every stored parameter. VST3 hands parameters
    // over with the blocks, and the plug-in takes some on its timer.
    const auto stateWith = [&] (const Stored& s)
    {
        setParameter (plugin, "Adjustment target", s.target);
        setParameter (plugin, "Adjustment gain", s.gain);
        setParameter (plugin, "Enable adjustment gain", s.enabled);
        setParameter (plugin, "Sync group", s.group);
        // Omitting this wait would let the saved state miss values the plug-in's timer has not yet
        // taken.
        pumpMessages (400);
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        return state;
    };

    // First: target 0.5, gain 0.5375, enabled, group 3 / 32. Second: target 0.8, gain 0.4375,
    // disabled, group 5 / 32.
    const Stored firstValues { normalisedTarget (-30.0f), normalisedGain (4.5f), 1.0f, normalisedGroup (3) };
    const Stored secondValues { normalisedTarget (-12.0f), normalisedGain (-7.5f), 0.0f, normalisedGroup (5) };
    const auto first = stateWith (firstValues);
    const auto second = stateWith (secondValues);

    {
        // Automation of every parameter: the triggers rise and fall, the
        // group moves among a few.
        HostThread automation ([&] (juce::Random& random)
        {
            // Changes one of the first seven parameters at most, with pauses under 3 ms and seed
            // 19.
            auto& parameters = plugin.getParameters();
            // For a pointer array, JUCE's operator[] gives nullptr for an index it does not hold,
            // and that case is skipped.
            auto* parameter = parameters[random.nextInt (juce::jmin (7, parameters.size()))];

            if (parameter == nullptr)
                return;

            const auto name = parameter->getName (100);

            if (name == "Reset" || name == "Adjust")
            {
                // The trigger is held for 0 to 199 ms and then released, so the plug-in sees a
                // full rise and fall.
                parameter->setValueNotifyingHost (1.0f);
                std::this_thread::sleep_for (std::chrono::milliseconds (random.nextInt (200)));
                parameter->setValueNotifyingHost (0.0f);
            }
            else if (name == "Sync group")
            {
                // Only groups 0 to 4.
                parameter->setValueNotifyingHost (normalisedGroup (random.nextInt (5)));
            }
            else
            {
                parameter->setValueNotifyingHost (random.nextFloat());
            }
        }, 3000, 19);

        // Project saving and loading on a worker thread.
        HostThread states ([&] (juce::Random& random)
        {
            // Half the calls save; the other half restore one of the two prepared states, chosen
            // at random, with pauses under 20 ms.
            if (random.nextBool())
            {
                juce::MemoryBlock state;
                plugin.getStateInformation (state);
            }
            else
            {
                const auto& state = random.nextBool() ? first : second;
                plugin.setStateInformation (state.getData(), (int) state.getSize());
            }
        }, 20000, 20);

        // The message thread: the editor opens and closes meanwhile.
        for (int round = 0; round < 10; ++round)
        {
            // For VST this is empty, and the round just pumps messages.
            auto window = openEditor (plugin);
            pumpMessages (250);
            window.reset();
            pumpMessages (100);
        }

        // Each thread must have acted at least once before the closing brace. There the HostThread
        // destructors stop the threads, and their stop pumps messages while they wait.
        while (automation.getActions() == 0 || states.getActions() == 0 || audio.getBlocks() == 0)
            pumpMessages (10);

        print ("     " + juce::String (audio.getBlocks()) + " blocks, " + juce::String (automation.getActions())
               + " automation changes, " + juce::String (states.getActions()) + " state calls");
    }

    // The automation may have left Pause at any value; the gain check below needs the audio
    // running.
    setParameter (plugin, "Pause", 0.0f);
    // Counted over the whole run, all the concurrency above included.
    expect (audio.getNonFiniteBlocks() == 0, "every output block is finite ("
                                                 + juce::String (audio.getNonFiniteBlocks()) + " were not)");

    // The host has the last word: the first state, restored from a worker
    // thread while the audio runs.
    std::atomic<bool> restored { false };
    // The restore runs off the message thread while this thread keeps dispatching, so a call that
    // waits for the message thread can finish.
    std::thread restorer ([&] { plugin.setStateInformation (first.getData(), (int) first.getSize()); restored = true; });

    while (! restored)
        pumpMessages (5);

    restorer.join();

    const auto readsFirst = [&] (const juce::String& when)
    {
        // The four parameters the first state stored, compared within 1e-4. A parameter that
        // cannot be found reads NaN and is listed as wrong.
        const std::pair<const char*, float> wanted[] = {
            { "Adjustment target", firstValues.target }, { "Adjustment gain", firstValues.gain },
            { "Enable adjustment gain", firstValues.enabled }, { "Sync group", firstValues.group },
        };
        juce::StringArray wrong;

        for (const auto& [name, value] : wanted)
            if (const float actual = parameterValue (plugin, name); ! (std::abs (actual - value) < 1.0e-4f))
                wrong.add (juce::String (name) + " " + juce::String (actual, 4) + " instead of " + juce::String (value, 4));

        expect (wrong.isEmpty(), "the state restored from a worker thread holds " + when
                                     + (wrong.isEmpty() ? juce::String() : " (" + wrong.joinIntoString (", ") + ")"));
    };

    // Checked twice: a timer that brings back older values would pass the first read and fail the
    // second.
    readsFirst ("right after the call");
    pumpMessages (500);
    readsFirst ("after the timers ran");

    // The plug-in's timer still acts: a target the host sets reaches the
    // state the host saves next (the VST2 chunk is the plug-in's own).
    if (format == "VST")
    {
        setParameter (plugin, "Adjustment target", normalisedTarget (-25.0f));
        pumpMessages (500);
        juce::MemoryBlock chunk;
        // Reads the plug-in's chunk directly. getXmlFromBinary gives null for data not in JUCE's
        // binary XML form, and that is reported as "no state".
        juce::VSTPluginFormat::getChunkData (&plugin, chunk, false);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        const auto saved = xml != nullptr ? xml->getStringAttribute ("integratedTarget") : juce::String ("no state");
        expect (saved == "-25.0", "a target set afterwards reaches the saved state (" + saved + ")");
        // Brings the first target back, so the gain check runs on the restored state.
        setParameter (plugin, "Adjustment target", firstValues.target);
        pumpMessages (300);
    }
    // From here on this thread calls processBlock itself, so the audio thread must be stopped
    // first.
    audio.stop();

    // What comes out is the input times the restored gain.
    juce::AudioBuffer<float> input (2, hostBlockSize), output (2, hostBlockSize);
    juce::MidiBuffer midi;
    SineFeed tone;
    // +4.5 dB as a factor, about 1.679.
    const double factor = std::pow (10.0, 4.5 / 20.0);
    double worst = 0.0, heardDb = 0.0;

    for (int block = 0; block < 20; ++block)
    {
        tone.fill (input, hostBlockSize);
        output.makeCopyOf (input, true);
        plugin.processBlock (output, midi);

        if (block > 4)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < hostBlockSize; ++i)
                {
                    const double expected = (double) input.getSample (ch, i) * factor;
                    // Dividing by |expected| + 1e-3 keeps samples near zero from inflating the
                    // figure. For an expected 0.1, an error of 1e-6 counts as about 9.9e-6.
                    worst = juce::jmax (worst, std::abs ((double) output.getSample (ch, i) - expected) / (std::abs (expected) + 1.0e-3));
                }

        // Channel 0 of the last block only. It is printed for reading and is not tested.
        if (block == 19)
            heardDb = juce::Decibels::gainToDecibels ((double) output.getRMSLevel (0, 0, hostBlockSize))
                    - juce::Decibels::gainToDecibels ((double) input.getRMSLevel (0, 0, hostBlockSize));

        // Lets the plug-in's timers run between blocks.
        pumpMessages (2);
    }

    expect (worst < 1.0e-5, "the output is the input times the restored +4.5 dB (largest relative deviation "
                                + juce::String (worst, 9) + ", " + juce::String (heardDb, 2) + " dB heard)");

    // Takes the instance out of group 3, where the restored state put it, before releasing it.
    setParameter (plugin, "Sync group", 0.0f);
    pumpMessages (150);
    plugin.releaseResources();
    return allPassed;
}

//==============================================================================
bool ConcurrentHostChecks::checkManyInstances()
{
    allPassed = true;
    const Watchdog watchdog (240, "the many-instances check");

    // A VST3 bundle's binary lies inside it.
    auto binary = pluginPath;

    // Takes the last .so the recursive search returns; a plain file path is used as it is.
    if (binary.isDirectory())
        for (const auto& child : binary.findChildFiles (juce::File::findFiles, true, "*.so"))
            binary = child;

    // Hold the binary so that the sync registry would outlive its last
    // instance, as it does in hosts that keep plug-in modules loaded.
    void* module = ::dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    // A failed dlopen only fails this expectation; the instances are still created, and dlclose is
    // skipped.
    expect (module != nullptr, "the binary stays loaded across its instances");

    // Group 32 is the top normalised value, 1.0.
    const int groups[] = { 1, 8, 16, 32 };

    struct Member
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        int group;
    };

    std::vector<Member> members;
    AudioThread audio (hostBlockSize);
    juce::Random random (32);
    int created = 0, destroyed = 0;

    const auto create = [&] (int group)
    {
        auto plugin = createPrepared();

        if (plugin == nullptr)
            return;

        // The group is set before the instance joins the audio thread.
        setParameter (*plugin, "Sync group", normalisedGroup (group));
        audio.add (*plugin);
        // The Member owns the instance. destroyOne removes it from the audio thread before erase
        // destroys it.
        members.push_back ({ std::move (plugin), group });
        ++created;
        // Pauses of 0 to 29 ms between arrivals.
        pumpMessages (random.nextInt (30));
    };

    const auto destroyOne = [&]
    {
        // Requires a non-empty members: nextInt needs a positive range.
        const int index = random.nextInt ((int) members.size());
        audio.remove (*members[(size_t) index].plugin);
        members.erase (members.begin() + index);
        ++destroyed;
        pumpMessages (random.nextInt (30));
    };

    // Eight per group, in random order; then rounds of random departures and
    // arrivals while the others play.
    std::vector<int> order;

    // Thirty-two entries, eight of each group, cycling through the four.
    for (int i = 0; i < 32; ++i)
        order.push_back (groups[i % 4]);

    // Fisher–Yates shuffle with the seeded Random, so the order is the same on every run.
    for (int i = 31; i > 0; --i)
        std::swap (order[(size_t) i], order[(size_t) random.nextInt (i + 1)]);

    for (const int group : order)
        create (group);

    // 32 only if every factory call returned an instance.
    expect ((int) members.size() == 32, "32 instances run at once (" + juce::String ((int) members.size()) + ")");

    // Three rounds of 12 departures, each followed by arrivals in random groups until there are 32
    // again, so the groups end up of unequal size.
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 12; ++i)
            destroyOne();

        while (members.size() < 32)
            create (groups[random.nextInt (4)]);
    }

    pumpMessages (500);

    // One member of each group sets a target of its own; every member of
    // that group follows, no member of another does.
    for (int g = 0; g < 4; ++g)
    {
        std::vector<Member*> inGroup;

        for (auto& m : members)
            if (m.group == groups[g])
                inGroup.push_back (&m);

        // A group may have lost all its members in the rounds; it then gets no target.
        if (! inGroup.empty())
            setParameter (*inGroup[(size_t) random.nextInt ((int) inGroup.size())]->plugin, "Adjustment target",
                          normalisedTarget (-21.0f - (float) g));
    }

    pumpMessages (600);
    juce::StringArray notFollowing;

    for (auto& m : members)
    {
        // The position of the member's group in groups gives the g its target was set from.
        const int g = (int) (std::find (std::begin (groups), std::end (groups), m.group) - std::begin (groups));
        const float target = parameterValue (*m.plugin, "Adjustment target") * 60.0f - 60.0f;

        // A missing parameter reads NaN and so counts as not following.
        if (! (std::abs (target - (-21.0f - (float) g)) < 0.05f))
            notFollowing.add ("group " + juce::String (m.group) + " member at " + juce::String (target, 1));
    }

    expect (notFollowing.isEmpty(), "each group's target reaches all its members and no others"
                                        + (notFollowing.isEmpty() ? juce::String() : " (" + notFollowing.joinIntoString (", ") + ")"));

    // A pause in group 16 pauses group 16 alone.
    for (auto& m : members)
        if (m.group == 16)
        {
            setParameter (*m.plugin, "Pause", 1.0f);
            // Only the first member of group 16 found is paused.
            break;
        }

    pumpMessages (600);
    juce::StringArray wrongPause;

    for (auto& m : members)
        if ((parameterValue (*m.plugin, "Pause") >= 0.5f) != (m.group == 16))
            wrongPause.add ("group " + juce::String (m.group));

    expect (wrongPause.isEmpty(), "a pause in group 16 pauses its members and no others"
                                      + (wrongPause.isEmpty() ? juce::String() : " (not: " + wrongPause.joinIntoString (", ") + ")"));

    // All remaining members leave, in random order.
    while (! members.empty())
        destroyOne();

    print ("     " + juce::String (created) + " instances created, " + juce::String (destroyed) + " destroyed, "
           + juce::String (audio.getBlocks()) + " blocks");
    expect (audio.getNonFiniteBlocks() == 0, "every output block is finite");

    // The groups are empty now: a newcomer in each keeps its own target and
    // is not paused, because it seeds the group instead of adopting what
    // the last instances left.
    for (const int group : groups)
        create (group);

    pumpMessages (600);
    juce::StringArray adopted;

    for (auto& m : members)
    {
        const float target = parameterValue (*m.plugin, "Adjustment target") * 60.0f - 60.0f;

        // Passes only if the newcomer's target is at or above -20.5 LUFS, which none of the
        // targets -21 to -24 is, and it is not paused.
        if (target < -20.5f || parameterValue (*m.plugin, "Pause") >= 0.5f)
            adopted.add ("group " + juce::String (m.group) + ": target " + juce::String (target, 1) + ", pause "
                         + juce::String (parameterValue (*m.plugin, "Pause")));
    }

    expect (adopted.isEmpty(), "after the last member left, a newcomer finds its group empty"
                                   + (adopted.isEmpty() ? juce::String() : " (" + adopted.joinIntoString (", ") + ")"));

    // Every member leaves its group before it is destroyed.
    for (auto& m : members)
        setParameter (*m.plugin, "Sync group", 0.0f);

    pumpMessages (150);

    while (! members.empty())
        destroyOne();

    // Stopped only after every instance is gone from it. The module is closed after that.
    audio.stop();

    if (module != nullptr)
        ::dlclose (module);

    return allPassed;
}

//==============================================================================
bool ConcurrentHostChecks::checkPrepareCycles()
{
    allPassed = true;
    const Watchdog watchdog (180, "the prepare cycles check");
    auto instance = createPrepared();

    if (! expect (instance != nullptr, "an instance is created"))
        return false;

    auto& plugin = *instance;
    // Null for VST, where the cycles run without an editor.
    auto window = openEditor (plugin);
    pumpMessages (200);

    struct Cycle
    {
        double rate;
        int blockSize;
    };

    // From 8 kHz to 384 kHz, with blocks from 1 to 8192 samples. The 8192-sample buffers fit the
    // largest block.
    const Cycle cycles[] = { { 44100.0, 512 }, { 96000.0, 64 }, { 22050.0, 4096 }, { 192000.0, 1024 },
                             { 8000.0, 17 },   { 384000.0, 8192 }, { 88200.0, 1 }, { 48000.0, 512 } };

    juce::AudioBuffer<float> input (2, 8192), output (2, 8192);
    juce::MidiBuffer midi;
    SineFeed tone;

    for (const auto& cycle : cycles)
    {
        const auto what = juce::String (cycle.rate / 1000.0, 2) + " kHz, blocks of " + juce::String (cycle.blockSize);
        // Each new prepare follows a release, with messages dispatched in between.
        plugin.releaseResources();
        pumpMessages (20);
        plugin.prepareToPlay (cycle.rate, cycle.blockSize);
        bool exact = true, finite = true;

        // A fifth of a second, the editor painting in between.
        const auto play = [&] (int numBlocks)
        {
            for (int block = 0; block < numBlocks; ++block)
            {
                tone.fill (input, cycle.blockSize);

                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::copy (output.getWritePointer (ch), input.getReadPointer (ch), cycle.blockSize);

                // Wraps the first blockSize samples of output without copying, so processBlock
                // sees exactly the cycle's block size.
                juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, cycle.blockSize);
                plugin.processBlock (view, midi);

                // memcmp makes the test bit-exact: at unity, not a single bit may change.
                for (int ch = 0; ch < 2; ++ch)
                    exact = exact && std::memcmp (output.getReadPointer (ch), input.getReadPointer (ch),
                                                  sizeof (float) * (size_t) cycle.blockSize) == 0;

                finite = finite && allFinite (view, cycle.blockSize);
            }
        };

        // Blocks in a fifth of a second, at least one. At 44.1 kHz / 512 that is 8820 / 512 = 17;
        // at 384 kHz / 8192 it is 76800 / 8192 = 9; at 88.2 kHz / 1 it is 17640.
        const int blocksPerFifth = juce::jmax (1, (int) (cycle.rate / 5.0) / cycle.blockSize);

        for (int part = 0; part < 4; ++part)
        {
            // Each part is blocksPerFifth / 4 + 1 blocks: 17 gives 5 per part and 20 in all.
            play (blocksPerFifth / 4 + 1);
            pumpMessages (20);
        }

        expect (exact && finite, what + (window != nullptr ? " under the open editor" : "")
                                     + ": the audio passes bit-exact at unity");

        // The framework's VST3 wrapper allocates in its own block handling
        // (JuceVST3Component::processAudio) on every call, before our code
        // runs; the VST2 wrapper does not, so the VST2 counts ours.
        if (AllocationCounter::isAvailable() && format == "VST")
        {
            // The true-peak worker has built its oversampler by now.
            pumpMessages (150);
            // Four more blocks right before arming.
            play (4);
            int allocations = 0;

            {
                // Arms this thread, which is the one calling processBlock here, so the count
                // covers the plug-in's audio path and any other thread's allocations are left out.
                const AllocationCounter::ArmedScope armed;
                // At most 200 blocks are counted.
                play (juce::jmin (200, blocksPerFifth + 1));
                allocations = armed.getAllocations();
            }

            expect (allocations == 0, what + ": the audio thread allocates nothing after warm-up ("
                                          + juce::String (allocations) + " allocations)");
        }
    }

    // Printed once, after all the cycles.
    if (! AllocationCounter::isAvailable())
        print ("not applicable to a sanitizer build: allocation counting");
    else if (format != "VST")
        print ("not applicable to " + format + ": allocation counting (the framework's wrapper allocates per block)");

    window.reset();
    pumpMessages (50);
    plugin.releaseResources();
    return allPassed;
}

//==============================================================================
bool ConcurrentHostChecks::soak (double seconds)
{
    allPassed = true;
    // Allows the run's own length plus 180 s.
    const Watchdog watchdog ((int) seconds + 180, "the soak");
    auto instance = createPrepared();

    if (! expect (instance != nullptr, "an instance is created"))
        return false;

    auto& plugin = *instance;
    AudioThread audio (hostBlockSize);
    audio.add (plugin);

    HostThread automation ([&] (juce::Random& random)
    {
        auto& parameters = plugin.getParameters();
        auto* parameter = parameters[random.nextInt (juce::jmin (7, parameters.size()))];

        if (parameter == nullptr)
            return;

        const auto name = parameter->getName (100);

        // Only groups 0 to 2. Triggers get a random 0 or 1 rather than a pulse; pauses are under
        // 20 ms, seed 7.
        if (name == "Sync group")
            parameter->setValueNotifyingHost (normalisedGroup (random.nextInt (3)));
        else if (name == "Reset" || name == "Adjust")
            parameter->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
        else
            parameter->setValueNotifyingHost (random.nextFloat());
    }, 20000, 7);

    // A save followed at once by a load of what was saved, with pauses of up to 2 s.
    HostThread states ([&] (juce::Random&)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        plugin.setStateInformation (state.getData(), (int) state.getSize());
    }, 2000000, 8);

    // A quarter of the run, at most 60 s: a 100 s soak settles at 25 s, a 600 s one at 60 s.
    const double settleSeconds = juce::jmin (60.0, seconds / 4.0);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = [&] { return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0; };
    std::optional<Resources> settled;
    Resources largest;

    while (elapsed() < seconds)
    {
        {
            // The editor is open for 1.5 s and closed at the brace. Each round takes about 3 s, so
            // the run can overshoot its length by up to one round.
            auto window = openEditor (plugin);
            pumpMessages (1500);
        }

        pumpMessages (1500);

        // Sampled with the editor closed, between its rounds.
        const auto now = Resources::now();

        // The first sample taken after the settling time is the baseline. Every later sample only
        // raises the maxima in largest.
        if (! settled.has_value() && elapsed() >= settleSeconds)
        {
            settled = now;
            print ("     after " + juce::String (juce::roundToInt (elapsed())) + " s: " + now.toString());
        }
        else if (settled.has_value())
        {
            largest.residentBytes = juce::jmax (largest.residentBytes, now.residentBytes);
            largest.openFiles = juce::jmax (largest.openFiles, now.openFiles);
            largest.threads = juce::jmax (largest.threads, now.threads);
        }
    }

    // Each thread is stopped before the final report reads its count. HostThread::stop pumps
    // messages here on the message thread.
    automation.stop();
    states.stop();
    audio.stop();
    // Blocks times 256 / 48000 / 60 gives minutes of audio; with one instance, each block is 256
    // samples of it.
    print ("     " + juce::String (audio.getBlocks()) + " blocks (" + juce::String (audio.getBlocks() * (double) hostBlockSize / hostSampleRate / 60.0, 1)
           + " minutes of audio), " + juce::String (automation.getActions()) + " automation changes, "
           + juce::String (states.getActions()) + " state round trips; largest afterwards: " + largest.toString());

    expect (audio.getNonFiniteBlocks() == 0, "every output block is finite");

    if (expect (settled.has_value(), "the run lasted past its settling time"))
    {
        // The measurement history grows by one record per 100 ms of audio
        // until the next reset, which the automation brings every few
        // seconds: a few megabytes at most.
        constexpr juce::int64 allowedGrowth = 24 * 1024 * 1024;
        // Up to 24 MB of resident growth above the baseline is accepted.
        expect (largest.residentBytes - settled->residentBytes <= allowedGrowth,
                "resident memory stays level (grew by "
                    + juce::String ((largest.residentBytes - settled->residentBytes) / 1024) + " kB)");
        // Up to two descriptors and two threads more than the baseline are accepted.
        expect (largest.openFiles <= settled->openFiles + 2,
                "open files stay level (" + juce::String (settled->openFiles) + ", then up to " + juce::String (largest.openFiles) + ")");
        expect (largest.threads <= settled->threads + 2,
                "threads stay level (" + juce::String (settled->threads) + ", then up to " + juce::String (largest.threads) + ")");
    }

    // Takes the instance out of any group the automation left it in before releasing it.
    setParameter (plugin, "Sync group", 0.0f);
    pumpMessages (150);
    plugin.releaseResources();
    return allPassed;
}

/*
 * Loads the plug-in's LV2 bundle in a test host and checks what a host sees: the declared control
 * ports and their properties, the sync-group scale points, how port writes, saved state and
 * restored state decide the adjustment gain, loudness readings against libebur128, runs without
 * heap allocation, and what the UI sends back to the host. The fixture instantiates the plug-in
 * before each test and feeds it a 1 kHz sine whose phase carries on from block to block. The
 * applied gain is read as the output-to-input ratio at a block's last sample, and separately by
 * searching the decoded saved state. Changes are polled with a ten-second limit, running a block
 * or idling the UI on each try.
 */
#include "Lv2TestHost.h"

#include "../../../tools/dorvik-host/AllocationCounter.h"

#include <ebur128.h>
#include <gtest/gtest.h>
#include <lv2/port-props/port-props.h>
#include <lv2/units/units.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <regex>

namespace
{
    constexpr const char* pluginPrefix = "https://pellwyn.com/plugins/dorvik2:";
    // Unit URIs of the bundle's own, compared as strings with the unit each loudness or true-peak
    // port declares.
    constexpr const char* lufs = "https://pellwyn.com/plugins/dorvik2:unit_LUFS";
    constexpr const char* dbtp = "https://pellwyn.com/plugins/dorvik2:unit_dBTP";
    // An expected default of NaN means the port must declare no default at all; the port test
    // checks for that case with isnan, because NaN never compares equal.
    constexpr float none = std::numeric_limits<float>::quiet_NaN();

    // One row per control port. An empty unit string means the port declares no unit.
    struct ExpectedPort
    {
        const char* symbol;
        const char* name;
        bool isInput;
        float minimum, maximum, defaultValue;
        bool toggled, integer, enumeration;
        // Number of scale points the port declares; the sync group's 33 are the values 0 through
        // 32.
        int scalePoints;
        const char* unit;
    };

    // From the processor's parameters, in the host's order, then the readings.
    const ExpectedPort expectedPorts[] {
        { "reset", "Reset", true, 0, 1, 0, true, false, false, 0, "" },
        { "pause", "Pause", true, 0, 1, 0, true, false, false, 0, "" },
        { "adjust", "Adjust", true, 0, 1, 0, true, false, false, 0, "" },
        { "adjustmentTarget", "Adjustment target", true, -60, 0, -16, false, false, false, 0, lufs },
        { "enableAdjustment", "Enable adjustment gain", true, 0, 1, 1, true, false, false, 0, "" },
        { "adjustmentGain", "Adjustment gain", true, -60, 60, 0, false, false, false, 0, LV2_UNITS__db },
        { "syncGroup", "Sync group", true, 0, 32, 0, false, true, true, 33, "" },
        { "momentary", "Momentary loudness", false, -120, 30, none, false, false, false, 0, lufs },
        { "shortTerm", "Short-term loudness", false, -120, 30, none, false, false, false, 0, lufs },
        { "integrated", "Integrated loudness", false, -120, 30, none, false, false, false, 0, lufs },
        { "loudnessRange", "Loudness range", false, 0, 60, none, false, false, false, 0, LV2_UNITS__db },
        { "maximumTruePeak", "Maximum true peak", false, -120, 30, none, false, false, false, 0, dbtp },
    };

    // Polls without sleeping, so the condition itself must make progress (run a block, idle the
    // UI). The condition is tried first, so a condition that already holds returns true even with
    // a zero timeout; once the deadline has passed after a failed try, it returns false.
    bool waitUntil (const std::function<bool()>& condition, std::chrono::seconds timeout = std::chrono::seconds (10))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;

        while (! condition())
            if (std::chrono::steady_clock::now() > end)
                return false;

        return true;
    }

    class Lv2Bundle : public ::testing::Test
    {
    protected:
        // An assertion failing in SetUp ends the test before its body runs, so no test works with
        // a missing or uninstantiated plug-in.
        void SetUp() override
        {
            ASSERT_TRUE (host.foundPlugin()) << "no plug-in in " << DORVIK_LV2_BUNDLE;
            ASSERT_TRUE (host.instantiate());
        }

        // A 1 kHz sine of the given peak level in both channels, continuing
        // from block to block.
        void fillSine (float peakDb, uint32_t numSamples)
        {
            // Decibels to a linear peak: -20 dB gives 10^(-1) = 0.1.
            const float amplitude = std::pow (10.0f, peakDb / 20.0f);

            // sinePosition is never reset, so the next block starts where this one ended and no
            // jump in the waveform reaches the meters.
            for (uint32_t i = 0; i < numSamples; ++i, ++sinePosition)
            {
                const float sample = amplitude * (float) std::sin (2.0 * M_PI * 1000.0 * (double) sinePosition / Lv2TestHost::sampleRate);
                host.audioInput (0)[i] = sample;
                host.audioInput (1)[i] = sample;
            }
        }

        // The gain the plug-in applied at the end of the last block.
        float heardGain() const
        {
            // The host's buffer accessors are called through a non-const reference, so the const
            // method casts to reach them.
            auto& self = const_cast<Lv2Bundle&> (*this);
            const auto last = Lv2TestHost::maximumBlockSize - 1;
            // Gain as a linear ratio at the block's last sample: +6 dB reads about 1.995, -6 dB
            // about 0.501.
            return self.host.audioOutput (0)[last] / self.host.audioInput (0)[last];
        }

        void runSine (float peakDb = -20.0f)
        {
            fillSine (peakDb, Lv2TestHost::maximumBlockSize);
            host.run (Lv2TestHost::maximumBlockSize);
        }

        bool runUntilGainIs (float expectedFactor)
        {
            // Each try runs a fresh block, so a gain that ramps or arrives a few cycles late is
            // still caught within the timeout.
            return waitUntil ([&] { runSine(); return std::abs (heardGain() - expectedFactor) < 0.001f; });
        }

        // The adjustment gain in the plug-in's own state, as a host saves it.
        float gainInState()
        {
            // Returns NaN when saving fails or no gain attribute is found, and a NaN result fails
            // any EXPECT_FLOAT_EQ against a number.
            Lv2TestHost::State state;

            if (! host.saveState (state))
                return none;

            std::smatch match;
            const auto text = host.decodedPluginState (state);
            // Captures digits, sign, decimal point and exponent letter from the attribute, e.g.
            // adjustmentGain="-6" yields -6.
            static const std::regex gain ("adjustmentGain=\"([-0-9.e]+)\"");
            return std::regex_search (text, match, gain) ? std::stof (match[1]) : none;
        }

        Lv2TestHost host { DORVIK_LV2_BUNDLE };
        uint64_t sinePosition = 0;
    };
}

TEST_F (Lv2Bundle, DeclaresTheParametersAndReadingsAsControlPorts)
{
    auto* world = host.getWorld();
    const auto* plugin = host.getPlugin();
    // Class and property nodes are made once for all ports and freed together at the end of the
    // test.
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* outputClass = lilv_new_uri (world, LV2_CORE__OutputPort);
    LilvNode* toggled = lilv_new_uri (world, LV2_CORE__toggled);
    LilvNode* integer = lilv_new_uri (world, LV2_CORE__integer);
    LilvNode* enumeration = lilv_new_uri (world, LV2_CORE__enumeration);
    LilvNode* unitPredicate = lilv_new_uri (world, LV2_UNITS__unit);

    for (const auto& expected : expectedPorts)
    {
        SCOPED_TRACE (expected.symbol);
        LilvNode* symbol = lilv_new_string (world, expected.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        // The lookup node is freed at once; the port pointer it returns belongs to the plug-in,
        // not to this node.
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr);

        EXPECT_TRUE (lilv_port_is_a (plugin, port, controlClass));
        EXPECT_TRUE (lilv_port_is_a (plugin, port, expected.isInput ? inputClass : outputClass));

        LilvNode* name = lilv_port_get_name (plugin, port);
        EXPECT_STREQ (lilv_node_as_string (name), expected.name);
        lilv_node_free (name);

        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        // Each of the three nodes is left null when the port declares no such value; any that is
        // set is freed below.
        lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);
        ASSERT_NE (minimum, nullptr);
        ASSERT_NE (maximum, nullptr);
        EXPECT_EQ (lilv_node_as_float (minimum), expected.minimum);
        EXPECT_EQ (lilv_node_as_float (maximum), expected.maximum);

        if (std::isnan (expected.defaultValue))
            EXPECT_EQ (defaultValue, nullptr);
        else if (defaultValue == nullptr)
            ADD_FAILURE() << "no default";
        else
            EXPECT_EQ (lilv_node_as_float (defaultValue), expected.defaultValue);

        lilv_node_free (defaultValue);
        lilv_node_free (minimum);
        lilv_node_free (maximum);

        EXPECT_EQ (lilv_port_has_property (plugin, port, toggled), expected.toggled);
        EXPECT_EQ (lilv_port_has_property (plugin, port, integer), expected.integer);
        EXPECT_EQ (lilv_port_has_property (plugin, port, enumeration), expected.enumeration);

        LilvScalePoints* points = lilv_port_get_scale_points (plugin, port);
        // A null list counts as zero scale points, so ports without any match the rows that expect
        // 0.
        EXPECT_EQ (points == nullptr ? 0 : (int) lilv_scale_points_size (points), expected.scalePoints);
        lilv_scale_points_free (points);

        LilvNodes* units = lilv_port_get_value (plugin, port, unitPredicate);
        const auto* unit = units == nullptr ? nullptr : lilv_nodes_get_first (units);
        // A port with no unit compares as the empty string, which is how the rows without a unit
        // are written.
        EXPECT_STREQ (unit == nullptr ? "" : lilv_node_as_uri (unit), expected.unit);
        lilv_nodes_free (units);
    }

    // The framework's LV2 properties for the same parameters would show in
    // a host as a second set of controls.
    LilvNode* writable = lilv_new_uri (world, "http://lv2plug.in/ns/ext/patch#writable");
    // A plug-in that also declared these parameters as patch:writable properties would give a host
    // a second set of controls for them, so none may be declared.
    LilvNodes* properties = lilv_plugin_get_value (plugin, writable);
    EXPECT_EQ (properties == nullptr ? 0u : lilv_nodes_size (properties), 0u);
    lilv_nodes_free (properties);

    for (auto* node : { controlClass, inputClass, outputClass, toggled, integer, enumeration, unitPredicate, writable })
        lilv_node_free (node);
}

TEST_F (Lv2Bundle, ScalePointsNameTheSyncGroups)
{
    host.run (1);
    LilvNode* symbol = lilv_new_string (host.getWorld(), "syncGroup");
    const LilvPort* port = lilv_plugin_get_port_by_symbol (host.getPlugin(), symbol);
    lilv_node_free (symbol);
    ASSERT_NE (port, nullptr);

    LilvScalePoints* points = lilv_port_get_scale_points (host.getPlugin(), port);
    std::map<float, std::string> labels;

    // Keyed by the point's value, so the lookups below do not depend on the order the bundle lists
    // the points in.
    LILV_FOREACH (scale_points, i, points)
    {
        const auto* point = lilv_scale_points_get (points, i);
        labels[lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
    }

    lilv_scale_points_free (points);
    // A missing point reads as an empty label through operator[], so it fails against the expected
    // text instead of crashing.
    EXPECT_EQ (labels[0.0f], "off");
    EXPECT_EQ (labels[1.0f], "Group 1");
    EXPECT_EQ (labels[32.0f], "Group 32");
}

TEST_F (Lv2Bundle, PortTheHostWritesReachesTheProcessor)
{
    runSine();
    // Unity gain before any port is written: adjustment gain defaults to 0 dB.
    ASSERT_NEAR (heardGain(), 1.0f, 0.001f);

    host.control ("adjustmentGain") = 6.0f;
    // +6 dB is 10^(6/20), about 1.995 as a factor.
    EXPECT_TRUE (runUntilGainIs (std::pow (10.0f, 6.0f / 20.0f)));
    EXPECT_FLOAT_EQ (gainInState(), 6.0f);

    host.control ("enableAdjustment") = 0.0f;
    // Disabling leaves the gain port at +6 but the output must return to unity.
    EXPECT_TRUE (runUntilGainIs (1.0f));

    host.control ("enableAdjustment") = 1.0f;
    host.control ("adjustmentGain") = -6.0f;
    EXPECT_TRUE (runUntilGainIs (std::pow (10.0f, -6.0f / 20.0f)));
    EXPECT_FLOAT_EQ (gainInState(), -6.0f);
}

// A host that writes a port as the control is set may save before the next
// cycle: the state saved beside the port must hold the port's value, or the
// reloaded session would take the older one from the state.
TEST_F (Lv2Bundle, PortWrittenJustBeforeASaveIsInTheSavedState)
{
    runSine();
    host.control ("adjustmentGain") = 6.0f;
    // The state is saved right after the port write, with no run in between, so the port's value
    // must already be what the save holds.
    EXPECT_FLOAT_EQ (gainInState(), 6.0f);
    EXPECT_TRUE (runUntilGainIs (std::pow (10.0f, 6.0f / 20.0f)));
}

TEST_F (Lv2Bundle, RestoredStateWinsOverPortsUntilTheHostWritesThem)
{
    host.control ("adjustmentGain") = 6.0f;
    runSine();
    ASSERT_FLOAT_EQ (gainInState(), 6.0f);
    Lv2TestHost::State saved;
    ASSERT_TRUE (host.saveState (saved));

    // A new instance: its port still holds a value of its own (as a
    // session's port may hold an older one) when the state comes back.
    ASSERT_TRUE (host.instantiate());
    host.control ("adjustmentGain") = 0.0f;
    runSine();
    // Written after the last run and before the restore, so the plug-in has not taken 3 when the
    // state arrives.
    host.control ("adjustmentGain") = 3.0f;
    ASSERT_TRUE (host.restoreState (saved));
    runSine();
    // The restored 6 wins over the port's 3, both in the state and in the audio.
    EXPECT_FLOAT_EQ (gainInState(), 6.0f);
    EXPECT_TRUE (runUntilGainIs (std::pow (10.0f, 6.0f / 20.0f)));

    // The host's next write wins.
    host.control ("adjustmentGain") = -3.0f;
    // A write after the restore, followed by a run, is taken over the restored value.
    runSine();
    EXPECT_FLOAT_EQ (gainInState(), -3.0f);
}

TEST_F (Lv2Bundle, ReadingsOfASineMatchAnIndependentMeter)
{
    constexpr float peakDb = -20.0f;
    constexpr int seconds = 20;
    // The reference meter gets the same stereo input, with every measurement the plug-in reports
    // switched on.
    ebur128_state* reference = ebur128_init (2, (unsigned long) Lv2TestHost::sampleRate,
                                             EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    std::vector<float> interleaved (2 * Lv2TestHost::maximumBlockSize);
    // Whole blocks for twenty seconds: seconds times the sample rate, divided by the block size.
    const auto blocks = (int) (seconds * Lv2TestHost::sampleRate) / (int) Lv2TestHost::maximumBlockSize;

    for (int block = 0; block < blocks; ++block)
    {
        runSine (peakDb);

        // libebur128 takes interleaved frames, so both input channels are woven into one buffer
        // per block.
        for (uint32_t i = 0; i < Lv2TestHost::maximumBlockSize; ++i)
        {
            interleaved[2 * i] = host.audioInput (0)[i];
            interleaved[2 * i + 1] = host.audioInput (1)[i];
        }

        ebur128_add_frames_float (reference, interleaved.data(), Lv2TestHost::maximumBlockSize);
    }

    double momentary = 0, shortTerm = 0, integrated = 0, range = 0, peakLeft = 0, peakRight = 0;
    ebur128_loudness_momentary (reference, &momentary);
    ebur128_loudness_shortterm (reference, &shortTerm);
    ebur128_loudness_global (reference, &integrated);
    ebur128_loudness_range (reference, &range);
    ebur128_true_peak (reference, 0, &peakLeft);
    ebur128_true_peak (reference, 1, &peakRight);
    ebur128_destroy (&reference);

    EXPECT_NEAR (host.control ("momentary"), momentary, 0.1);
    EXPECT_NEAR (host.control ("shortTerm"), shortTerm, 0.1);
    EXPECT_NEAR (host.control ("integrated"), integrated, 0.1);
    EXPECT_NEAR (host.control ("loudnessRange"), range, 0.1);
    // The reference true peak is linear per channel; the louder channel is turned into dB to
    // compare with the port.
    EXPECT_NEAR (host.control ("maximumTruePeak"), 20.0 * std::log10 (std::max (peakLeft, peakRight)), 0.1);
    // A sine of -20 dB peak has a true peak close to -20 dBTP, so the port must also agree with
    // the level the fixture put in.
    EXPECT_NEAR (host.control ("maximumTruePeak"), peakDb, 0.1);
}

TEST_F (Lv2Bundle, ReadingsWithoutSignalRestAtTheirMinimum)
{
    // 10^(-1000/20) underflows to zero in float, so these blocks are pure silence.
    for (int block = 0; block < 10; ++block)
        runSine (-1000.0f);

    // Without signal each reading rests at its port minimum: -120 for integrated loudness, 0 for
    // the range.
    EXPECT_EQ (host.control ("integrated"), -120.0f);
    EXPECT_EQ (host.control ("loudnessRange"), 0.0f);
}

TEST_F (Lv2Bundle, RunDoesNotAllocate)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in this build";

    // Warm-up blocks run before counting starts, so allocations made on the first runs are not
    // counted.
    for (int block = 0; block < 400; ++block)
        runSine();

    // The input is filled once, before counting, and the same block is reused, so the test's own
    // sine code allocates nothing while armed.
    fillSine (-20.0f, Lv2TestHost::maximumBlockSize);
    float& target = host.control ("adjustmentTarget");
    int allocations = 0;

    {
        // Allocations are counted only while this object is in scope.
        const AllocationCounter::ArmedScope counting;

        for (int block = 0; block < 400; ++block)
        {
            // A port the host moves now and then, as automation does.
            if (block % 100 == 50)
                target = -16.0f - (float) (block / 100);

            host.run (Lv2TestHost::maximumBlockSize);
        }

        allocations = counting.getAllocations();
    }

    EXPECT_EQ (allocations, 0);
}

TEST_F (Lv2Bundle, UiTellsTheHostOfValuesThePluginHolds)
{
    host.control ("adjustmentGain") = 6.0f;
    runSine();
    Lv2TestHost::State saved;
    ASSERT_TRUE (host.saveState (saved));
    // Port and state now both hold 0, so the saved 6 differs from what the port will read after
    // the restore.
    host.control ("adjustmentGain") = 0.0f;
    runSine();
    ASSERT_FLOAT_EQ (gainInState(), 0.0f);

    // The plug-in takes the state's gain, its port still reads 0.
    ASSERT_TRUE (host.restoreState (saved));
    runSine();
    ASSERT_FLOAT_EQ (gainInState(), 6.0f);

    ASSERT_TRUE (host.openUi());
    const auto gainPort = host.indexOf ("adjustmentGain");
    // Waits until the opened UI, idled on each try, has sent at least one port write.
    EXPECT_TRUE (waitUntil ([&] { host.idleUi(); return ! host.uiWrites.empty(); }));

    for (const auto& write : host.uiWrites)
    {
        // Only the gain port differs from the plug-in's value after the restore, so every write
        // must be to it and carry 6.
        EXPECT_EQ (write.index, gainPort) << "a port that already holds the plug-in's value";
        EXPECT_EQ (write.value, 6.0f);
    }

    // A value the host writes and the plug-in takes never comes back: the
    // UI must not fight the host's automation.
    host.uiWrites.clear();

    // Each value is written, taken by the plug-in in a run, and then the UI is given twenty idles
    // in which it could send something back.
    for (const float gain : { -3.0f, 2.0f, 2.5f })
    {
        host.control ("adjustmentGain") = gain;
        runSine();

        for (int idle = 0; idle < 20; ++idle)
            host.idleUi();
    }

    for (const auto& write : host.uiWrites)
        ADD_FAILURE() << "sent back to port " << write.index << ": " << write.value;

    host.closeUi();
}

TEST_F (Lv2Bundle, UiAsksTheHostForItsSizeBothWays)
{
    runSine();
    Lv2TestHost::State saved;
    ASSERT_TRUE (host.saveState (saved));
    const auto withEditorSize = [&] (int width, int height)
    {
        // Returns a copy of the saved state with the editor width and height attributes in its
        // settings XML replaced.
        return host.withPluginSettingsEdited (saved, [=] (std::string xml)
        {
            xml = std::regex_replace (xml, std::regex ("editorWidth=\"[0-9]+\""), "editorWidth=\"" + std::to_string (width) + "\"");
            return std::regex_replace (xml, std::regex ("editorHeight=\"[0-9]+\""), "editorHeight=\"" + std::to_string (height) + "\"");
        });
    };

    ASSERT_TRUE (host.openUi());
    const auto asksFor = [&] (int width, int height)
    {
        return waitUntil ([&]
        {
            host.idleUi();
            return ! host.uiSizeRequests.empty() && host.uiSizeRequests.back() == std::make_pair (width, height);
        });
    };

    // Before any state is restored, the UI must ask for 862 × 415.
    EXPECT_TRUE (asksFor (862, 415));

    // The last size brings the editor back to 862 × 415, so a request must follow a return to the
    // earlier size too.
    for (const auto& [width, height] : { std::pair { 1000, 500 }, std::pair { 700, 300 }, std::pair { 862, 415 } })
    {
        SCOPED_TRACE (std::to_string (width) + "x" + std::to_string (height));
        ASSERT_TRUE (host.restoreState (withEditorSize (width, height)));
        runSine();
        EXPECT_TRUE (asksFor (width, height));
    }

    // Every size request the UI made is written to stderr, so a failing run shows the whole
    // sequence.
    for (const auto& [width, height] : host.uiSizeRequests)
        std::cerr << width << "x" << height << "\n";

    host.closeUi();
}

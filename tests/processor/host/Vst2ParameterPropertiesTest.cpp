// What a VST2 host learns of the parameters when it asks: switches as
// switches, the sync group as steps of the normalised value. The request
// reaches the processor as the entry point sends it, as a vendor request.

#include "processor/DorvikAudioProcessor.h"
#include "processor/host/Vst2ParameterProperties.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    using Record = Vst2ParameterProperties::Record;

    juce::pointer_sized_int ask (DorvikAudioProcessor& processor, juce::int32 vendorIndex, int parameter, Record* record)
    {
        return processor.handleVstManufacturerSpecific (vendorIndex, parameter, record, 0.0f);
    }
}

TEST (Vst2ParameterProperties, SwitchesAreSwitchesAndTheSyncGroupHasThirtyThreeSteps)
{
    DorvikAudioProcessor processor;

    const struct
    {
        const char* name;
        bool isSwitch;
        int steps; // 0: continuous
    } expected[] = {
        { "Reset", true, 0 },
        { "Pause", true, 0 },
        { "Adjust", true, 0 },
        { "Adjustment target", false, 0 },
        { "Enable adjustment gain", true, 0 },
        { "Adjustment gain", false, 0 },
        { "Sync group", false, 33 },
    };

    ASSERT_EQ (processor.getParameters().size(), (int) std::size (expected));

    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.name);

        Record record;
        std::memset (&record, 0x5a, sizeof (record));
        ASSERT_EQ (ask (processor, Vst2ParameterProperties::vendorRequestIndex, i, &record), 1);

        EXPECT_STREQ (record.label, e.name);
        EXPECT_EQ (std::strlen (record.shortLabel), std::strlen (e.name) < 8 ? std::strlen (e.name) : 7u);
        EXPECT_EQ ((record.flags & Vst2ParameterProperties::isSwitch) != 0, e.isSwitch);
        EXPECT_EQ ((record.flags & Vst2ParameterProperties::usesFloatStep) != 0, e.steps > 0);

        // A host walks the normalised range in these steps: each must land
        // on the value of one choice, from "off" to the last group.
        if (e.steps > 0)
        {
            EXPECT_FLOAT_EQ (record.stepFloat, 1.0f / (float) (e.steps - 1));
            EXPECT_FLOAT_EQ (record.largeStepFloat, record.stepFloat);

            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.getParameters()[i]);
            ASSERT_NE (choice, nullptr);

            for (int step = 0; step < e.steps; ++step)
            {
                choice->setValueNotifyingHost ((float) step * record.stepFloat);
                EXPECT_EQ (choice->getIndex(), step);
            }
        }

        // Nothing the host did not ask for is claimed.
        EXPECT_EQ (record.flags & ~(Vst2ParameterProperties::isSwitch | Vst2ParameterProperties::usesFloatStep), 0);
        EXPECT_EQ (record.category, 0);
        EXPECT_EQ (record.displayIndex, 0);
    }
}

TEST (Vst2ParameterProperties, OtherRequestsAndIndicesAreLeftAlone)
{
    DorvikAudioProcessor processor;

    const struct
    {
        const char* what;
        juce::int32 vendorIndex;
        int parameter;
        bool withRecord;
    } cases[] = {
        { "another vendor's request", Vst2ParameterProperties::vendorRequestIndex + 1, 0, true },
        { "a request with index 0", 0, 0, true },
        { "a parameter before the first", Vst2ParameterProperties::vendorRequestIndex, -1, true },
        { "a parameter after the last", Vst2ParameterProperties::vendorRequestIndex, 7, true },
        { "no record", Vst2ParameterProperties::vendorRequestIndex, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        Record record, untouched;
        std::memset (&record, 0x5a, sizeof (record));
        std::memcpy (&untouched, &record, sizeof (record));

        EXPECT_EQ (ask (processor, c.vendorIndex, c.parameter, c.withRecord ? &record : nullptr), 0);
        EXPECT_EQ (std::memcmp (&record, &untouched, sizeof (record)), 0);
    }
}

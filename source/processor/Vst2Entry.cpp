/*
 * Exports the plug-in's VST2 entry point: it calls the framework's entry and then puts a
 * forwarding dispatcher in front of the framework's own. The forwarder turns the
 * parameter-properties request opcode into a vendor-specific call carrying vendorRequestIndex,
 * with the host's index as the value. Every other call passes through unchanged.
 */
#include "Vst2Entry.h"

#include "Vst2ParameterProperties.h"

#include <atomic>

namespace Vst2
{
#include <pluginterfaces/vst2.x/aeffectx.h>
}

// The framework's entry point under the name the VST2 target gives it.
extern "C" Vst2::AEffect* dorvikFrameworkVSTPluginMain (Vst2::audioMasterCallback);

namespace
{
    // One slot shared by every instance; wrap fills it before the host can reach dispatch.
    std::atomic<Vst2::AEffectDispatcherProc> frameworkDispatcher { nullptr };

    Vst2::t_fstPtrInt dispatch (Vst2::AEffect* effect, int opcode, int index, Vst2::t_fstPtrInt value,
                                void* pointer, float option)
    {
        const auto framework = frameworkDispatcher.load();

        // The framework passes a vendor request on to the processor, which
        // knows its parameters.
        if (opcode == Vst2ParameterProperties::requestOpcode)
            return framework (effect, Vst2::effVendorSpecific, Vst2ParameterProperties::vendorRequestIndex, index,
                              pointer, 0.0f);

        return framework (effect, opcode, index, value, pointer, option);
    }
}

void Vst2Entry::wrap (Vst2::AEffect& effect)
{
    // Wrapping twice would store dispatch as the framework's dispatcher, and every call would then
    // recurse into itself.
    if (effect.dispatcher == &dispatch)
        return;

    frameworkDispatcher.store (effect.dispatcher);
    effect.dispatcher = &dispatch;
}

extern "C" __attribute__ ((visibility ("default"))) Vst2::AEffect* VSTPluginMain (Vst2::audioMasterCallback host);

extern "C" __attribute__ ((visibility ("default"))) Vst2::AEffect* VSTPluginMain (Vst2::audioMasterCallback host)
{
    auto* effect = dorvikFrameworkVSTPluginMain (host);

    if (effect != nullptr)
        Vst2Entry::wrap (*effect);

    return effect;
}

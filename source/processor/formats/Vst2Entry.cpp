#include "Vst2Entry.h"

#include "../host/Vst2ParameterProperties.h"
#include "../host/Vst2ParameterTexts.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>

namespace Vst2
{
#include <pluginterfaces/vst2.x/aeffectx.h>
}

// The framework's entry point under the name the VST2 target gives it.
extern "C" Vst2::AEffect* dorvikFrameworkVSTPluginMain (Vst2::audioMasterCallback);

namespace
{
    std::atomic<Vst2::AEffectDispatcherProc> frameworkDispatcher { nullptr };

    // While an editor is open, a Linux VST2 runs its messages only inside
    // the host's idle request, on the thread that sends it (in Ardour its
    // window thread): the framework stops its own message thread for that
    // time. Deleting the instance takes the message manager's lock, which
    // waits for the message thread, and the framework deletes the editor
    // first only when the host deletes the instance on the message thread.
    // A host whose GUI thread deletes the instance after its window thread
    // has stopped idling it would wait for ever. So a thread that closes the
    // editor or deletes the instance and is not the message thread first
    // runs the pending messages itself, which makes it the message thread,
    // and does its work there.
    //
    // Two threads must never run the messages at once, and the closing
    // thread must stay the message thread until it is done: every request
    // that runs messages or touches the editor holds this lock. Recursive,
    // because a message may ask the host for something that it answers by
    // calling us again on the same thread (a resize, then the editor's size).
    std::recursive_mutex& messageLoopLock()
    {
        static std::recursive_mutex lock;
        return lock;
    }

    bool runsMessagesOrTouchesEditor (int opcode)
    {
        return opcode == Vst2::effEditIdle || opcode == Vst2::effEditOpen || opcode == Vst2::effEditClose
            || opcode == Vst2::effEditGetRect || opcode == Vst2::effClose;
    }

    bool needsMessageThread (int opcode)
    {
        return opcode == Vst2::effEditClose || opcode == Vst2::effClose;
    }

    Vst2::t_fstPtrInt dispatch (Vst2::AEffect* effect, int opcode, int index, Vst2::t_fstPtrInt value,
                                void* pointer, float option)
    {
        const auto framework = frameworkDispatcher.load();

        // The framework passes a vendor request on to the processor, which
        // knows its parameters.
        if (opcode == Vst2ParameterProperties::requestOpcode)
            return framework (effect, Vst2::effVendorSpecific, Vst2ParameterProperties::vendorRequestIndex, index,
                              pointer, 0.0f);

        // The framework would write the value's whole text, unit included,
        // past the eight bytes a VST2 host's buffer holds.
        if (const auto textRequest = Vst2ParameterTexts::vendorRequestFor (opcode); textRequest != 0)
        {
            framework (effect, Vst2::effVendorSpecific, textRequest, index, pointer, 0.0f);
            return 0;
        }

        if (! runsMessagesOrTouchesEditor (opcode))
            return framework (effect, opcode, index, value, pointer, option);

        const std::lock_guard<std::recursive_mutex> lock (messageLoopLock());

        if (needsMessageThread (opcode) && ! juce::MessageManager::existsAndIsCurrentThread())
            framework (effect, Vst2::effEditIdle, 0, 0, nullptr, 0.0f);

        // The framework deletes an editor still open when the instance goes,
        // but lets its own message thread start again halfway through, which
        // then paints the windows being deleted. Its request to close the
        // editor keeps that thread stopped until the windows are gone.
        if (opcode == Vst2::effClose)
            framework (effect, Vst2::effEditClose, 0, 0, nullptr, 0.0f);

        return framework (effect, opcode, index, value, pointer, option);
    }
}

void Vst2Entry::wrap (Vst2::AEffect& effect)
{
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

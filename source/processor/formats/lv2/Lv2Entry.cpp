/*
 * Puts the plug-in's own LV2 and LV2 UI descriptors in front of the framework's, which it reaches
 * under renamed entry points. instantiatePlugin has the framework create its instance. It then
 * picks up the processor the framework created on the same thread, through
 * dorvikCreateLv2Processor, and returns an Lv2Entry that owns the framework instance and the extra
 * control ports. Each run pushes changed input ports into parameters, runs the framework and
 * writes the readings. State save and restore are wrapped so that the ports and the parameters
 * agree. On the UI side, the host's handles are swapped for the framework's before every forwarded
 * call.
 */
#include "Lv2Entry.h"

#include "../../DorvikAudioProcessor.h"
#include "Lv2Turtle.h"
#include "Lv2UiInstance.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include <cstring>
#include <iostream>
#include <vector>

// The framework's entry points and its call for a new processor, under the
// names the LV2 target gives them.
extern "C" const LV2_Descriptor* dorvikFrameworkLv2Descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* dorvikFrameworkLv2UiDescriptor (uint32_t index);
// Defined below; it records the processor before handing it to the framework.
juce::AudioProcessor* JUCE_CALLTYPE dorvikCreateLv2Processor();

namespace
{
    // The processor the framework created last on this thread: it creates
    // one inside its instantiate, which the plug-in's instantiate wraps.
    thread_local juce::AudioProcessor* processorJustCreated = nullptr;

    const LV2_Descriptor& framework()
    {
        return *dorvikFrameworkLv2Descriptor (0);
    }

    // Every plug-in handle given to the host is an Lv2Entry made in instantiatePlugin.
    Lv2Entry& entry (LV2_Handle instance)
    {
        return *static_cast<Lv2Entry*> (instance);
    }

    // The framework's build-time helper looks for this extension and calls
    // its one function with the binary's path to have the .ttl files
    // written next to it.
    constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

    struct TurtleRecall
    {
        int (*doRecall) (const char*);
    };

    int writeBundleDescription (const char* libraryPath)
    {
        // The framework writes its own files first; afterwards the bundle in that folder is
        // rewritten with this processor's description.
        const auto* frameworkRecall = static_cast<const TurtleRecall*> (framework().extension_data (turtleRecallUri));

        // Without the framework's recall there is nothing to rewrite, so 1 reports failure.
        if (frameworkRecall == nullptr || frameworkRecall->doRecall == nullptr)
            return 1;

        if (const int result = frameworkRecall->doRecall (libraryPath); result != 0)
            return result;

        // Declared before the processor, so JUCE stays initialised until the processor has been
        // destroyed.
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        const auto path = juce::String (juce::CharPointer_UTF8 (libraryPath));
        // A relative path is resolved from the working directory, so its parent is the bundle's
        // folder.
        const auto library = juce::File::isAbsolutePath (path) ? juce::File (path)
                                                               : juce::File::getCurrentWorkingDirectory().getChildFile (path);

        if (const auto result = Lv2Turtle::rewriteBundle (library.getParentDirectory(), *processor, JucePlugin_LV2URI); result.failed())
        {
            std::cerr << result.getErrorMessage() << '\n';
            return 1;
        }

        return 0;
    }

    const LV2_State_Interface& frameworkState()
    {
        return *static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
    }

    LV2_State_Status saveState (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle,
                                uint32_t flags, const LV2_Feature* const* features)
    {
        // Pending port values reach the parameters before the framework writes those parameters
        // into the state.
        entry (instance).stateAboutToBeSaved();
        return frameworkState().save (entry (instance).getFrameworkInstance(), store, handle, flags, features);
    }

    LV2_State_Status restoreState (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                   uint32_t flags, const LV2_Feature* const* features)
    {
        const auto status = frameworkState().restore (entry (instance).getFrameworkInstance(), retrieve, handle, flags, features);
        // Called only after the framework has restored the parameters, so the next run takes the
        // ports as seen instead of pushing old port values over them.
        entry (instance).stateRestored();
        return status;
    }

    LV2_Handle instantiatePlugin (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                            const LV2_Feature* const* features)
    {
        // Cleared before and after the call, so a processor from an earlier instantiate on this
        // thread is never taken for this one.
        processorJustCreated = nullptr;
        const auto frameworkInstance = framework().instantiate (&framework(), sampleRate, bundlePath, features);
        // Null when the framework created no processor, or one of another class.
        auto* processor = dynamic_cast<DorvikAudioProcessor*> (processorJustCreated);
        processorJustCreated = nullptr;

        if (frameworkInstance == nullptr)
            return nullptr;

        if (processor == nullptr)
        {
            // No Lv2Entry will own the framework's instance, so it is freed here.
            framework().cleanup (frameworkInstance);
            return nullptr;
        }

        // The entry now owns frameworkInstance; its destructor frees it when cleanupPlugin deletes
        // the entry.
        return new Lv2Entry (frameworkInstance, *processor);
    }

    // Ports that are not among the extra ones go on to the framework.
    void connectPluginPort (LV2_Handle instance, uint32_t port, void* data) { entry (instance).connect (port, data); }

    void activatePlugin (LV2_Handle instance) { framework().activate (entry (instance).getFrameworkInstance()); }

    void runPlugin (LV2_Handle instance, uint32_t numSamples) { entry (instance).run (numSamples); }

    void deactivatePlugin (LV2_Handle instance) { framework().deactivate (entry (instance).getFrameworkInstance()); }

    void cleanupPlugin (LV2_Handle instance) { delete &entry (instance); }

    const void* pluginExtensionData (const char* uri)
    {
        // Static, so the returned addresses stay valid after this call returns.
        static const LV2_State_Interface state { saveState, restoreState };
        static const TurtleRecall recall { writeBundleDescription };

        if (std::strcmp (uri, LV2_STATE__interface) == 0)
            return &state;

        if (std::strcmp (uri, turtleRecallUri) == 0)
            return &recall;

        return nullptr;
    }

    //==============================================================================
    const LV2UI_Descriptor& frameworkUi()
    {
        return *dorvikFrameworkLv2UiDescriptor (0);
    }

    Lv2UiInstance& ui (LV2UI_Handle handle)
    {
        return *static_cast<Lv2UiInstance*> (handle);
    }

    LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                                LV2UI_Write_Function writeFunction, LV2UI_Controller controller,
                                LV2UI_Widget* widget, const LV2_Feature* const* features)
    {
        // The host gives the UI our instance; the framework's UI wants its own.
        std::vector<LV2_Feature> copies;
        Lv2Entry* plugin = nullptr;

        // Copied, so a feature's data can be replaced without writing to the host's array.
        for (auto* feature = features; feature != nullptr && *feature != nullptr; ++feature)
            copies.push_back (**feature);

        for (auto& feature : copies)
        {
            if (std::strcmp (feature.URI, LV2_INSTANCE_ACCESS_URI) == 0 && feature.data != nullptr)
            {
                plugin = &entry (feature.data);
                // plugin keeps the entry for its control ports, while the copy now carries the
                // framework's instance.
                feature.data = plugin->getFrameworkInstance();
            }
        }

        // Without instance access, the UI has no control ports to compare, so it is not created.
        if (plugin == nullptr)
            return nullptr;

        std::vector<const LV2_Feature*> pointers;

        for (auto& feature : copies)
            pointers.push_back (&feature);

        // Feature arrays end with a null pointer; these pointers point into copies, which is not
        // changed after this.
        pointers.push_back (nullptr);

        const auto frameworkHandle = frameworkUi().instantiate (&frameworkUi(), pluginUri, bundlePath, writeFunction,
                                                                controller, widget, pointers.data());

        if (frameworkHandle == nullptr)
            return nullptr;

        // The wrapper keeps the host's write function and controller, with which it tells the host
        // of parameter values that its ports lack.
        return new Lv2UiInstance (frameworkHandle, plugin->getControlPorts(), writeFunction, controller);
    }

    void cleanupUi (LV2UI_Handle handle)
    {
        // The framework's UI is cleaned up while the wrapper that holds its handle still exists.
        frameworkUi().cleanup (ui (handle).getFrameworkUi());
        delete &ui (handle);
    }

    void portEventForUi (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        frameworkUi().port_event (ui (handle).getFrameworkUi(), port, size, protocol, buffer);
    }

    template <typename Interface>
    const Interface& frameworkUiExtension (const char* uri)
    {
        // Each wrapper below reaches the framework's interface for the same URI and hands it the
        // framework's UI handle.
        return *static_cast<const Interface*> (frameworkUi().extension_data (uri));
    }

    int idleUi (LV2UI_Handle handle)
    {
        const int result = frameworkUiExtension<LV2UI_Idle_Interface> (LV2_UI__idleInterface).idle (ui (handle).getFrameworkUi());
        // Runs after the framework's idle, so changes made while that idle ran are reported in the
        // same call.
        ui (handle).tellHostOfPluginChanges();
        return result;
    }

    int resizeUi (LV2UI_Feature_Handle handle, int width, int height)
    {
        // The host calls this with the UI handle, which is our wrapper and must be swapped for the
        // framework's.
        return frameworkUiExtension<LV2UI_Resize> (LV2_UI__resize).ui_resize (ui (handle).getFrameworkUi(), width, height);
    }

    uint32_t getUiOptions (LV2_Handle handle, LV2_Options_Option* options)
    {
        // The options interface takes the UI handle as an LV2_Handle, and here too it is our
        // wrapper.
        return frameworkUiExtension<LV2_Options_Interface> (LV2_OPTIONS__interface).get (ui (handle).getFrameworkUi(), options);
    }

    uint32_t setUiOptions (LV2_Handle handle, const LV2_Options_Option* options)
    {
        return frameworkUiExtension<LV2_Options_Interface> (LV2_OPTIONS__interface).set (ui (handle).getFrameworkUi(), options);
    }

    // The framework's extensions, each in front of the framework's own,
    // which expect its UI handle.
    const void* uiExtensionData (const char* uri)
    {
        static const LV2UI_Idle_Interface idle { idleUi };
        static const LV2UI_Resize resize { nullptr, resizeUi };
        static const LV2_Options_Interface options { getUiOptions, setUiOptions };

        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idle;

        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return &resize;

        if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
            return &options;

        return nullptr;
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE dorvikCreateLv2Processor()
{
    // Kept for instantiatePlugin, which reads it on the same thread once the framework's
    // instantiate returns.
    processorJustCreated = createPluginFilter();
    return processorJustCreated;
}

Lv2Entry::Lv2Entry (LV2_Handle frameworkInstanceToUse, DorvikAudioProcessor& processorToUse)
    : frameworkInstance (frameworkInstanceToUse),
      processor (processorToUse),
      ports (processorToUse)
{
}

Lv2Entry::~Lv2Entry()
{
    // Frees the framework's instance, which the entry owns from instantiatePlugin on.
    framework().cleanup (frameworkInstance);
}

void Lv2Entry::connect (uint32_t port, void* data)
{
    // The extra ports are tried first; a false answer means the index belongs to the framework.
    if (! ports.connect (port, data))
        framework().connect_port (frameworkInstance, port, data);
}

void Lv2Entry::stateRestored()
{
    ports.adoptPluginValues();
}

void Lv2Entry::stateAboutToBeSaved()
{
    // A host sets a control and saves at once (a script, or a save that
    // comes before the next cycle): without this the session would hold the
    // new value on the port and the old one in the plug-in's state, and the
    // restored state wins over the port.
    ports.followHost();
}

void Lv2Entry::run (uint32_t numSamples)
{
    // Changed inputs reach the parameters before the framework processes the block, and the
    // readings go out after it, so they include this block.
    ports.followHost();
    framework().run (frameworkInstance, numSamples);
    ports.writeReadings();
}

const LV2_Descriptor* Lv2Entry::getDescriptor()
{
    // The fields follow LV2's order; the URI is the plug-in's, and lv2_descriptor returns this
    // descriptor in place of the framework's.
    static const LV2_Descriptor descriptor { JucePlugin_LV2URI, instantiatePlugin, connectPluginPort, activatePlugin, runPlugin,
                                             deactivatePlugin, cleanupPlugin, pluginExtensionData };
    return &descriptor;
}

const LV2UI_Descriptor* Lv2Entry::getUiDescriptor()
{
    // Keeps the same URI as the framework's UI, so hosts find this descriptor under that URI.
    static const LV2UI_Descriptor descriptor { frameworkUi().URI, instantiateUi, cleanupUi, portEventForUi,
                                               uiExtensionData };
    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // Only index 0 exists; hosts enumerate until they get null.
    return index == 0 ? Lv2Entry::getDescriptor() : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? Lv2Entry::getUiDescriptor() : nullptr;
}

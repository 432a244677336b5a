#pragma once

#include "Lv2ControlPorts.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

class DorvikAudioProcessor;

// The LV2 plug-in's entry points, lv2_descriptor and lv2ui_descriptor, in
// front of the framework's (whose own are renamed when the LV2 target is
// built, source/CMakeLists.txt), as the VST2's entry point stands in front of
// the framework's VST2 wrapper.
//
// The plug-in's descriptor hands every call on to the framework's, with the
// framework's instance, and adds the control ports of Lv2ControlPorts after
// the framework's ports: connect_port keeps their buffers, run pushes the
// inputs the host changed into the parameters before the framework's run and
// writes the readings after it, and a restored state makes the plug-in's
// values win over the ports until the host writes them again. When the
// framework's build-time helper asks the binary for its description, the
// framework writes it and Lv2Turtle rewrites it to match.
//
// The UI's descriptor gives the framework's UI the framework's instance,
// where the host passes ours (instance access), and puts Lv2UiInstance in
// front of the framework's UI.
//
// The processor is the one the framework creates for each instance: the
// framework's LV2 client calls dorvikCreateLv2Processor() instead of
// createPluginFilter() (source/CMakeLists.txt), which notes the new
// processor for the thread that instantiates.
//
// Threads: LV2's own classes. Instantiation, connecting, restoring the state
// and cleanup come from the host's instantiation thread class, run from the
// audio thread; the two never overlap for one instance. Saving the state may
// come from any other thread, also while the audio thread runs.
class Lv2Entry
{
public:
    // The descriptors the host gets.
    static const LV2_Descriptor* getDescriptor();
    static const LV2UI_Descriptor* getUiDescriptor();

    // Instantiation thread class.
    Lv2Entry (LV2_Handle frameworkInstance, DorvikAudioProcessor& processor);
    ~Lv2Entry();

    LV2_Handle getFrameworkInstance() const { return frameworkInstance; }
    DorvikAudioProcessor& getProcessor() const { return processor; }
    const Lv2ControlPorts& getControlPorts() const { return ports; }

    void connect (uint32_t port, void* data);
    void stateRestored();

    // Saving thread: a port the host wrote since the last run goes into its
    // parameter first, so the state saved beside the port agrees with it.
    void stateAboutToBeSaved();

    // Audio thread.
    void run (uint32_t numSamples);

    Lv2Entry (const Lv2Entry&) = delete;
    Lv2Entry& operator= (const Lv2Entry&) = delete;

private:
    const LV2_Handle frameworkInstance;
    DorvikAudioProcessor& processor;
    Lv2ControlPorts ports;
};

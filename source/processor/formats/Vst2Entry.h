#pragma once

namespace Vst2
{
struct AEffect;
}

// The VST2 plug-in's entry point. Hosts get the framework's effect with a
// dispatcher of ours in front of the framework's: it answers the one request
// the framework leaves unanswered, a parameter's properties
// (Vst2ParameterProperties); it answers the requests for a parameter's value
// and unit within the eight bytes a host's buffer holds
// (Vst2ParameterTexts); it lets a host close the editor or delete the
// instance on a thread that does not drive the editor's idle requests, where
// the framework would wait for ever for the message thread; and it passes
// every other request on unchanged.
// The framework's own entry point is renamed when the VST2 target is built
// (source/CMakeLists.txt), so hosts that look up "VSTPluginMain" reach this
// one. Hosts that fall back on the old "main" symbol get the framework's
// effect as it is, properties aside.
//
// Any thread: the dispatcher keeps no state of its own but the framework's
// dispatcher, which is the same function for every instance, and one lock
// for the whole process, held by the requests that run the framework's
// messages or touch an editor (the messages are the process's, not an
// instance's).
class Vst2Entry
{
public:
    // Puts the plug-in's dispatcher in front of the framework's.
    static void wrap (Vst2::AEffect& effect);
};

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The LV2 bundle's description as the plug-in wants it, made from what the
// framework's helper writes at build time. The helper asks the plug-in
// binary to write its .ttl files; the plug-in's own LV2 entry point
// (Lv2Entry) lets the framework write them and then rewrites them here:
// - dsp.ttl: the parameters become control input ports (Lv2ControlPorts),
//   with names, ranges, defaults, switches and scale points, and the
//   readings control output ports with their units; the framework's LV2
//   properties for the same parameters go, or a host would show each
//   control twice; the plug-in is an analyser;
// - the statements of the helper's that the LV2 schemas reject are
//   corrected, so that the bundle passes a validator;
// - manifest.ttl: the UI's "no user resize" is said where every host reads
//   it. The helper says it in ui.ttl only, which hosts that do not load a
//   UI's own description never see (Ardour): they make the window
//   resizable, and a resizable GTK window grows with the editor but never
//   shrinks back.
// Every edit expects the helper's text as this framework writes it and
// fails the build when it is not found.
//
// Any thread but the audio thread.
class Lv2Turtle
{
public:
    static juce::Result rewriteBundle (const juce::File& bundleFolder, const juce::AudioProcessor& processor,
                                       const juce::String& pluginUri);

    static juce::Result rewritePluginDescription (juce::String& dspTtl, const juce::AudioProcessor& processor,
                                                  const juce::String& pluginUri);
    static juce::Result rewriteUiDescription (juce::String& uiTtl);
    static juce::Result rewriteManifest (juce::String& manifestTtl, const juce::String& pluginUri,
                                         const juce::String& uiTtl);
};

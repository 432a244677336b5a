/*
 * Queries a hosted VST2 plug-in by calling its AEffect dispatcher directly. The constructor finds
 * the AEffect pointer through JUCE's extensions visitor. Each query then casts that pointer back
 * and sends one request or reads one field. Text replies land in stack buffers that are cut at
 * their end. Parameter texts go into a buffer filled with '#', so bytes written past VST2's eight
 * show up.
 */
#include "Vst2Probe.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <cstring>

namespace
{
    AEffect* asEffect (void* p) { return static_cast<AEffect*> (p); }

    juce::String dispatchString (AEffect* effect, int opcode, int index)
    {
        // Zeroed first and its last byte forced to zero, so a reply without a terminator still
        // ends inside the buffer.
        char text[256] = {};
        effect->dispatcher (effect, opcode, index, 0, text, 0.0f);
        text[sizeof (text) - 1] = 0;
        return juce::String::fromUTF8 (text);
    }

    VstSpeakerArrangement arrangementFor (int numChannels)
    {
        VstSpeakerArrangement arrangement;
        std::memset (&arrangement, 0, sizeof (arrangement));
        arrangement.numChannels = numChannels;

        switch (numChannels)
        {
            case 1:  arrangement.type = kSpeakerArrMono; break;
            case 2:  arrangement.type = kSpeakerArrStereo; break;
            default: arrangement.type = kSpeakerArrUserDefined; break;
        }

        // At most eight speakers get a type, alternating left and right: three channels give L, R,
        // L under the user-defined type. Any others stay zero from the memset.
        for (int i = 0; i < numChannels && i < 8; ++i)
            arrangement.speakers[i].type = numChannels == 1 ? kSpeakerM : (i % 2 == 0 ? kSpeakerL : kSpeakerR);

        return arrangement;
    }
}

Vst2Probe::Vst2Probe (juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        // Called only when the instance is a VST client; for any other format aeffect stays null
        // and the jassert below fires in debug builds.
        void visitVSTClient (const VSTClient& client) override { aeffect = client.getAEffectPtr(); }
        void* aeffect = nullptr;
    };

    Visitor visitor;
    plugin.getExtensions (visitor);
    effect = visitor.aeffect;
    jassert (effect != nullptr);
}

juce::String Vst2Probe::getUniqueIdText() const
{
    const auto id = (uint32_t) asEffect (effect)->uniqueID;
    // The most significant byte becomes the first character; a zero byte anywhere ends the text
    // early.
    char text[5] = { (char) (id >> 24), (char) (id >> 16), (char) (id >> 8), (char) id, 0 };
    return text;
}

int Vst2Probe::getVendorVersion() const
{
    auto* e = asEffect (effect);
    return (int) e->dispatcher (e, effGetVendorVersion, 0, 0, nullptr, 0.0f);
}

juce::String Vst2Probe::getEffectName() const { return dispatchString (asEffect (effect), effGetEffectName, 0); }
juce::String Vst2Probe::getVendorName() const { return dispatchString (asEffect (effect), effGetVendorString, 0); }

juce::String Vst2Probe::getProgramName (int index) const
{
    return dispatchString (asEffect (effect), effGetProgramNameIndexed, index);
}

int Vst2Probe::getNumPrograms() const { return asEffect (effect)->numPrograms; }
bool Vst2Probe::hasEditor() const { return (asEffect (effect)->flags & effFlagsHasEditor) != 0; }
bool Vst2Probe::usesProgramChunks() const { return (asEffect (effect)->flags & effFlagsProgramChunks) != 0; }
bool Vst2Probe::canProcessReplacing() const { return (asEffect (effect)->flags & effFlagsCanReplacing) != 0; }
bool Vst2Probe::isSilentWhenInputIsSilent() const { return (asEffect (effect)->flags & effFlagsNoSoundInStop) != 0; }

std::optional<Vst2ParameterProperties::Record> Vst2Probe::getParameterProperties (int index) const
{
    // The request's number, as hosts send it (the free VST2 headers do not
    // name it).
    constexpr int effGetParameterProperties = 56;

    auto* e = asEffect (effect);
    Vst2ParameterProperties::Record record;
    // Zeroed so that any field the plug-in leaves unset reads as zero.
    std::memset (&record, 0, sizeof (record));

    if (e->dispatcher (e, effGetParameterProperties, index, 0, &record, 0.0f) == 0)
        return std::nullopt;

    return record;
}

namespace
{
    Vst2Probe::ParameterText dispatchParameterText (AEffect* effect, int opcode, int index)
    {
        // kVstMaxParamStrLen; the bytes after it are watched.
        constexpr size_t limit = 8;
        char text[64];
        std::memset (text, '#', sizeof (text));
        effect->dispatcher (effect, opcode, index, 0, text, 0.0f);

        // The count stops at eight. A reply of exactly eight characters, such as "-12.5 dB", gives
        // length 8, so fits is false, and its terminator at byte 8 also breaks the '#' check.
        const auto length = strnlen (text, limit);
        bool fits = length < limit;

        for (auto i = limit; i < sizeof (text); ++i)
            fits = fits && text[i] == '#';

        return { juce::String::fromUTF8 (text, (int) length), fits };
    }
}

Vst2Probe::ParameterText Vst2Probe::getParameterDisplay (int index) const
{
    return dispatchParameterText (asEffect (effect), effGetParamDisplay, index);
}

Vst2Probe::ParameterText Vst2Probe::getParameterLabel (int index) const
{
    return dispatchParameterText (asEffect (effect), effGetParamLabel, index);
}

bool Vst2Probe::acceptsSpeakerArrangement (int inputChannels, int outputChannels) const
{
    auto* e = asEffect (effect);
    auto input = arrangementFor (inputChannels);
    auto output = arrangementFor (outputChannels);
    // The input arrangement's address travels in the integer argument and the output's in the
    // pointer argument; a nonzero reply means accepted.
    return e->dispatcher (e, effSetSpeakerArrangement, 0, (intptr_t) &input, &output, 0.0f) != 0;
}

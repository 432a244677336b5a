/*
 * Reads and writes the plug-in's own state bytes, whatever each format wraps them in. VST2 reaches
 * the chunk directly through JUCE's chunk calls. VST3 and LV2 go through the instance's
 * getStateInformation block: the chunk is base64 text in an XML child element, or in a quoted
 * literal of the LV2 state text. write rebuilds that wrapping around the new chunk and hands it to
 * setStateInformation. Any other format name is left untouched.
 */
#include "PluginStateChunk.h"

namespace
{
    // JUCE's hosting names the component's state this way; the edit
    // controller's is not the plug-in's and stays out of the chunk.
    const char* const vst3StateTag = "VST3PluginState";
    const char* const vst3ComponentTag = "IComponent";

    // The key under which JUCE's LV2 client stores its base64 chunk.
    const char* const lv2ChunkKey = ":StateString>";
}

bool PluginStateChunk::isCarriedBy (const juce::String& formatName)
{
    return formatName == "VST" || formatName == "VST3" || formatName == "LV2";
}

juce::Range<int> PluginStateChunk::lv2ChunkLiteral (const juce::String& stateText)
{
    // Only the first occurrence of the key is used.
    const int key = stateText.indexOf (lv2ChunkKey);

    if (key < 0)
        return {};

    // For example, in text containing :StateString> "QUJD", the range runs from just after the
    // opening quote to the closing one, so the substring taken is QUJD without its quotes.
    const int open = stateText.indexOfChar (key, '"');
    const int close = open < 0 ? -1 : stateText.indexOfChar (open + 1, '"');
    return close < 0 ? juce::Range<int>() : juce::Range<int> (open + 1, close);
}

juce::MemoryBlock PluginStateChunk::read (juce::AudioPluginInstance& instance, const juce::String& formatName)
{
    juce::MemoryBlock chunk;

    if (formatName == "VST")
    {
        // The false isPreset argument asks for the whole chunk rather than a single program's.
        juce::VSTPluginFormat::getChunkData (&instance, chunk, false);
        return chunk;
    }

    juce::MemoryBlock wrapped;
    instance.getStateInformation (wrapped);

    if (formatName == "VST3")
    {
        const auto state = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) wrapped.getSize());
        const auto* component = state != nullptr && state->hasTagName (vst3StateTag) ? state->getChildByName (vst3ComponentTag)
                                                                                       : nullptr;
        // A missing element or failed base64 decode leaves an empty block rather than partial
        // bytes, which read's callers take as "no chunk".
        if (component == nullptr || ! chunk.fromBase64Encoding (component->getAllSubText()))
            chunk.reset();
    }
    else if (formatName == "LV2")
    {
        const auto text = wrapped.toString();
        const auto literal = lv2ChunkLiteral (text);

        if (literal.isEmpty() || ! chunk.fromBase64Encoding (text.substring (literal.getStart(), literal.getEnd())))
            chunk.reset();
    }

    return chunk;
}

void PluginStateChunk::write (juce::AudioPluginInstance& instance, const juce::String& formatName, const juce::MemoryBlock& chunk)
{
    if (formatName == "VST")
    {
        juce::VSTPluginFormat::setChunkData (&instance, chunk.getData(), (int) chunk.getSize(), false);
        return;
    }

    juce::MemoryBlock wrapped;

    if (formatName == "VST3")
    {
        juce::XmlElement state (vst3StateTag);
        // Only the component element is written, so the edit controller's state is never restored
        // from here.
        state.createNewChildElement (vst3ComponentTag)->addTextElement (chunk.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (state, wrapped);
    }
    else if (formatName == "LV2")
    {
        // The instance's own state string with the chunk swapped in: the
        // port values beside it are the instance's current ones.
        instance.getStateInformation (wrapped);
        auto text = wrapped.toString();
        const auto literal = lv2ChunkLiteral (text);

        // Without a literal to replace, the chunk is dropped and the instance is left as it was.
        if (literal.isEmpty())
            return;

        text = text.replaceSection (literal.getStart(), literal.getLength(), chunk.toBase64Encoding());
        wrapped.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    else
    {
        return;
    }

    instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}

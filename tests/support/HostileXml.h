#pragma once

#include <juce_core/juce_core.h>

// Documents that once took the framework's XML parser down: nested deeper
// than its recursion survives, or so wide that parsing them stalls the
// thread. Each holds a real key first, so a test sees whether it was applied.
namespace HostileXml
{
    // root, then levels - 1 nested elements below it.
    inline juce::String deep (const juce::String& root, int levels, const juce::String& rootAttributes = {})
    {
        juce::String text;
        text.preallocateBytes ((size_t) levels * 8 + 256);
        text << "<" << root << " " << rootAttributes << ">";

        for (int i = 1; i < levels; ++i)
            text << "<a>";

        for (int i = 1; i < levels; ++i)
            text << "</a>";

        return text << "</" << root << ">";
    }

    // root with numberOfAttributes junk attributes behind its own.
    inline juce::String wide (const juce::String& root, int numberOfAttributes, const juce::String& rootAttributes = {})
    {
        juce::MemoryOutputStream text;
        text << "<" << root << " " << rootAttributes;

        for (int i = 0; i < numberOfAttributes; ++i)
            text << " x" << i << "=\"1\"";

        text << "/>";
        return text.toString();
    }

    // An entity that expands into itself: the parser recurses without end.
    inline juce::String selfExpandingEntity (const juce::String& root, const juce::String& rootAttributes = {})
    {
        return "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [<!ENTITY e \"&e;\">]>\n<" + root + " "
               + rootAttributes + ">&e;</" + root + ">";
    }
}

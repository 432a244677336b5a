#pragma once

#include <cstddef>

// Keeps documents that would take the framework's XML parser down away from
// it. The parser descends recursively into every element, so a document
// nested a few ten thousand levels deep overflows the stack of whichever
// thread reads it (a host restoring a project, every new instance reading a
// preset or the settings file); a megabyte of attributes keeps a host's
// thread busy for seconds, and so does a long value full of escapes (the
// parser copies the whole value again for each one); and entities declared
// in a document type are expanded recursively and without limit. Nothing this program writes comes
// near any of the limits below, so a document beyond them is refused whole,
// in one linear pass over its bytes, before the parser sees it.
//
// Any thread; allocates nothing.
class XmlShapeGuard
{
public:
    // Far above what the program writes: a state or preset is a few
    // kilobytes, two levels and a few hundred attributes deep.
    static constexpr std::size_t maximumBytes = 1 << 20;
    static constexpr int maximumDepth = 64;
    static constexpr int maximumElements = 10000;
    static constexpr int maximumAttributes = 10000;
    // "&amp;", "&quot;" and the like; a first-generation state escaped
    // inside the settings file holds a few hundred.
    static constexpr int maximumEntityReferences = 2048;

    // True when the text is small, shallow and plain enough to parse:
    // within the limits above, every tag, comment, section and instruction
    // closed, and no document type declaration (nor anything else that
    // starts with "<!" but a comment or a CDATA section).
    static bool isSafeToParse (const char* text, std::size_t numBytes);
};

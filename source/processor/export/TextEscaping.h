#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Names and messages as the analyser prints them. A file name is a string of
// bytes: it may hold control characters (which would corrupt a terminal or a
// JSON line) or not be UTF-8 at all (Latin-1 names from old archives).
class TextEscaping
{
public:
    static bool isValidUtf8 (const std::string& bytes);

    // The text as UTF-8, every byte that is not part of valid UTF-8 replaced
    // by U+FFFD.
    static std::string toValidUtf8 (const std::string& bytes);

    // A JSON string literal, quotes included: control characters as \u00XX,
    // invalid bytes as U+FFFD.
    static juce::String json (const std::string& bytes);
    static juce::String json (const juce::String& text) { return json (text.toStdString()); }

    // For a terminal: invalid bytes as U+FFFD, control characters as \xNN.
    static juce::String printable (const std::string& bytes);

    // Lower-case hexadecimal, two digits a byte.
    static juce::String hex (const std::string& bytes);
};

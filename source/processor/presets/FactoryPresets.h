#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// The 33 read-only presets that come with the program, built from a table:
// each is a copy of the base preset (or of an earlier one) with some
// attributes set anew.
class FactoryPresets
{
public:
    static constexpr const char* baseName = "EBU R 128 +9 scale, LUFS";
    static constexpr const char* defaultName = "AES AGOTTVS TD1006 streaming";

    // base: the processor's state as a preset named baseName. The result is
    // in the order of the table, not sorted.
    static std::vector<std::unique_ptr<juce::XmlElement>> build (std::unique_ptr<juce::XmlElement> base);
};

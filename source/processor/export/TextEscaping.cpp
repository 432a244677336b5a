/*
 * Checks and repairs UTF-8 byte strings, and turns them into JSON literals, terminal text or
 * hexadecimal. validSequenceAt decides where a well-formed sequence starts and how long it is.
 * isValidUtf8 and toValidUtf8 walk the input with it. json and printable first repair the input
 * with toValidUtf8, then escape its control bytes.
 */
#include "TextEscaping.h"

#include <cstdio>

namespace
{
    // The length of the valid UTF-8 sequence at bytes[i], or 0 when none
    // starts there (no overlong forms, surrogates or code points beyond
    // U+10FFFF).
    size_t validSequenceAt (const std::string& bytes, size_t i)
    {
        // Reads past the end give 0, which is no continuation byte, so a sequence cut short by the
        // end of the string counts as invalid.
        const auto byte = [&] (size_t k) { return i + k < bytes.size() ? (unsigned char) bytes[i + k] : 0u; };
        const auto continuation = [&] (size_t k) { return (byte (k) & 0xc0u) == 0x80u; };
        const unsigned lead = byte (0);

        if (lead < 0x80)
            return 1;

        // Leads 0xc0 and 0xc1 are left out because every two-byte sequence they start is an
        // overlong form.
        if (lead >= 0xc2 && lead <= 0xdf)
            return continuation (1) ? 2 : 0;

        if (lead >= 0xe0 && lead <= 0xef)
        {
            const unsigned second = byte (1);
            // After 0xe0, a second byte below 0xa0 would be an overlong form; after 0xed, one from
            // 0xa0 up would encode a surrogate.
            const bool ok = (lead == 0xe0 ? second >= 0xa0 : lead == 0xed ? second < 0xa0 : true);
            return ok && continuation (1) && continuation (2) ? 3 : 0;
        }

        if (lead >= 0xf0 && lead <= 0xf4)
        {
            const unsigned second = byte (1);
            // After 0xf0, a second byte below 0x90 is an overlong form; after 0xf4, one from 0x90
            // up lies beyond U+10FFFF.
            const bool ok = (lead == 0xf0 ? second >= 0x90 : lead == 0xf4 ? second < 0x90 : true);
            return ok && continuation (1) && continuation (2) && continuation (3) ? 4 : 0;
        }

        return 0;
    }

    const char* const replacementCharacter = "\xef\xbf\xbd";
}

bool TextEscaping::isValidUtf8 (const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size();)
    {
        const auto n = validSequenceAt (bytes, i);

        if (n == 0)
            return false;

        i += n;
    }

    return true;
}

std::string TextEscaping::toValidUtf8 (const std::string& bytes)
{
    std::string text;
    text.reserve (bytes.size());

    for (size_t i = 0; i < bytes.size();)
    {
        const auto n = validSequenceAt (bytes, i);
        text += n == 0 ? std::string (replacementCharacter) : bytes.substr (i, n);
        // An invalid byte advances just one byte, so each invalid byte gets its own replacement:
        // the bytes e2 82 at the end of the text become two replacements, since e2 lacks its third
        // byte and 82 cannot lead.
        i += n == 0 ? 1 : n;
    }

    return text;
}

juce::String TextEscaping::json (const std::string& bytes)
{
    std::string out ("\"");
    char escaped[8];

    for (const char c : toValidUtf8 (bytes))
    {
        // Every byte of a multi-byte character is 0x80 or above, so those bytes fall to the last
        // branch and pass through unchanged.
        const auto u = (unsigned char) c;

        if (c == '"' || c == '\\')
            out += { '\\', c };
        else if (u < 0x20 || u == 0x7f)
        {
            std::snprintf (escaped, sizeof (escaped), "\\u%04x", u);
            out += escaped;
        }
        else
            out += c;
    }

    return juce::String::fromUTF8 ((out + "\"").c_str());
}

juce::String TextEscaping::printable (const std::string& bytes)
{
    std::string out;
    char escaped[8];

    for (const char c : toValidUtf8 (bytes))
    {
        const auto u = (unsigned char) c;

        // Unlike json, quotes and backslashes stay as they are here; a tab becomes \x09.
        if (u < 0x20 || u == 0x7f)
        {
            std::snprintf (escaped, sizeof (escaped), "\\x%02x", u);
            out += escaped;
        }
        else
            out += c;
    }

    return juce::String::fromUTF8 (out.c_str());
}

juce::String TextEscaping::hex (const std::string& bytes)
{
    return juce::String::toHexString (bytes.data(), (int) bytes.size(), 0);
}

#include "XmlShapeGuard.h"

#include <algorithm>
#include <cstring>

namespace
{
    bool startsWith (const char* text, std::size_t numBytes, std::size_t position, const char* prefix)
    {
        const auto length = std::strlen (prefix);
        return numBytes - position >= length && std::memcmp (text + position, prefix, length) == 0;
    }

    // The position just behind the next terminator from position, or
    // numBytes + 1 when there is none.
    std::size_t skipPast (const char* text, std::size_t numBytes, std::size_t position, const char* terminator)
    {
        const auto length = std::strlen (terminator);
        const auto* end = text + numBytes;
        const auto* found = std::search (text + position, end, terminator, terminator + length);
        return found == end ? numBytes + 1 : (std::size_t) (found - text) + length;
    }
}

bool XmlShapeGuard::isSafeToParse (const char* text, std::size_t numBytes)
{
    if (text == nullptr || numBytes > maximumBytes)
        return false;

    int depth = 0, elements = 0, attributes = 0, entityReferences = 0;
    std::size_t i = 0;

    while (i < numBytes)
    {
        if (text[i] == '&' && ++entityReferences > maximumEntityReferences)
            return false;

        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        if (startsWith (text, numBytes, i, "<!--"))
            i = skipPast (text, numBytes, i + 4, "-->");
        else if (startsWith (text, numBytes, i, "<![CDATA["))
            i = skipPast (text, numBytes, i + 9, "]]>");
        else if (startsWith (text, numBytes, i, "<!"))
            return false; // a document type, with entities the parser would expand
        else if (startsWith (text, numBytes, i, "<?"))
            i = skipPast (text, numBytes, i + 2, "?>");
        else if (startsWith (text, numBytes, i, "</"))
        {
            // The parser ends the element it is in at any closing tag,
            // whatever its name; one too many cannot lower the count below 0.
            depth = std::max (0, depth - 1);
            i = skipPast (text, numBytes, i + 2, ">");
        }
        else
        {
            // An opening tag: its attributes up to the first ">" outside
            // quotes. Any "=" there counts as an attribute, so the count is
            // never below the parser's.
            if (++elements > maximumElements)
                return false;

            char quote = 0;

            for (++i; i < numBytes; ++i)
            {
                const char c = text[i];

                if (c == '&' && ++entityReferences > maximumEntityReferences)
                    return false;

                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '=' && ++attributes > maximumAttributes)
                    return false;
                else if (c == '>')
                    break;
            }

            if (i >= numBytes)
                return false;

            if (text[i - 1] != '/' && ++depth > maximumDepth)
                return false;

            ++i;
        }

        if (i > numBytes)
            return false; // a comment, section, instruction or tag left open
    }

    return true;
}

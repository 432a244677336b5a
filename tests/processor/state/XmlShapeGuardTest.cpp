// The scan that keeps documents the framework's parser cannot survive away
// from it: it must refuse every such shape and pass everything the program
// writes, also at the limits.

#include "processor/state/XmlShapeGuard.h"
#include "processor/state/StateXml.h"
#include "support/HostileXml.h"

#include <gtest/gtest.h>

// The limits come in pairs: a document exactly at a limit must pass and one just beyond it must be
// refused. An off-by-one in any limit therefore fails one case of its pair.
TEST (XmlShapeGuard, RefusesWhatTheParserCannotSurviveAndPassesTheRest)
{
    constexpr int depth = XmlShapeGuard::maximumDepth;
    // The tags sit inside a comment, so a scan that counted them as nesting would wrongly refuse
    // the otherwise shallow document that uses this string.
    const juce::String comments = "<!-- <a><a><a> -->";

    // The label in what is printed by SCOPED_TRACE on a failure, and safe is the answer the guard
    // must give.
    const struct
    {
        const char* what;
        juce::String text;
        bool safe;
    } cases[] = {
        { "50,000 levels", HostileXml::deep ("DorvikState", 50000), false },
        { "20,000 levels", HostileXml::deep ("DorvikState", 20000), false },
        { "one level beyond the limit", HostileXml::deep ("DorvikState", depth + 1), false },
        { "at the limit", HostileXml::deep ("DorvikState", depth), true },
        { "a million attributes", HostileXml::wide ("DorvikState", 1000000), false },
        { "one attribute beyond the limit", HostileXml::wide ("DorvikState", XmlShapeGuard::maximumAttributes + 1), false },
        { "attributes at the limit", HostileXml::wide ("DorvikState", XmlShapeGuard::maximumAttributes), true },
        { "more elements than the limit, all shallow",
          "<a>" + juce::String::repeatedString ("<b/>", XmlShapeGuard::maximumElements) + "</a>", false },
        { "a megabyte and more of one value",
          "<a x=\"" + juce::String::repeatedString ("y", (int) XmlShapeGuard::maximumBytes) + "\"/>", false },
        { "a value of escapes beyond the limit",
          "<a x=\"" + juce::String::repeatedString ("&lt;", XmlShapeGuard::maximumEntityReferences + 1) + "\"/>", false },
        { "text of escapes beyond the limit",
          "<a>" + juce::String::repeatedString ("&amp;", XmlShapeGuard::maximumEntityReferences + 1) + "</a>", false },
        { "escapes at the limit",
          "<a x=\"" + juce::String::repeatedString ("&lt;", XmlShapeGuard::maximumEntityReferences) + "\"/>", true },
        { "an entity that expands into itself", HostileXml::selfExpandingEntity ("DorvikState"), false },
        { "a document type without entities", "<!DOCTYPE a><a/>", false },
        { "a tag left open", "<a><b x=\"1\"", false },
        { "a quote left open", "<a x=\"1/>", false },
        { "a comment left open", "<a><!-- </a>", false },
        { "deep in a comment, a section and values",
          "<?xml version=\"1.0\"?>\n" + comments + "<a x=\"<b><b><b>\" y='>'>"
              + "<![CDATA[" + juce::String::repeatedString ("<c>", 1000) + "]]>" + comments + "<b/></a>", true },
        { "more closing tags than opened, then deep",
          "<a>" + juce::String::repeatedString ("</a>", 100) + juce::String::repeatedString ("<a>", depth + 1), false },
        { "self-closing elements side by side", "<a>" + juce::String::repeatedString ("<b x=\"1\"/>", 5000) + "</a>", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The guard gets a pointer and an explicit byte count, so it must read exactly
        // getNumBytesAsUTF8 bytes and not rely on a terminating zero.
        EXPECT_EQ (XmlShapeGuard::isSafeToParse (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8()), c.safe);

        // The parser of states, presets and the settings file goes through it.
        if (! c.safe)
        {
            // A refused document must also make parseText return nullptr, which shows that the
            // parser of states runs the guard before the framework's parser. Passed documents are
            // not parsed in this test.
            EXPECT_EQ (StateXml::parseText (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8()), nullptr);
        }
    }
}

// Guards against false refusals: each text the program writes must pass the scan and also parse to
// a non-null element.
TEST (XmlShapeGuard, PassesEverythingTheParserOfStatesReads)
{
    // What the program writes, at its widest: a state with every key and a
    // settings file with a first-generation startup setting inside a value.
    const auto state = HostileXml::wide ("DorvikState", 300, "presetName=\"Mix &amp; master\"");
    // A state is nested two ways here: escaped as an attribute value full of entity references,
    // and as real child elements two levels below VALUE.
    const juce::String settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                  "  <VALUE name=\"startup setting\" val=\"&lt;DorvikState a=&quot;1&quot;/&gt;\"/>\n"
                                  "  <VALUE name=\"x\"><DorvikState a=\"1\"><b/></DorvikState></VALUE>\n</PROPERTIES>\n";

    for (const auto& text : { state, settings })
    {
        // On a failure the first 80 characters are printed, to tell which text was refused.
        EXPECT_TRUE (XmlShapeGuard::isSafeToParse (text.toRawUTF8(), text.getNumBytesAsUTF8())) << text.substring (0, 80);
        EXPECT_NE (StateXml::parseText (text.toRawUTF8(), text.getNumBytesAsUTF8()), nullptr);
    }
}

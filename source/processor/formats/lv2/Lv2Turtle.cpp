/*
 * Turns the .ttl text written by the framework's helper into the description the plug-in wants,
 * using exact-text edits on whole strings. rewriteBundle loads dsp.ttl, manifest.ttl and ui.ttl
 * from the bundle folder, passes each to its rewrite and writes the result back.
 * rewritePluginDescription removes the framework's parameter properties, adds one control port per
 * parameter and per reading, and defines the units those ports use. The manifest and UI rewrites
 * cut or move single statements. Every edit checks for the exact text it expects, so text that
 * differs ends the rewrite with a failed juce::Result rather than a wrong edit.
 */
#include "Lv2Turtle.h"

#include "Lv2ControlPorts.h"

#include <set>

namespace
{
    // Succeeds only when from occurs exactly once, so an edit never lands on the wrong one of two
    // equal snippets; on failure text is left untouched. Searching again from at + 1 also counts
    // an overlapping second match.
    juce::Result replaceOnce (juce::String& text, const juce::String& from, const juce::String& to)
    {
        const int at = text.indexOf (from);

        if (at < 0 || text.indexOf (at + 1, from) >= 0)
            return juce::Result::fail ("expected the framework's LV2 description to contain once: " + from);

        text = text.replaceSection (at, from.length(), to);
        return juce::Result::ok();
    }

    juce::String quoted (const juce::String& text)
    {
        // Backslashes are doubled before quotes are escaped; in the other order, the backslash put
        // in front of each quote would be doubled too. For a"b\c the result is "a\"b\\c".
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
    }

    juce::String number (float value)
    {
        return juce::String (value);
    }

    // Units the plug-in shows that the units extension has no term for; a
    // loudness difference (LU) is one in decibels.
    juce::String unitTerm (const juce::String& symbol)
    {
        if (symbol == "LU")
            return "units:db";

        // Any other symbol gets a term in the plug-in's own prefix, for example LUFS becomes
        // plug:unit_LUFS, which unitDefinition then has to declare.
        return "plug:unit_" + symbol;
    }

    juce::String unitDefinition (const juce::String& symbol)
    {
        // Only LUFS and dBTP get a spelled-out label, and any other symbol is its own label. The
        // render pattern prints one decimal, so -23 in LUFS shows as "-23.0 LUFS".
        const auto label = symbol == "LUFS" ? juce::String ("loudness units relative to full scale")
                         : symbol == "dBTP" ? juce::String ("decibels true peak")
                                            : symbol;

        return unitTerm (symbol) + "\n"
               "\ta units:Unit ;\n"
               "\trdfs:label " + quoted (label) + " ;\n"
               "\tunits:symbol " + quoted (symbol) + " ;\n"
               "\tunits:render " + quoted ("%.1f " + symbol) + " .\n\n";
    }

    juce::String unitOf (const juce::AudioProcessorParameter& parameter)
    {
        return parameter.getLabel();
    }

    juce::String inputPort (const juce::AudioProcessorParameter& parameter, uint32_t index, std::set<juce::String>& units)
    {
        // Every parameter is expected to be ranged, which only the assertion checks; the range
        // supplies the port's bounds and step interval.
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);
        jassert (ranged != nullptr);
        const auto& range = ranged->getNormalisableRange();
        // getDefaultValue is normalised from 0 to 1, while ports hold plain values from
        // range.start to range.end, so the default goes through the ports' own conversion.
        const float defaultValue = Lv2ControlPorts::toPortValue (parameter, parameter.getDefaultValue());

        juce::String port;
        port << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:index " << (int) index << " ;\n"
             << "\t\tlv2:symbol " << quoted (ranged->getParameterID()) << " ;\n"
             << "\t\tlv2:name " << quoted (parameter.getName (1024)) << " ;\n"
             << "\t\tlv2:default " << number (defaultValue) << " ;\n"
             << "\t\tlv2:minimum " << number (range.start) << " ;\n"
             << "\t\tlv2:maximum " << number (range.end) << " ;\n";

        // The order is switch, then stepped, then unit, so a boolean or discrete parameter never
        // gets a units:unit, even when it has a label.
        if (parameter.isBoolean())
        {
            port << "\t\tlv2:portProperty lv2:toggled ;\n";
        }
        else if (parameter.isDiscrete())
        {
            port << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n"
                 << "\t\tlv2:scalePoint ";

            // There is one scale point per step, at start + step × interval. A range from 0 with
            // interval 1 and three steps gives points 0, 1 and 2, each labelled with the
            // parameter's text for that value.
            for (int step = 0; step < parameter.getNumSteps(); ++step)
            {
                const float value = range.start + (float) step * range.interval;
                port << (step == 0 ? "[\n" : " , [\n")
                     << "\t\t\trdfs:label " << quoted (parameter.getText (ranged->convertTo0to1 (value), 1024)) << " ;\n"
                     << "\t\t\trdf:value " << number (value) << " ;\n"
                     << "\t\t]";
            }

            port << " ;\n";
        }
        else if (unitOf (parameter).isNotEmpty())
        {
            // The set keeps each unit once, so a unit shared by many ports is defined only once.
            units.insert (unitOf (parameter));
            port << "\t\tunits:unit " << unitTerm (unitOf (parameter)) << " ;\n";
        }

        return port;
    }

    juce::String outputPort (const Lv2ControlPorts::Reading& reading, uint32_t index, std::set<juce::String>& units)
    {
        // Unlike an input, every reading declares a unit, so each one goes into the set.
        units.insert (reading.unit);

        juce::String port;
        port << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:index " << (int) index << " ;\n"
             << "\t\tlv2:symbol " << quoted (reading.symbol) << " ;\n"
             << "\t\tlv2:name " << quoted (reading.name) << " ;\n"
             << "\t\tlv2:minimum " << number (reading.minimum) << " ;\n"
             << "\t\tlv2:maximum " << number (reading.maximum) << " ;\n"
             << "\t\tunits:unit " << unitTerm (reading.unit) << " ;\n";
        return port;
    }

    // The helper declares every parameter as an LV2 property (a statement
    // of its own, and the plug-in's patch:writable and patch:readable
    // lists). With control ports for the same parameters a host would show
    // both; the plug-in's state, not these, carries the values.
    juce::String withoutParameterProperties (const juce::String& dspTtl)
    {
        // Statements are separated by blank lines, which never occur inside one.
        juce::StringArray kept;

        // Each pass takes the text up to the next blank line, or up to the end, as one statement,
        // then moves start past the two newlines. A statement that declares an lv2:Parameter is
        // dropped as a whole.
        for (int start = 0; start < dspTtl.length();)
        {
            const int end = dspTtl.indexOf (start, "\n\n");
            const int next = end < 0 ? dspTtl.length() : end + 2;
            const auto statement = dspTtl.substring (start, end < 0 ? dspTtl.length() : end);

            if (! statement.contains ("\n\ta lv2:Parameter ;"))
                kept.add (statement);

            start = next;
        }

        juce::StringArray lines;
        bool inPropertyList = false;

        // A patch:writable or patch:readable line opens a list that runs to the first line ending
        // in ";". That opening line, the closing line and every line between them are dropped.
        // Joining the lines loses any trailing newline, which the caller puts back.
        for (const auto& line : juce::StringArray::fromLines (kept.joinIntoString ("\n\n")))
        {
            if (line.startsWith ("\tpatch:writable") || line.startsWith ("\tpatch:readable"))
                inPropertyList = true;

            if (! inPropertyList)
                lines.add (line);
            else if (line.trimEnd().endsWith (";"))
                inPropertyList = false;
        }

        return lines.joinIntoString ("\n");
    }
}

juce::Result Lv2Turtle::rewritePluginDescription (juce::String& dspTtl, const juce::AudioProcessor& processor,
                                                  const juce::String& pluginUri)
{
    // Both marks must be present, so running this a second time on text already rewritten fails
    // instead of adding the ports again.
    if (! dspTtl.contains ("\ta lv2:Parameter ;") || ! dspTtl.contains ("\tpatch:writable"))
        return juce::Result::fail ("expected the framework's LV2 description to declare the parameters as properties");

    auto text = withoutParameterProperties (dspTtl);

    // The schemas give a maintainer and a release to projects only; the
    // helper writes an empty mail address as the document's own URI.
    if (auto result = replaceOnce (text, "\ta lv2:Plugin ;\n", "\ta lv2:Plugin , lv2:AnalyserPlugin , doap:Project ;\n"); result.failed())
        return result;

    if (auto result = replaceOnce (text, "\t\tfoaf:mbox <> ;\n", ""); result.failed())
        return result;

    const uint32_t firstIndex = Lv2ControlPorts::getFirstIndex (processor);

    // The new ports continue the framework's numbering. If firstIndex is 5, the text must have a
    // port at index 4 and none at 5.
    if (! text.contains ("lv2:index " + juce::String ((int) firstIndex - 1) + " ;")
        || text.contains ("lv2:index " + juce::String ((int) firstIndex) + " ;"))
        return juce::Result::fail ("the framework's LV2 ports no longer end at index " + juce::String ((int) firstIndex - 1));

    std::set<juce::String> units;
    juce::String ports;
    uint32_t index = firstIndex;

    // Indexes count up from firstIndex, parameters first and readings after: with 3 parameters and
    // 2 readings starting at 5, the inputs take 5 to 7 and the outputs 8 and 9. Each port starts
    // with "\t] ," to close the block before it.
    for (const auto* parameter : processor.getParameters())
        ports << "\t] , [\n" << inputPort (*parameter, index++, units);

    for (const auto& reading : Lv2ControlPorts::getReadings())
        ports << "\t] , [\n" << outputPort (reading, index++, units);

    // The new ports go just before the bracket that closes the framework's last port, so they join
    // its lv2:port list.
    if (auto result = replaceOnce (text, "\t] ;\n\topts:supportedOption", ports + "\t] ;\n\topts:supportedOption"); result.failed())
        return result;

    juce::String unitDefinitions;

    // Only plug: terms need a definition here, because LU maps to units:db, which the units
    // vocabulary already defines.
    for (const auto& unit : units)
        if (unitTerm (unit).startsWith ("plug:"))
            unitDefinitions << unitDefinition (unit);

    const auto pluginSubject = "<" + pluginUri + ">\n";

    // The definitions go in front of the plug-in's own statement, whose subject line must appear
    // exactly once.
    if (auto result = replaceOnce (text, pluginSubject, unitDefinitions + pluginSubject); result.failed())
        return result;

    if (! text.endsWith ("\n"))
        text << "\n";

    // dspTtl is changed only when every edit succeeded; on a failure the caller's text is returned
    // as it was.
    dspTtl = text;
    return juce::Result::ok();
}

juce::Result Lv2Turtle::rewriteUiDescription (juce::String& uiTtl)
{
    // "No user resize" is a feature, not extension data; the options
    // interface is extension data, not a feature.
    if (auto result = replaceOnce (uiTtl, "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;",
                                   "\t\topts:interface ,\n\t\tui:resize ;");
        result.failed())
        return result;

    // The first edit has already changed uiTtl, so a failure here leaves it half rewritten;
    // rewriteBundle then does not write it.
    return replaceOnce (uiTtl, "\t\topts:interface ,\n\t\topts:options ;", "\t\topts:options ;");
}

juce::Result Lv2Turtle::rewriteManifest (juce::String& manifestTtl, const juce::String& pluginUri,
                                         const juce::String& uiTtl)
{
    // The helper lists the processor's programs as presets; the plug-in has
    // one program, which does nothing (its presets are its own), and the
    // property the helper stores it under is declared nowhere.
    const auto firstPreset = manifestTtl.indexOf ("<" + pluginUri + ":preset1>");

    if (firstPreset < 0)
        return juce::Result::fail ("expected the framework's LV2 manifest to list a preset");

    // Everything from the first preset on is cut, and the trailing whitespace before it is trimmed
    // down to one newline.
    auto text = manifestTtl.substring (0, firstPreset).trimEnd() + "\n";

    // The test reads the helper's ui.ttl as it was loaded. Only when that file lists
    // ui:noUserResize as an optional feature is the feature also added to the UI's statement in
    // the manifest.
    if (uiTtl.contains ("\tlv2:optionalFeature\n\t\tui:noUserResize ,"))
    {
        if (auto result = replaceOnce (text, "\ta ui:X11UI ;\n", "\ta ui:X11UI ;\n\tlv2:optionalFeature ui:noUserResize ;\n");
            result.failed())
            return result;
    }

    manifestTtl = text;
    return juce::Result::ok();
}

juce::Result Lv2Turtle::rewriteBundle (const juce::File& bundleFolder, const juce::AudioProcessor& processor,
                                      const juce::String& pluginUri)
{
    struct Rewrite
    {
        const char* fileName;
        std::function<juce::Result (juce::String&)> rewrite;
    };

    // The manifest follows what the helper's ui.ttl says.
    const auto uiTtl = bundleFolder.getChildFile ("ui.ttl").loadFileAsString();

    // ui.ttl was read before any file is written, so the manifest rewrite sees the helper's text
    // even though ui.ttl is rewritten later in this list.
    const Rewrite rewrites[] {
        { "dsp.ttl", [&] (juce::String& text) { return rewritePluginDescription (text, processor, pluginUri); } },
        { "manifest.ttl", [&] (juce::String& text) { return rewriteManifest (text, pluginUri, uiTtl); } },
        { "ui.ttl", [] (juce::String& text) { return rewriteUiDescription (text); } },
    };

    // Files are handled in order, and the first failure stops the loop. Files handled before it
    // stay written, and the failing file is not written. The error starts with the failing file's
    // full path.
    for (const auto& rewrite : rewrites)
    {
        const auto file = bundleFolder.getChildFile (rewrite.fileName);
        auto text = file.loadFileAsString();

        if (auto result = rewrite.rewrite (text); result.failed())
            return juce::Result::fail (file.getFullPathName() + ": " + result.getErrorMessage());

        // Writes the text with no byte order mark and with "\n" line endings instead of the juce
        // default of "\r\n".
        if (! file.replaceWithText (text, false, false, "\n"))
            return juce::Result::fail ("could not write " + file.getFullPathName());
    }

    return juce::Result::ok();
}

/*
 * Turns a path, or an installed LV2's URI, into a running plug-in instance. The constructor
 * registers whichever of VST2, VST3 and LV2 the build enables. load asks formatForPath for the
 * matching format and for an identifier that format understands, lets the format list the plug-in
 * types behind it, and instantiates the first. Each failure returns null and leaves a message in
 * the error string.
 */
#include "PluginLoader.h"

namespace
{
    // The first subject of the bundle's manifest that is "a lv2:Plugin".
    juce::String readLv2PluginUri (const juce::File& bundle)
    {
        const auto lines = juce::StringArray::fromLines (bundle.getChildFile ("manifest.ttl").loadFileAsString());

        // The loop stops one line early because the type is read from the following line, so the
        // subject and "a lv2:Plugin" must sit on consecutive lines. For example, "<urn:x>"
        // followed by "    a lv2:Plugin ;" yields "urn:x".
        for (int i = 0; i + 1 < lines.size(); ++i)
        {
            const auto subject = lines[i].trim();

            if (subject.startsWithChar ('<') && subject.endsWithChar ('>')
                && lines[i + 1].trim().startsWith ("a lv2:Plugin"))
                return subject.substring (1, subject.length() - 1);
        }

        return {};
    }
}

PluginLoader::PluginLoader()
{
   #if JUCE_PLUGINHOST_VST
    formatManager.addFormat (new juce::VSTPluginFormat());
   #endif
   #if JUCE_PLUGINHOST_VST3
    formatManager.addFormat (new juce::VST3PluginFormat());
   #endif
   #if JUCE_PLUGINHOST_LV2
    formatManager.addFormat (new juce::LV2PluginFormat());
   #endif
}

juce::AudioPluginFormat* PluginLoader::formatForPath (const juce::String& path, juce::String& identifier,
                                                      juce::String& error)
{
    // An installed LV2 named by its URI, found where lilv looks by default.
    if (path.startsWith ("http://") || path.startsWith ("https://") || path.startsWith ("urn:"))
    {
        for (auto* format : formatManager.getFormats())
        {
            if (format->getName() == "LV2")
            {
                // The recursive rescan of lilv's default folders makes the URI known to the format
                // before load asks it for types.
                format->searchPathsForPlugins (format->getDefaultLocationsToSearch(), true);
                identifier = path;
                return format;
            }
        }

        error = "this host cannot load LV2 plug-ins";
        return nullptr;
    }

    // A relative path resolves against the working directory.
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    juce::String wanted;

    // Any other extension leaves wanted empty, so no format matches below and the error names the
    // file instead.
    if (file.hasFileExtension ("vst3"))
        wanted = "VST3";
    else if (file.hasFileExtension ("lv2"))
        wanted = "LV2";
    else if (file.hasFileExtension ("so"))
        wanted = "VST";

    // A missing file is reported before an unsupported extension is.
    if (! file.exists())
    {
        error = "no such file: " + file.getFullPathName();
        return nullptr;
    }

    for (auto* format : formatManager.getFormats())
    {
        if (format->getName() != wanted)
            continue;

        identifier = file.getFullPathName();

        if (wanted == "LV2")
        {
            // LV2 plug-ins are found by URI in the folders lilv searches.
            format->searchPathsForPlugins (juce::FileSearchPath (file.getParentDirectory().getFullPathName()), false);
            // Only the bundle's parent folder is scanned, non-recursively, and the URI from the
            // manifest then replaces the path as the identifier.
            identifier = readLv2PluginUri (file);

            if (identifier.isEmpty())
            {
                error = "no lv2:Plugin in " + file.getChildFile ("manifest.ttl").getFullPathName();
                return nullptr;
            }
        }

        return format;
    }

    // For example, a ".vst3" path in a build without VST3 gives "this host cannot load VST3
    // plug-ins".
    error = "this host cannot load " + (wanted.isEmpty() ? file.getFileName() : wanted + " plug-ins");
    return nullptr;
}

std::unique_ptr<juce::AudioPluginInstance> PluginLoader::load (const juce::String& path, double sampleRate,
                                                               int blockSize, juce::String& error)
{
    juce::String identifier;
    auto* format = formatForPath (path, identifier, error);

    if (format == nullptr)
        return nullptr;

    juce::OwnedArray<juce::PluginDescription> descriptions;
    format->findAllTypesForFile (descriptions, identifier);

    if (descriptions.isEmpty())
    {
        error = "no plug-in found in " + identifier;
        return nullptr;
    }

    lastFormatName = format->getName();
    // Only the first type found is created. The format name is recorded before creation, so it is
    // set even when creation fails.
    return format->createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);
}

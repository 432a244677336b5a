/*
 * Keeps one instance's user presets (XML files read from the user presets folder and its
 * sub-folders) and its factory presets in one index space: user presets first, each list sorted by
 * name. Before a rescan, an index is turned into a Selection (a user preset's file or a factory
 * preset's name), and afterwards back into an index, so the current and loaded indices follow
 * their presets. applySelectedPreset applies the current preset only when it differs from the
 * loaded one. Saves and deletes change the list in memory, move both indices to the result and
 * raise the shared generation counter. File failures set presetFileError and presetFileErrorPath
 * for the caller instead of throwing.
 */
#include "PresetManager.h"

#include "../state/ApplicationSettings.h"
#include "FactoryPresets.h"
#include "../state/StateXml.h"
#include "../sync/SyncRegistry.h"

#include <algorithm>

namespace
{
    // A reserved name: saveAsNewPreset refuses it, and loadStartupPreset prefers a user preset
    // with this name to the factory default.
    const juce::String startupPresetName { "startup" };

    juce::String nameOf (const juce::XmlElement& preset)
    {
        return preset.getStringAttribute ("presetName");
    }

    // Natural order of the names, not case-sensitive; equal names in no
    // particular order.
    bool comesBefore (const juce::XmlElement& a, const juce::XmlElement& b)
    {
        // Natural comparison orders "Mix 2" before "Mix 10"; the false makes it ignore case.
        const int byName = nameOf (a).compareNatural (nameOf (b), false);

        if (byName != 0)
            return byName < 0;

        // Equal names fall back to the "ID" attribute; when both presets lack it, neither comes
        // first and std::sort may place them either way.
        return a.getStringAttribute ("ID").compareNatural (b.getStringAttribute ("ID"), false) < 0;
    }

    // The framework's juce::XmlElement::writeTo through a temporary file, but
    // a short write (a full disk) counts as a failure: the framework's
    // buffered stream does not report it, and would put the truncated
    // text in place of the preset.
    bool writeCompletely (const juce::XmlElement& preset, const juce::File& file)
    {
        juce::MemoryOutputStream text;
        preset.writeTo (text);

        // The temporary file sits beside the target, and overwriteTargetFileWithTemporary swaps it
        // in, so the target only ever holds a complete text.
        juce::TemporaryFile temporary (file);
        {
            // The block closes the stream before the size check and the swap.
            juce::FileOutputStream out (temporary.getFile());

            if (! out.openedOk() || ! out.write (text.getData(), text.getDataSize()))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        // Comparing the size on disk with the byte count catches a short write that the stream's
        // status did not report.
        return temporary.getFile().getSize() == (juce::int64) text.getDataSize()
               && temporary.overwriteTargetFileWithTemporary();
    }

    // Tells every instance of the process, this one included, to reload.
    void raisePresetsChangedFlag()
    {
        ++SyncRegistry::getInstance().presetsGeneration;
    }
}

PresetManager::PresetManager (Instance owner) : instance (std::move (owner)) {}

//==============================================================================
int PresetManager::getNumberOfPresets() const
{
    // With 3 user presets and 33 factory presets, indices 0 to 2 are user presets and 3 to 35 are
    // factory presets.
    return (int) (userPresets.size() + factoryPresets.size());
}

int PresetManager::getNumberOfFactoryPresets() const
{
    return (int) factoryPresets.size();
}

int PresetManager::getCurrentPresetIndex() const
{
    // -1 means nothing is selected; callers of this getter see 0 instead.
    return juce::jmax (0, currentPresetIndex);
}

void PresetManager::setCurrentPresetIndex (int index)
{
    // An index out of range is ignored, so this setter can never clear the selection to -1.
    if (index >= 0 && index < getNumberOfPresets())
        currentPresetIndex = index;
}

const juce::XmlElement* PresetManager::getPreset (int index) const
{
    const int numUserPresets = (int) userPresets.size();

    if (index < 0 || index >= getNumberOfPresets())
        return nullptr;

    // With 3 user presets, index 5 maps to factoryPresets[2].
    return index < numUserPresets ? userPresets[(size_t) index].element.get()
                                  : factoryPresets[(size_t) (index - numUserPresets)].get();
}

juce::String PresetManager::getSelectionKey() const
{
    const auto selection = selectionAt (currentPresetIndex);

    // A user preset is keyed by its full path, so presets with the same name in different
    // sub-folders stay apart; a factory preset is keyed by its name.
    if (selection.file != juce::File())
        return "user:" + selection.file.getFullPathName();

    return selection.factoryName.isNotEmpty() ? "factory:" + selection.factoryName : juce::String();
}

juce::String PresetManager::getPresetName (int index) const
{
    const auto* preset = getPreset (index);
    // The tag is checked here because factory presets, unlike user presets, do not pass through
    // readPresetFile.
    return preset != nullptr && preset->hasTagName ("DorvikState") ? nameOf (*preset) : juce::String();
}

bool PresetManager::isCurrentPresetReadOnly() const
{
    const auto* preset = getPreset (currentPresetIndex);
    // With nothing selected the preset counts as read-only, so the save and delete paths refuse.
    return preset == nullptr || preset->getBoolAttribute ("readOnly", false);
}

juce::File PresetManager::getUserPresetsFolder()
{
    return ApplicationSettings::getUserPresetsFolder();
}

//==============================================================================
juce::String PresetManager::toSafeFileName (const juce::String& presetName)
{
    // Each refused character, and each control character below, becomes one "_", so "A/B: mix"
    // gives "A_B_ mix".
    static const juce::String refused { "/\\:*?\"<>|" };
    juce::String safe;

    for (auto c = presetName.getCharPointer(); ! c.isEmpty(); ++c)
    {
        const auto character = *c;
        safe << (character < 32 || character == 127 || refused.containsChar (character) ? juce::juce_wchar ('_')
                                                                                           : character);
    }

    // Nothing the framework takes for the home folder ("~Mix.xml")...
    if (safe.startsWithChar ('~'))
        safe = "_" + safe.substring (1);

    // ... no hidden files, and nothing that reads as "..".
    const int leadingDots = safe.length() - safe.trimCharactersAtStart (".").length();
    // Every leading dot becomes "_": "..x" has 2 leading dots and gives "__x".
    safe = juce::String::repeatedString ("_", leadingDots) + safe.substring (leadingDots);

    // Room for " copy 99.xml" within the 255 bytes file systems allow.
    while (safe.getNumBytesAsUTF8() > 200)
        safe = safe.dropLastCharacters (1);

    // An empty result gives "_", so the file is "_.xml" rather than the hidden ".xml".
    return safe.isEmpty() ? juce::String ("_") : safe;
}

std::unique_ptr<juce::XmlElement> PresetManager::readPresetFile (const juce::File& file)
{
    // The size is checked before anything is loaded, so an oversized file is never read into
    // memory.
    if (file.getSize() > maximumPresetFileSize)
        return nullptr;

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return nullptr;

    auto preset = StateXml::parseText (static_cast<const char*> (data.getData()), data.getSize());

    if (preset == nullptr || ! preset->hasTagName ("DorvikState"))
        return nullptr;

    // The name on disk replaces any "fileName" attribute stored in the text.
    preset->setAttribute ("fileName", file.getFileName());
    return preset;
}

void PresetManager::scanUserPresets()
{
    userPresets.clear();
    const auto folder = getUserPresetsFolder();

    if (folder.isDirectory())
    {
        // The search is recursive and follows symbolic links without cycles; a file that
        // readPresetFile rejects is skipped without a report.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.xml",
                                                       juce::File::FollowSymlinks::noCycles))
            if (auto preset = readPresetFile (file))
                userPresets.push_back ({ std::move (preset), file });
    }

    sortUserPresets();
}

void PresetManager::sortUserPresets()
{
    std::sort (userPresets.begin(), userPresets.end(), [] (const UserPreset& a, const UserPreset& b)
    {
        return comesBefore (*a.element, *b.element);
    });
}

void PresetManager::reloadPresets()
{
    // Another instance may have added or removed files in front of the
    // selected preset: the selection follows its preset, not its index.
    const auto selected = selectionAt (currentPresetIndex);
    const auto loaded = selectionAt (loadedPresetIndex);

    scanUserPresets();

    if (factoryPresets.empty())
    {
        // Factory presets are built only once per manager, from the instance's state at the first
        // reload; later reloads keep them.
        factoryPresets = FactoryPresets::build (instance.writeState (FactoryPresets::baseName));
        std::sort (factoryPresets.begin(), factoryPresets.end(), [] (const auto& a, const auto& b)
        {
            return comesBefore (*a, *b);
        });
    }

    // A preset that is gone gives -1, leaving nothing selected.
    currentPresetIndex = indexOf (selected);
    loadedPresetIndex = indexOf (loaded);
}

PresetManager::Selection PresetManager::selectionAt (int index) const
{
    const int numUserPresets = (int) userPresets.size();

    if (index < 0 || index >= getNumberOfPresets())
        return {};

    if (index < numUserPresets)
        return { userPresets[(size_t) index].file, {} };

    // Factory presets are identified by name alone; if two shared a name, indexOf would return the
    // first.
    return { {}, nameOf (*factoryPresets[(size_t) (index - numUserPresets)]) };
}

int PresetManager::indexOf (const Selection& selection) const
{
    // An empty File means the selection is not a user preset.
    if (selection.file != juce::File())
    {
        for (size_t i = 0; i < userPresets.size(); ++i)
            if (userPresets[i].file == selection.file)
                return (int) i;
    }
    else if (selection.factoryName.isNotEmpty())
    {
        for (size_t i = 0; i < factoryPresets.size(); ++i)
            if (nameOf (*factoryPresets[i]) == selection.factoryName)
                return (int) (userPresets.size() + i);
    }

    return -1;
}

//==============================================================================
void PresetManager::loadStartupPreset()
{
    // User presets are searched in sorted order, and a read-only "startup" preset counts here too.
    // If no preset matches in either list, nothing is applied and both indices keep their values.
    for (size_t i = 0; i < userPresets.size(); ++i)
    {
        if (nameOf (*userPresets[i].element) == startupPresetName)
        {
            applyAsStartup ((int) i);
            return;
        }
    }

    for (size_t i = 0; i < factoryPresets.size(); ++i)
    {
        if (nameOf (*factoryPresets[i]) == FactoryPresets::defaultName)
        {
            applyAsStartup ((int) (userPresets.size() + i));
            return;
        }
    }
}

void PresetManager::applyAsStartup (int index)
{
    // Both indices are set first, so a later applySelectedPreset finds them equal and does not
    // apply the preset again.
    currentPresetIndex = index;
    loadedPresetIndex = index;

    // The tab locks are not in force for the preset a new instance starts with.
    instance.applyState (*getPreset (index), false);
}

void PresetManager::applySelectedPreset()
{
    // After a reload the loaded index follows its preset, so a rescan alone never re-applies it. A
    // current index of -1 only sets the loaded index to -1.
    if (currentPresetIndex == loadedPresetIndex)
        return;

    loadedPresetIndex = currentPresetIndex;

    if (const auto* preset = getPreset (currentPresetIndex))
        instance.applyState (*preset, true);
}

//==============================================================================
juce::String PresetManager::cleanName (const juce::String& typed)
{
    juce::String kept;
    kept.preallocateBytes (typed.getNumBytesAsUTF8());

    for (auto c : typed)
        kept += (c < 0x20 || c == 0x7f || c == 0x2028 || c == 0x2029) ? (juce::juce_wchar) ' ' : c;

    return kept.trim();
}

juce::String PresetManager::shownName (const juce::String& name)
{
    const auto line = cleanName (name);

    if (line.length() <= maximumShownLength)
        return line;

    // A 50-character name keeps its first 39 characters, without trailing spaces, plus "…": at
    // most 40 characters.
    return line.substring (0, maximumShownLength - 1).trimEnd() + juce::String::charToString ((juce::juce_wchar) 0x2026);
}

bool PresetManager::isStartupName (const juce::String& typed)
{
    return cleanName (typed) == startupPresetName;
}

bool PresetManager::saveAsNewPreset (const juce::String& typed)
{
    const auto name = cleanName (typed);

    if (name.isEmpty() || name == startupPresetName)
        return false;

    return writeNewPreset (name);
}

bool PresetManager::writeNewPreset (const juce::String& name)
{
    const auto folder = getUserPresetsFolder();
    const auto baseName = toSafeFileName (name);
    auto file = folder.getChildFile (baseName + ".xml");

    // For "Mix", the candidates are "Mix.xml", then "Mix copy.xml", then "Mix copy 2.xml", "Mix
    // copy 3.xml" and so on, until one does not exist.
    if (file.exists())
        file = folder.getChildFile (baseName + " copy.xml");

    for (int n = 2; file.exists(); ++n)
        file = folder.getChildFile (baseName + " copy " + juce::String (n) + ".xml");

    auto preset = instance.writeState (name);
    preset->setAttribute ("applicationName", "Dorvik");
    preset->setAttribute ("fileName", file.getFileName());

    // The raw pointer finds the entry again after sorting moves the vector's elements; the
    // unique_ptr keeps the element itself in place.
    const auto* added = preset.get();
    userPresets.push_back ({ std::move (preset), file });
    sortUserPresets();

    const auto position = std::find_if (userPresets.begin(), userPresets.end(),
                                        [added] (const UserPreset& p) { return p.element.get() == added; });
    currentPresetIndex = (int) std::distance (userPresets.begin(), position);
    loadedPresetIndex = currentPresetIndex;
    // The entry is listed and selected, and the flag is raised, before the file is written; the
    // return value reflects only the write.
    raisePresetsChangedFlag();

    return writePresetFile (*added, file);
}

void PresetManager::saveCurrentPreset()
{
    // With nothing selected there is nothing to replace.
    if (currentPresetIndex < 0)
        return;

    const auto index = (size_t) currentPresetIndex;

    // Factory presets and read-only user presets are never overwritten.
    if (index >= userPresets.size() || userPresets[index].element->getBoolAttribute ("readOnly", false))
        return;

    auto& entry = userPresets[index];
    auto preset = instance.writeState (nameOf (*entry.element));

    // Written to the file the preset came from, also in a sub-folder.
    const bool written = writePresetFile (*preset, entry.file);
    // "fileName" is set only on the copy in memory, after the text has been written.
    preset->setAttribute ("fileName", entry.file.getFileName());
    // The preset in memory is replaced whether or not the write succeeded; only raising the flag
    // depends on it.
    entry.element = std::move (preset);

    // The other instances hold the old content in memory.
    if (written)
        raisePresetsChangedFlag();
}

void PresetManager::deleteCurrentPreset()
{
    if (isCurrentPresetReadOnly() || currentPresetIndex < 0 || currentPresetIndex >= (int) userPresets.size())
        return;

    if (deleteUserPreset ((size_t) currentPresetIndex))
    {
        // After a delete nothing is selected, because no neighbouring preset takes the deleted
        // one's place.
        currentPresetIndex = -1;
        loadedPresetIndex = -1;
        raisePresetsChangedFlag();
    }
}

bool PresetManager::isOwnStartupPreset (const UserPreset& preset) const
{
    // A read-only "startup" preset is the user's to remove, not ours.
    return nameOf (*preset.element) == startupPresetName && ! preset.element->getBoolAttribute ("readOnly", false);
}

bool PresetManager::saveStartupPreset()
{
    // The first of the user's own startup presets in sorted order is the one that gets replaced.
    const auto existing = std::find_if (userPresets.begin(), userPresets.end(),
                                        [this] (const UserPreset& p) { return isOwnStartupPreset (p); });

    if (existing == userPresets.end())
        return writeNewPreset (startupPresetName);

    // The old startup preset's file is replaced in one step, and nothing is
    // deleted before the new text is in place: a full disk keeps the user's
    // startup preset as it was.
    auto preset = instance.writeState (startupPresetName);

    if (! writePresetFile (*preset, existing->file))
        return false;

    preset->setAttribute ("fileName", existing->file.getFileName());
    existing->element = std::move (preset);
    const auto* saved = existing->element.get();

    // More than one (another instance saved one meanwhile): one is enough.
    for (size_t i = userPresets.size(); i-- > 0;)
        if (userPresets[i].element.get() != saved && isOwnStartupPreset (userPresets[i]))
            deleteUserPreset (i);

    // The position is found again because the deletions may have moved the saved entry.
    const auto position = std::find_if (userPresets.begin(), userPresets.end(),
                                        [saved] (const UserPreset& p) { return p.element.get() == saved; });
    currentPresetIndex = (int) std::distance (userPresets.begin(), position);
    loadedPresetIndex = currentPresetIndex;
    raisePresetsChangedFlag();
    return true;
}

bool PresetManager::deleteUserPreset (size_t index)
{
    const auto file = userPresets[index].file;

    // Only a file inside the user presets folder is deleted; when detached, the folder is an empty
    // File and this check fails. On failure the entry stays in the list.
    if (! file.existsAsFile() || ! file.isAChildOf (getUserPresetsFolder()) || ! file.deleteFile())
    {
        reportFileError (file);
        return false;
    }

    userPresets.erase (userPresets.begin() + (std::ptrdiff_t) index);
    return true;
}

bool PresetManager::writePresetFile (const juce::XmlElement& preset, const juce::File& file)
{
    // Only the folder is created beforehand: the file itself appears when
    // the complete text is in place, so a failed write leaves nothing (and
    // a replaced preset as it was).
    if (! file.isAChildOf (getUserPresetsFolder()) || file.getParentDirectory().createDirectory().failed()
        || ! writeCompletely (preset, file))
    {
        reportFileError (file);
        return false;
    }

    return true;
}

void PresetManager::reportFileError (const juce::File& file)
{
    // The flag stays set until something else clears it, and the path holds only the most recent
    // failure.
    presetFileError = true;
    presetFileErrorPath = file.getFullPathName();
}

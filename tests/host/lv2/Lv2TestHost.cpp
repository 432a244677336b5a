/*
 * Implements the test host. The constructor loads the bundle into a lilv world, finds the plug-in
 * by URI and builds the URID map, options and block-length features. instantiate() creates an
 * instance, gives every control, audio and atom port a buffer of its own and activates it; run()
 * resets the atom buffers before each block. State is saved into and restored from a map keyed by
 * URID, and its framework-encoded string values can be decoded, or re-encoded around edited XML.
 * openUi() loads the UI binary itself, embeds it in a plain X window and records the port writes
 * and size requests the UI makes.
 */
#include "Lv2TestHost.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cmath>
#include <cstring>

namespace
{
    // Size of each atom port's buffer, stored as 8192 uint64_t words.
    constexpr size_t atomBufferBytes = 65536;

    // The framework's state string: the byte count, a dot, then six bits a
    // character from its own alphabet, the bits of the data taken from the
    // lowest up.
    std::string decodeFrameworkBase64 (const std::string& text)
    {
        // Each character's index in this alphabet supplies six bits. The index is ORed into an
        // accumulator above the bits already held, and whole bytes are taken from its bottom.
        static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
        const auto dot = text.find ('.');

        // Text without a dot has no byte count, so an empty string comes back.
        if (dot == std::string::npos)
            return {};

        // std::stoul throws if the count is not a number. Decoding stops once this many bytes are
        // produced, so leftover bits are dropped.
        const auto size = (size_t) std::stoul (text.substr (0, dot));
        std::string result;
        uint32_t bits = 0;
        int count = 0;

        // For example, characters at indices 1 and 2 give bits 1 | 2<<6 = 129 with count 12. One
        // byte, 129, is emitted, leaving bits 0 and count 4.
        for (size_t i = dot + 1; i < text.size() && result.size() < size; ++i)
        {
            const auto position = alphabet.find (text[i]);

            // A character outside the alphabet makes the whole result empty rather than partial.
            if (position == std::string::npos)
                return {};

            bits |= (uint32_t) position << count;
            count += 6;

            while (count >= 8 && result.size() < size)
            {
                result += (char) (bits & 0xff);
                bits >>= 8;
                count -= 8;
            }
        }

        return result;
    }

    std::string encodeFrameworkBase64 (const std::string& data)
    {
        static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
        // Mirrors the decoder: the byte count and a dot, then each byte pushed in above the held
        // bits, with six-bit groups taken from the bottom.
        std::string result = std::to_string (data.size()) + ".";
        uint32_t bits = 0;
        int count = 0;

        for (const char c : data)
        {
            bits |= (uint32_t) (uint8_t) c << count;
            count += 8;

            while (count >= 6)
            {
                result += alphabet[bits & 63];
                bits >>= 6;
                count -= 6;
            }
        }

        // Fewer than six leftover bits go out as one more character with its high bits zero. One
        // byte, for example, gives one character for its low six bits and a second for its top
        // two.
        if (count > 0)
            result += alphabet[bits & 63];

        return result;
    }
}

// Everything a loaded UI owns. The features live here so the pointers handed to the UI stay valid
// as long as it does. Destruction cleans up the UI instance before the parent X window is
// destroyed and the display closed.
struct Lv2TestHost::Ui
{
    Display* display = nullptr;
    Window parent = 0;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Resize hostResize {};
    LV2_Feature parentFeature {}, instanceFeature {}, idleFeature {}, resizeFeature {};
    std::vector<const LV2_Feature*> features;

    ~Ui()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);

        if (display != nullptr)
        {
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
        }
    }
};

Lv2TestHost::Lv2TestHost (const std::string& bundleFolder)
{
    world = lilv_world_new();
    // lilv takes the bundle as a directory URI ending in a slash, so one is added only when
    // missing.
    const auto folder = bundleFolder.back() == '/' ? bundleFolder : bundleFolder + "/";
    LilvNode* bundleUri = lilv_new_file_uri (world, nullptr, folder.c_str());
    lilv_world_load_specifications (world);
    lilv_world_load_plugin_classes (world);
    lilv_world_load_bundle (world, bundleUri);
    lilv_node_free (bundleUri);

    LilvNode* uri = lilv_new_uri (world, "https://pellwyn.com/plugins/dorvik2");
    // plugin stays null when the bundle has no plug-in with this URI; foundPlugin() reports that,
    // and instantiate() returns false.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    lilv_node_free (uri);

    // The block-length option points at the member maximumBlockSizeOption, so it stays valid for
    // the host's lifetime. The last entry ends the list.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int),
          &maximumBlockSizeOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    mapFeature = { LV2_URID__map, &mapFeatureData };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedBlockLengthFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // Null-terminated as LV2 requires; this list is passed to instantiate, save and restore.
    features = { &mapFeature, &optionsFeature, &boundedBlockLengthFeature, nullptr };
    sequenceType = map (LV2_ATOM__Sequence);
    chunkType = map (LV2_ATOM__Chunk);
    // The state helpers treat only values of stringType as the framework's encoded text.
    stringType = map (LV2_ATOM__String);
}

Lv2TestHost::~Lv2TestHost()
{
    // The UI goes first, so its cleanup runs while the instance it has access to still exists. The
    // instance is deactivated before it is freed, and the world is freed last.
    ui.reset();

    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    lilv_world_free (world);
}

// IDs start at 1 and grow by one per new URI, so 0 is never handed out, and a repeated URI gets
// its first ID back. In the constructor, maxBlockLength is mapped first and gets 1, and Int gets
// 2.
uint32_t Lv2TestHost::map (const char* uri)
{
    const auto found = uris.find (uri);

    if (found != uris.end())
        return found->second;

    const auto id = (uint32_t) uris.size() + 1;
    uris.emplace (uri, id);
    return id;
}

bool Lv2TestHost::instantiate()
{
    if (plugin == nullptr)
        return false;

    // A second call replaces the earlier instance, deactivating it before freeing it.
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());

    if (instance == nullptr)
        return false;

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (numPorts);
    // Only the defaults are read. A port without a default comes back as NaN and starts at 0.
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

    // Every buffer vector is sized by port index and assigned before any port is connected.
    // Growing one later would move memory the plug-in holds pointers to.
    controls.assign (numPorts, 0.0f);
    audio.assign (numPorts, {});
    atomBuffers.assign (numPorts, {});
    controlIndices.clear();
    audioInputs.clear();
    audioOutputs.clear();
    atomInputs.clear();
    atomOutputs.clear();

    // A port that is neither control, audio nor atom stays unconnected.
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, controlClass))
        {
            controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            // control(), hasPort() and indexOf() all look ports up by this symbol.
            controlIndices[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = i;
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else if (lilv_port_is_a (plugin, port, audioClass))
        {
            // Audio buffers hold maximumBlockSize samples, which bounds the numSamples that run()
            // may take.
            audio[i].assign (maximumBlockSize, 0.0f);
            (isInput ? audioInputs : audioOutputs).push_back ((int) i);
            lilv_instance_connect_port (instance, i, audio[i].data());
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            // uint64_t storage keeps each atom buffer on 8-byte alignment.
            atomBuffers[i].assign (atomBufferBytes / sizeof (uint64_t), 0);
            (isInput ? atomInputs : atomOutputs).push_back (i);
            lilv_instance_connect_port (instance, i, atomBuffers[i].data());
        }
    }

    lilv_node_free (audioClass);
    lilv_node_free (controlClass);
    lilv_node_free (atomClass);
    lilv_node_free (inputClass);

    // Activation comes after every port is connected, so run() may follow at once.
    lilv_instance_activate (instance);
    return true;
}

bool Lv2TestHost::hasPort (const std::string& symbol) const
{
    return controlIndices.count (symbol) != 0;
}

float& Lv2TestHost::control (const std::string& symbol)
{
    return controls[controlIndices.at (symbol)];
}

void Lv2TestHost::run (uint32_t numSamples)
{
    // Each atom input becomes an empty sequence whose size covers only the body header, so the
    // plug-in sees no events.
    for (const auto index : atomInputs)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atomBuffers[index].data());
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence->atom.type = sequenceType;
        sequence->body.unit = 0;
        sequence->body.pad = 0;
    }

    // Each atom output is marked as a chunk the size of the whole buffer less the atom header,
    // which is the room the plug-in may write into. It is redone every block, because the plug-in
    // rewrites the header with what it wrote.
    for (const auto index : atomOutputs)
    {
        auto* atom = reinterpret_cast<LV2_Atom*> (atomBuffers[index].data());
        atom->size = (uint32_t) (atomBufferBytes - sizeof (LV2_Atom));
        atom->type = chunkType;
    }

    lilv_instance_run (instance, numSamples);
}

bool Lv2TestHost::saveState (State& state)
{
    const auto* interface = static_cast<const LV2_State_Interface*> (
        lilv_instance_get_extension_data (instance, LV2_STATE__interface));

    // Without a state interface nothing is saved and false comes back.
    if (interface == nullptr)
        return false;

    // Clearing first means the map holds only what this save stores; a key stored twice keeps its
    // last value.
    state.clear();
    // The handle is the State passed to save. Each value is copied into that key's entry with its
    // type and flags.
    const auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                           uint32_t flags) -> LV2_State_Status
    {
        auto& stored = (*static_cast<State*> (handle))[key];
        stored.data.assign (static_cast<const char*> (value), static_cast<const char*> (value) + size);
        stored.type = type;
        stored.flags = flags;
        return LV2_STATE_SUCCESS;
    };

    return interface->save (lilv_instance_get_handle (instance), store, &state, 0, features.data()) == LV2_STATE_SUCCESS;
}

bool Lv2TestHost::restoreState (const State& state)
{
    const auto* interface = static_cast<const LV2_State_Interface*> (
        lilv_instance_get_extension_data (instance, LV2_STATE__interface));

    if (interface == nullptr)
        return false;

    // Returns a pointer into the map's own bytes, or null for a key the map lacks. The pointer
    // stays valid while the map is left alone, which covers the restore call.
    const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                              uint32_t* flags) -> const void*
    {
        const auto& stored = *static_cast<const State*> (handle);
        const auto found = stored.find (key);

        if (found == stored.end())
            return nullptr;

        *size = found->second.data.size();
        *type = found->second.type;
        *flags = found->second.flags;
        return found->second.data.data();
    };

    return interface->restore (lilv_instance_get_handle (instance), retrieve, const_cast<State*> (&state), 0,
                               features.data()) == LV2_STATE_SUCCESS;
}

// Concatenates, in key order, the decoded text of every string-typed value and skips the rest.
// strnlen stops at the stored terminating zero, or at the value's end if there is none.
std::string Lv2TestHost::decodedPluginState (const State& state)
{
    std::string text;

    for (const auto& [key, value] : state)
        if (value.type == stringType)
            text += decodeFrameworkBase64 (std::string (value.data.data(), strnlen (value.data.data(), value.data.size())));

    return text;
}

// Takes the plug-in's first UI and loads its binary with dlopen, checking that descriptor 0
// carries the UI's URI. Any failure returns false; once the Ui exists, it stays in place for
// closeUi() or the destructor to release.
bool Lv2TestHost::openUi()
{
    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    const LilvUI* found = uis == nullptr ? nullptr : lilv_uis_get (uis, lilv_uis_begin (uis));

    if (found == nullptr)
    {
        lilv_uis_free (uis);
        return false;
    }

    char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (found)), nullptr);
    // The URI is copied into a string because the node it points into is freed with uis.
    const std::string uri = lilv_node_as_uri (lilv_ui_get_uri (found));
    char* bundlePath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (found)), nullptr);
    const std::string bundle = bundlePath;
    lilv_free (bundlePath);
    lilv_uis_free (uis);

    ui = std::make_unique<Ui>();
    ui->library = dlopen (path, RTLD_NOW);
    lilv_free (path);

    if (ui->library == nullptr)
        return false;

    const auto getDescriptor = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (ui->library, "lv2ui_descriptor"));

    if (getDescriptor == nullptr || (ui->descriptor = getDescriptor (0)) == nullptr || uri != ui->descriptor->URI)
        return false;

    ui->display = XOpenDisplay (nullptr);

    if (ui->display == nullptr)
        return false;

    // A 300x200 top-level X window serves as the parent. It is mapped and synced before the UI is
    // created, so it exists on the server when the UI embeds into it.
    ui->parent = XCreateSimpleWindow (ui->display, DefaultRootWindow (ui->display), 0, 0, 300, 200, 0, 0, 0);
    XMapWindow (ui->display, ui->parent);
    XSync (ui->display, False);

    // Every size the UI requests is appended to uiSizeRequests and answered with 0, for success;
    // the parent window itself is not resized.
    ui->hostResize = { this, [] (LV2UI_Feature_Handle handle, int width, int height)
                       {
                           static_cast<Lv2TestHost*> (handle)->uiSizeRequests.emplace_back (width, height);
                           return 0;
                       } };
    // The parent feature carries the X window ID itself, cast to a pointer.
    ui->parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (ui->parent) };
    ui->instanceFeature = { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) };
    ui->idleFeature = { LV2_UI__idleInterface, nullptr };
    ui->resizeFeature = { LV2_UI__resize, &ui->hostResize };
    ui->features = { &mapFeature, &optionsFeature, &ui->parentFeature, &ui->instanceFeature, &ui->idleFeature,
                     &ui->resizeFeature, nullptr };

    // Only float writes with protocol 0 are recorded, as index and value; writes under other
    // protocols are dropped.
    const auto write = [] (LV2UI_Controller controller, uint32_t index, uint32_t size, uint32_t protocol, const void* buffer)
    {
        if (protocol == 0 && size == sizeof (float))
            static_cast<Lv2TestHost*> (controller)->uiWrites.push_back ({ index, *static_cast<const float*> (buffer) });
    };

    LV2UI_Widget widget = nullptr;
    ui->handle = ui->descriptor->instantiate (ui->descriptor, lilv_node_as_uri (lilv_plugin_get_uri (plugin)),
                                              bundle.c_str(), write, this, &widget, ui->features.data());
    // Success needs both a UI handle and a widget.
    return ui->handle != nullptr && widget != nullptr;
}

void Lv2TestHost::idleUi()
{
    // Does nothing without an open UI. Otherwise the UI's idle function runs once, if the UI
    // offers one.
    if (ui == nullptr || ui->handle == nullptr)
        return;

    if (const auto* idle = static_cast<const LV2UI_Idle_Interface*> (ui->descriptor->extension_data (LV2_UI__idleInterface)))
        idle->idle (ui->handle);
}

void Lv2TestHost::closeUi()
{
    ui.reset();
}

// Edits a copy of the state. Each string-typed value is decoded, and a chunk of at least 8 bytes
// is read as a 4-byte tag, a 4-byte little-endian size counting the terminating zero, and the
// text. The tag is kept, the size is rewritten for the edited text, and the chunk is re-encoded
// and stored with a terminating zero. A 5-character result, for example, gets size 6, written as
// bytes 6, 0, 0, 0.
Lv2TestHost::State Lv2TestHost::withPluginSettingsEdited (const State& state,
                                                          const std::function<std::string (std::string)>& editXml)
{
    State edited = state;

    for (auto& [key, value] : edited)
    {
        if (value.type != stringType)
            continue;

        // The processor's chunk: a tag, the text's size with its terminating
        // zero, the text.
        const auto chunk = decodeFrameworkBase64 (std::string (value.data.data(), strnlen (value.data.data(), value.data.size())));

        // A chunk shorter than the tag and size is left as it was.
        if (chunk.size() < 8)
            continue;

        // The std::string built from this pointer stops at the first zero, so only the text up to
        // its terminator is edited.
        const auto xml = editXml (std::string (chunk.c_str() + 8));
        const auto size = (uint32_t) xml.size() + 1;
        std::string newChunk = chunk.substr (0, 4);

        for (int byte = 0; byte < 4; ++byte)
            newChunk += (char) ((size >> (8 * byte)) & 0xff);

        newChunk += xml;
        newChunk += '\0';
        const auto text = encodeFrameworkBase64 (newChunk);
        value.data.assign (text.begin(), text.end());
        value.data.push_back ('\0');
    }

    return edited;
}

void* Lv2TestHost::getInstanceHandle() const
{
    return lilv_instance_get_handle (instance);
}

// Gives only map and options; the caller appends its own UI features and the null terminator, as
// the window test does.
std::vector<const LV2_Feature*> Lv2TestHost::getUiFeatures()
{
    return { &mapFeature, &optionsFeature };
}

#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A minimal LV2 host for the built bundle, without the framework: it finds
// the plug-in through lilv as hosts do, gives it the features the bundle
// requires, connects every port to a buffer of its own and runs it. Control
// ports are read and written by symbol; the state goes through the plug-in's
// state interface into a map, as a host saves it with a session.
//
// One thread: the test's. The plug-in runs its own message thread.
class Lv2TestHost
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr uint32_t maximumBlockSize = 512;

    // bundleFolder: the built Dorvik2.lv2.
    explicit Lv2TestHost (const std::string& bundleFolder);
    ~Lv2TestHost();

    bool foundPlugin() const { return plugin != nullptr; }
    const LilvPlugin* getPlugin() const { return plugin; }
    LilvWorld* getWorld() const { return world; }

    // A new instance, connected and activated; the previous one goes.
    bool instantiate();

    float& control (const std::string& symbol);
    bool hasPort (const std::string& symbol) const;

    // Runs one block of numSamples (at most maximumBlockSize) from the input
    // buffers to the output buffers.
    void run (uint32_t numSamples);
    std::vector<float>& audioInput (int channel) { return audio[(size_t) audioInputs[(size_t) channel]]; }
    std::vector<float>& audioOutput (int channel) { return audio[(size_t) audioOutputs[(size_t) channel]]; }

    struct StoredValue
    {
        std::vector<char> data;
        uint32_t type = 0;
        uint32_t flags = 0;
    };

    using State = std::map<uint32_t, StoredValue>;
    bool saveState (State& state);
    bool restoreState (const State& state);
    // The plug-in's own state text (the framework's base64 string, decoded),
    // and a copy of a state with that text edited.
    std::string decodedPluginState (const State& state);
    State withPluginSettingsEdited (const State& state, const std::function<std::string (std::string)>& editXml);

    uint32_t map (const char* uri);

    // For a host's own UI embedding: the instance handle (instance access)
    // and the features every UI of the plug-in needs.
    void* getInstanceHandle() const;
    std::vector<const LV2_Feature*> getUiFeatures();

    // The plug-in's UI, embedded in a window of this host's on the X
    // display, as a host embeds it. Needs DISPLAY.
    bool openUi();
    void idleUi();
    void closeUi();

    // What the UI asked of the host: port writes (index, value) and sizes.
    struct PortWrite
    {
        uint32_t index;
        float value;
    };

    std::vector<PortWrite> uiWrites;
    std::vector<std::pair<int, int>> uiSizeRequests;
    uint32_t indexOf (const std::string& symbol) const { return controlIndices.at (symbol); }

private:
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    struct Ui;
    std::unique_ptr<Ui> ui;

    std::map<std::string, uint32_t> uris;
    LV2_URID_Map mapFeatureData { this, [] (LV2_URID_Map_Handle handle, const char* uri)
                                  { return static_cast<Lv2TestHost*> (handle)->map (uri); } };
    int32_t maximumBlockSizeOption = (int32_t) maximumBlockSize;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {};
    LV2_Feature optionsFeature {};
    LV2_Feature boundedBlockLengthFeature {};
    std::vector<const LV2_Feature*> features;

    std::map<std::string, uint32_t> controlIndices;
    std::vector<float> controls;
    std::vector<std::vector<float>> audio;
    std::vector<int> audioInputs, audioOutputs;
    std::vector<uint32_t> atomInputs, atomOutputs;
    std::vector<std::vector<uint64_t>> atomBuffers;
    // Looked up once: looking up allocates, and run() must not.
    uint32_t sequenceType = 0, chunkType = 0, stringType = 0;
};

#pragma once

#include "Vst3Interfaces.h"

#include <atomic>

// The VST3 plug-in's entry point and factory. Hosts get a factory of ours in front of the
// framework's: it passes every request on, and wraps the edit controllers
// the framework's factory creates in a Vst3ControllerLayer, whose editor
// views come inside a Vst3ViewLayer, so that removing one instance with its
// window open leaves the other instances' windows running (see
// Vst3ViewLayer). The components, which process the audio, are the
// framework's own.
// The framework's entry point is renamed when the VST3 target is built
// (source/CMakeLists.txt), so hosts that look up "GetPluginFactory" reach
// this one.
//
// The factory is one object for the process while any host holds it, as the
// framework's is; hosts ask for it and create instances on their main thread.
class Vst3Factory final : public Steinberg::IPluginFactory3
{
public:
    // The factory, with a reference for the caller, or null when the
    // framework gives none.
    static Steinberg::IPluginFactory* get();

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API getFactoryInfo (Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo (Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::FIDString cid, Steinberg::FIDString wanted, void** object) override;

    Steinberg::tresult PLUGIN_API getClassInfo2 (Steinberg::int32 index, Steinberg::PClassInfo2* info) override;

    Steinberg::tresult PLUGIN_API getClassInfoUnicode (Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext (Steinberg::FUnknown* context) override;

private:
    Vst3Factory (Steinberg::IPluginFactory* frameworkFactory);
    ~Vst3Factory();

    std::atomic<Steinberg::uint32> references { 1 };
    Steinberg::IPluginFactory* const factory;
    Steinberg::IPluginFactory2* factory2 = nullptr;
    Steinberg::IPluginFactory3* factory3 = nullptr;
};

#pragma once

#include "Vst3Interfaces.h"

#include <atomic>

// The framework's edit controller as the host sees it: every call passed on
// unchanged, except that the editor view it creates comes inside a
// Vst3ViewLayer. The controller is the only place where a host's request for
// a view can be met, so the layer stands here and answers for every
// interface a host uses on a controller, each only when the framework's
// controller has it too, and with its own identity, as COM asks: whichever
// of them a host holds, it gets the same object back. Interfaces the layer
// does not know (the framework's private ones, which its component uses to
// find the controller it is connected to) are the framework's own answer.
//
// The threads are the host's, as they would be for the framework's
// controller; the layer keeps no state beyond the framework's interfaces,
// which it holds from construction to destruction.
class Vst3ControllerLayer final : public Steinberg::Vst::IEditController,
                                  public Steinberg::Vst::IEditController2,
                                  public Steinberg::Vst::IConnectionPoint,
                                  public Steinberg::Vst::IMidiMapping,
                                  public Steinberg::Vst::IUnitInfo,
                                  public Steinberg::Vst::ChannelContext::IInfoListener
{
public:
    // Takes over the caller's reference to the framework's controller.
    explicit Vst3ControllerLayer (Steinberg::Vst::IEditController* frameworkController);

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IEditController
    Steinberg::tresult PLUGIN_API setComponentState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override;
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::tresult PLUGIN_API getParameterInfo (Steinberg::int32 paramIndex, Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized,
                                                         Steinberg::Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API getParamValueByString (Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                         Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain (Steinberg::Vst::ParamID id,
                                                                  Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized (Steinberg::Vst::ParamID id,
                                                                  Steinberg::Vst::ParamValue plainValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API setParamNormalized (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API setComponentHandler (Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString name) override;

    // IEditController2
    Steinberg::tresult PLUGIN_API setKnobMode (Steinberg::Vst::KnobMode mode) override;
    Steinberg::tresult PLUGIN_API openHelp (Steinberg::TBool onlyCheck) override;
    Steinberg::tresult PLUGIN_API openAboutBox (Steinberg::TBool onlyCheck) override;

    // IConnectionPoint
    Steinberg::tresult PLUGIN_API connect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify (Steinberg::Vst::IMessage* message) override;

    // IMidiMapping
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment (Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                               Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                               Steinberg::Vst::ParamID& id) override;

    // IUnitInfo
    Steinberg::int32 PLUGIN_API getUnitCount() override;
    Steinberg::tresult PLUGIN_API getUnitInfo (Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
    Steinberg::int32 PLUGIN_API getProgramListCount() override;
    Steinberg::tresult PLUGIN_API getProgramListInfo (Steinberg::int32 listIndex, Steinberg::Vst::ProgramListInfo& info) override;
    Steinberg::tresult PLUGIN_API getProgramName (Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                  Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API getProgramInfo (Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                  Steinberg::Vst::CString attributeId, Steinberg::Vst::String128 attributeValue) override;
    Steinberg::tresult PLUGIN_API hasProgramPitchNames (Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex) override;
    Steinberg::tresult PLUGIN_API getProgramPitchName (Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                       Steinberg::int16 midiPitch, Steinberg::Vst::String128 name) override;
    Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override;
    Steinberg::tresult PLUGIN_API selectUnit (Steinberg::Vst::UnitID unitId) override;
    Steinberg::tresult PLUGIN_API getUnitByBus (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                                Steinberg::int32 busIndex, Steinberg::int32 channel,
                                                Steinberg::Vst::UnitID& unitId) override;
    Steinberg::tresult PLUGIN_API setUnitProgramData (Steinberg::int32 listOrUnitId, Steinberg::int32 programIndex,
                                                      Steinberg::IBStream* data) override;

    // ChannelContext::IInfoListener
    Steinberg::tresult PLUGIN_API setChannelContextInfos (Steinberg::Vst::IAttributeList* list) override;

private:
    ~Vst3ControllerLayer();

    // The framework controller's Interface, with a reference, or null when
    // it has none.
    template <typename Interface>
    Interface* frameworkInterface() const;

    std::atomic<Steinberg::uint32> references { 1 };
    Steinberg::Vst::IEditController* const controller;
    Steinberg::Vst::IEditController2* const controller2;
    Steinberg::Vst::IConnectionPoint* const connectionPoint;
    Steinberg::Vst::IMidiMapping* const midiMapping;
    Steinberg::Vst::IUnitInfo* const unitInfo;
    Steinberg::Vst::ChannelContext::IInfoListener* const infoListener;
};

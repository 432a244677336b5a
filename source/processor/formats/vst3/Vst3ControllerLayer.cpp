/*
 * Wraps the framework's VST3 edit controller in an object of its own, which the host talks to
 * instead. The constructor takes over one reference to the framework's controller and asks it once
 * for each optional interface. queryInterface then offers each of those interfaces only when the
 * framework has it, and the forwarding methods call straight through to the matching framework
 * pointer. createView is the one call whose result changes: it puts Vst3ViewLayer around the
 * framework's view. Interfaces the layer does not wrap are answered by the framework's controller
 * itself.
 */
#include "Vst3ControllerLayer.h"

#include "Vst3ViewLayer.h"

using namespace Steinberg;

// Returns the framework's own implementation of Interface, holding the reference that
// queryInterface added, or nullptr when it has none. The destructor releases each non-null result.
template <typename Interface>
Interface* Vst3ControllerLayer::frameworkInterface() const
{
    void* found = nullptr;

    if (controller->queryInterface (Interface::iid, &found) != kResultOk)
        return nullptr;

    return static_cast<Interface*> (found);
}

// The members after controller are filled by querying it, so controller must be declared before
// them; members are initialised in declaration order, not in the order of this list.
Vst3ControllerLayer::Vst3ControllerLayer (Vst::IEditController* frameworkController)
    : controller (frameworkController),
      controller2 (frameworkInterface<Vst::IEditController2>()),
      connectionPoint (frameworkInterface<Vst::IConnectionPoint>()),
      midiMapping (frameworkInterface<Vst::IMidiMapping>()),
      unitInfo (frameworkInterface<Vst::IUnitInfo>()),
      infoListener (frameworkInterface<Vst::ChannelContext::IInfoListener>())
{
}

Vst3ControllerLayer::~Vst3ControllerLayer()
{
    // Only the optional interfaces that were found are released, each once, for the reference
    // frameworkInterface took. The controller's reference, taken over from the caller, is released
    // last.
    for (FUnknown* held : { static_cast<FUnknown*> (controller2), static_cast<FUnknown*> (connectionPoint),
                            static_cast<FUnknown*> (midiMapping), static_cast<FUnknown*> (unitInfo),
                            static_cast<FUnknown*> (infoListener) })
        if (held != nullptr)
            held->release();

    controller->release();
}

// The layer hands out its own interface pointers only for framework interfaces that exist, and
// answers kNoInterface for the others. Any interface not listed here is answered by the
// framework's controller, so the host gets the framework's object and bypasses this layer for it.
tresult PLUGIN_API Vst3ControllerLayer::queryInterface (const TUID queried, void** object)
{
    if (object == nullptr)
        return kInvalidArgument;

    using Vst3Layer::isInterface;
    *object = nullptr;

    // FUnknown and IPluginBase are bases of IEditController, so one cast serves all three.
    if (isInterface (queried, FUnknown::iid) || isInterface (queried, IPluginBase::iid) || isInterface (queried, Vst::IEditController::iid))
        *object = static_cast<Vst::IEditController*> (this);
    else if (isInterface (queried, Vst::IEditController2::iid))
        *object = controller2 != nullptr ? static_cast<Vst::IEditController2*> (this) : nullptr;
    else if (isInterface (queried, Vst::IConnectionPoint::iid))
        *object = connectionPoint != nullptr ? static_cast<Vst::IConnectionPoint*> (this) : nullptr;
    else if (isInterface (queried, Vst::IMidiMapping::iid))
        *object = midiMapping != nullptr ? static_cast<Vst::IMidiMapping*> (this) : nullptr;
    else if (isInterface (queried, Vst::IUnitInfo::iid))
        *object = unitInfo != nullptr ? static_cast<Vst::IUnitInfo*> (this) : nullptr;
    else if (isInterface (queried, Vst::ChannelContext::IInfoListener::iid))
        *object = infoListener != nullptr ? static_cast<Vst::ChannelContext::IInfoListener*> (this) : nullptr;
    else
        return controller->queryInterface (queried, object);

    if (*object == nullptr)
        return kNoInterface;

    // Each successful answer adds a reference, which the caller releases when it is done with the
    // pointer.
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API Vst3ControllerLayer::addRef()
{
    return ++references;
}

uint32 PLUGIN_API Vst3ControllerLayer::release()
{
    // The count is copied into left before the delete, so returning it does not read freed memory.
    const auto left = --references;

    if (left == 0)
        delete this;

    return left;
}

// The base and controller calls go to the framework unchanged, and their results come back as the
// framework returns them.
tresult PLUGIN_API Vst3ControllerLayer::initialize (FUnknown* context) { return controller->initialize (context); }
tresult PLUGIN_API Vst3ControllerLayer::terminate() { return controller->terminate(); }

tresult PLUGIN_API Vst3ControllerLayer::setComponentState (IBStream* state) { return controller->setComponentState (state); }
tresult PLUGIN_API Vst3ControllerLayer::setState (IBStream* state) { return controller->setState (state); }
tresult PLUGIN_API Vst3ControllerLayer::getState (IBStream* state) { return controller->getState (state); }
int32 PLUGIN_API Vst3ControllerLayer::getParameterCount() { return controller->getParameterCount(); }

tresult PLUGIN_API Vst3ControllerLayer::getParameterInfo (int32 paramIndex, Vst::ParameterInfo& info)
{
    return controller->getParameterInfo (paramIndex, info);
}

tresult PLUGIN_API Vst3ControllerLayer::getParamStringByValue (Vst::ParamID id, Vst::ParamValue valueNormalized,
                                                               Vst::String128 string)
{
    return controller->getParamStringByValue (id, valueNormalized, string);
}

tresult PLUGIN_API Vst3ControllerLayer::getParamValueByString (Vst::ParamID id, Vst::TChar* string,
                                                               Vst::ParamValue& valueNormalized)
{
    return controller->getParamValueByString (id, string, valueNormalized);
}

Vst::ParamValue PLUGIN_API Vst3ControllerLayer::normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue valueNormalized)
{
    return controller->normalizedParamToPlain (id, valueNormalized);
}

Vst::ParamValue PLUGIN_API Vst3ControllerLayer::plainParamToNormalized (Vst::ParamID id, Vst::ParamValue plainValue)
{
    return controller->plainParamToNormalized (id, plainValue);
}

Vst::ParamValue PLUGIN_API Vst3ControllerLayer::getParamNormalized (Vst::ParamID id)
{
    return controller->getParamNormalized (id);
}

tresult PLUGIN_API Vst3ControllerLayer::setParamNormalized (Vst::ParamID id, Vst::ParamValue value)
{
    return controller->setParamNormalized (id, value);
}

tresult PLUGIN_API Vst3ControllerLayer::setComponentHandler (Vst::IComponentHandler* handler)
{
    return controller->setComponentHandler (handler);
}

IPlugView* PLUGIN_API Vst3ControllerLayer::createView (FIDString name)
{
    // When the framework makes no view, the result stays nullptr; any other view is returned
    // inside a new Vst3ViewLayer.
    auto* view = controller->createView (name);
    return view != nullptr ? new Vst3ViewLayer (view) : nullptr;
}

// These calls use controller2 without a check. A host reaches them only through an
// IEditController2 pointer, and queryInterface gives one out only when controller2 is not null.
// The same rule holds for each group below and its own pointer.
tresult PLUGIN_API Vst3ControllerLayer::setKnobMode (Vst::KnobMode mode) { return controller2->setKnobMode (mode); }
tresult PLUGIN_API Vst3ControllerLayer::openHelp (TBool onlyCheck) { return controller2->openHelp (onlyCheck); }
tresult PLUGIN_API Vst3ControllerLayer::openAboutBox (TBool onlyCheck) { return controller2->openAboutBox (onlyCheck); }

// Connection calls and messages pass to the framework's connection point unchanged.
tresult PLUGIN_API Vst3ControllerLayer::connect (Vst::IConnectionPoint* other) { return connectionPoint->connect (other); }
tresult PLUGIN_API Vst3ControllerLayer::disconnect (Vst::IConnectionPoint* other) { return connectionPoint->disconnect (other); }
tresult PLUGIN_API Vst3ControllerLayer::notify (Vst::IMessage* message) { return connectionPoint->notify (message); }

tresult PLUGIN_API Vst3ControllerLayer::getMidiControllerAssignment (int32 busIndex, int16 channel,
                                                                     Vst::CtrlNumber midiControllerNumber, Vst::ParamID& id)
{
    return midiMapping->getMidiControllerAssignment (busIndex, channel, midiControllerNumber, id);
}

// unitInfo is looked up only at construction, and each unit and program query is forwarded to it
// as it comes.
int32 PLUGIN_API Vst3ControllerLayer::getUnitCount() { return unitInfo->getUnitCount(); }

tresult PLUGIN_API Vst3ControllerLayer::getUnitInfo (int32 unitIndex, Vst::UnitInfo& info)
{
    return unitInfo->getUnitInfo (unitIndex, info);
}

int32 PLUGIN_API Vst3ControllerLayer::getProgramListCount() { return unitInfo->getProgramListCount(); }

tresult PLUGIN_API Vst3ControllerLayer::getProgramListInfo (int32 listIndex, Vst::ProgramListInfo& info)
{
    return unitInfo->getProgramListInfo (listIndex, info);
}

tresult PLUGIN_API Vst3ControllerLayer::getProgramName (Vst::ProgramListID listId, int32 programIndex, Vst::String128 name)
{
    return unitInfo->getProgramName (listId, programIndex, name);
}

tresult PLUGIN_API Vst3ControllerLayer::getProgramInfo (Vst::ProgramListID listId, int32 programIndex,
                                                        Vst::CString attributeId, Vst::String128 attributeValue)
{
    return unitInfo->getProgramInfo (listId, programIndex, attributeId, attributeValue);
}

tresult PLUGIN_API Vst3ControllerLayer::hasProgramPitchNames (Vst::ProgramListID listId, int32 programIndex)
{
    return unitInfo->hasProgramPitchNames (listId, programIndex);
}

tresult PLUGIN_API Vst3ControllerLayer::getProgramPitchName (Vst::ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                             Vst::String128 name)
{
    return unitInfo->getProgramPitchName (listId, programIndex, midiPitch, name);
}

Vst::UnitID PLUGIN_API Vst3ControllerLayer::getSelectedUnit() { return unitInfo->getSelectedUnit(); }
tresult PLUGIN_API Vst3ControllerLayer::selectUnit (Vst::UnitID unitId) { return unitInfo->selectUnit (unitId); }

tresult PLUGIN_API Vst3ControllerLayer::getUnitByBus (Vst::MediaType type, Vst::BusDirection dir, int32 busIndex,
                                                      int32 channel, Vst::UnitID& unitId)
{
    return unitInfo->getUnitByBus (type, dir, busIndex, channel, unitId);
}

tresult PLUGIN_API Vst3ControllerLayer::setUnitProgramData (int32 listOrUnitId, int32 programIndex, IBStream* data)
{
    return unitInfo->setUnitProgramData (listOrUnitId, programIndex, data);
}

// Channel context information from the host reaches the framework's listener unchanged.
tresult PLUGIN_API Vst3ControllerLayer::setChannelContextInfos (Vst::IAttributeList* list)
{
    return infoListener->setChannelContextInfos (list);
}

/*
 * Puts a factory of its own between the host and the framework's factory, one object per process
 * that is shared under a mutex while any reference to it is held. Every query is passed on, except
 * that createInstance wraps each edit controller that is not also a component in a
 * Vst3ControllerLayer before the host sees it. The optional factory versions are asked for once,
 * in the constructor, and released in the destructor. GetPluginFactory, the exported entry point,
 * only calls get().
 */
#include "Vst3Factory.h"

#include "Vst3ControllerLayer.h"

#include <cstring>
#include <mutex>

using namespace Steinberg;

// The framework's entry point under the name the VST3 target gives it.
extern "C" IPluginFactory* PLUGIN_API dorvikFrameworkGetPluginFactory();

namespace
{
    std::mutex factoryLock;
    // Holds no reference of its own: release clears it when the count reaches zero, so the next
    // get() builds a fresh factory.
    Vst3Factory* theFactory = nullptr; // guarded by factoryLock
}

IPluginFactory* Vst3Factory::get()
{
    const std::lock_guard<std::mutex> lock (factoryLock);

    // Each get() adds one reference: two callers hold a count of 2, and the factory lives until
    // both have released it.
    if (theFactory != nullptr)
    {
        theFactory->addRef();
        return theFactory;
    }

    auto* framework = dorvikFrameworkGetPluginFactory();

    // Nothing is cached on failure, so a later get() asks the framework again.
    if (framework == nullptr)
        return nullptr;

    // The count starts at 1, which is the caller's reference; the framework's factory reference is
    // taken over and released in the destructor.
    theFactory = new Vst3Factory (framework);
    return theFactory;
}

Vst3Factory::Vst3Factory (IPluginFactory* frameworkFactory) : factory (frameworkFactory)
{
    // A successful query adds a reference, which the destructor gives back; on failure the pointer
    // is forced to null so that queryInterface treats the version as absent.
    if (factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)) != kResultOk)
        factory2 = nullptr;

    if (factory->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&factory3)) != kResultOk)
        factory3 = nullptr;
}

Vst3Factory::~Vst3Factory()
{
    if (factory3 != nullptr)
        factory3->release();

    if (factory2 != nullptr)
        factory2->release();

    factory->release();
}

tresult PLUGIN_API Vst3Factory::queryInterface (const TUID queried, void** object)
{
    if (object == nullptr)
        return kInvalidArgument;

    using Vst3Layer::isInterface;
    // Versions 2 and 3 are answered only when the framework's factory has them.
    const bool answers = isInterface (queried, FUnknown::iid) || isInterface (queried, IPluginFactory::iid)
                      || (isInterface (queried, IPluginFactory2::iid) && factory2 != nullptr)
                      || (isInterface (queried, IPluginFactory3::iid) && factory3 != nullptr);

    if (! answers)
    {
        *object = nullptr;
        return kNoInterface;
    }

    // One object, one vtable chain: IPluginFactory3 derives from the others.
    *object = static_cast<IPluginFactory3*> (this);
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API Vst3Factory::addRef()
{
    return ++references;
}

uint32 PLUGIN_API Vst3Factory::release()
{
    // Under the lock: get() must not hand out the factory being deleted.
    std::unique_lock<std::mutex> lock (factoryLock);
    const auto left = --references;

    if (left != 0)
        return left;

    // Cleared while still locked, so a get() waiting on the lock builds a new factory rather than
    // returning this one.
    if (theFactory == this)
        theFactory = nullptr;

    lock.unlock();
    delete this;
    return 0;
}

tresult PLUGIN_API Vst3Factory::getFactoryInfo (PFactoryInfo* info) { return factory->getFactoryInfo (info); }
int32 PLUGIN_API Vst3Factory::countClasses() { return factory->countClasses(); }
tresult PLUGIN_API Vst3Factory::getClassInfo (int32 index, PClassInfo* info) { return factory->getClassInfo (index, info); }

tresult PLUGIN_API Vst3Factory::createInstance (FIDString cid, FIDString wanted, void** object)
{
    if (object == nullptr)
        return kInvalidArgument;

    FUnknown* created = nullptr;
    // The framework's answer goes to the caller first, so every early return below hands it over
    // unchanged.
    const auto result = factory->createInstance (cid, wanted, reinterpret_cast<void**> (&created));
    *object = created;

    if (result != kResultOk || created == nullptr)
        return result;

    // An edit controller goes into our layer; anything else (the component,
    // which is no controller) is handed over as it is.
    Vst::IEditController* controller = nullptr;

    // This query adds a reference that the layer takes over below.
    if (created->queryInterface (Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
        || controller == nullptr)
        return result;

    Vst::IComponent* component = nullptr;

    // A single object that is component and controller at once would lose
    // its component behind the layer.
    if (created->queryInterface (Vst::IComponent::iid, reinterpret_cast<void**> (&component)) == kResultOk
        && component != nullptr)
    {
        // Both extra references are dropped; the caller keeps its own through created.
        component->release();
        controller->release();
        return result;
    }

    // The object stays alive through the controller reference, which now belongs to the layer.
    created->release();
    *object = nullptr;
    auto* layer = new Vst3ControllerLayer (controller);
    TUID asked;
    // wanted is a FIDString, while queryInterface takes a TUID, so its 16 bytes are copied.
    std::memcpy (asked, wanted, sizeof (TUID));
    const auto answer = layer->queryInterface (asked, object);
    // Drops the construction reference. If queryInterface gave the caller one, the layer lives on
    // at a count of 1; otherwise this is its last reference.
    layer->release();
    return answer;
}

tresult PLUGIN_API Vst3Factory::getClassInfo2 (int32 index, PClassInfo2* info) { return factory2->getClassInfo2 (index, info); }

tresult PLUGIN_API Vst3Factory::getClassInfoUnicode (int32 index, PClassInfoW* info)
{
    return factory3->getClassInfoUnicode (index, info);
}

tresult PLUGIN_API Vst3Factory::setHostContext (FUnknown* context) { return factory3->setHostContext (context); }

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return Vst3Factory::get();
}

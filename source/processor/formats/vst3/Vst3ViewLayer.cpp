#include "Vst3ViewLayer.h"

using namespace Steinberg;

Vst3ViewLayer::Vst3ViewLayer (IPlugView* frameworkView) : framework (frameworkView)
{
    if (framework->queryInterface (IPlugViewContentScaleSupport::iid, reinterpret_cast<void**> (&frameworkScaling)) != kResultOk)
        frameworkScaling = nullptr;
}

Vst3ViewLayer::~Vst3ViewLayer()
{
    // A host that lets the view go while it is attached: the wrapper must
    // forget our frame's loop before the frame goes with this object.
    if (isAttached)
        removed();

    if (frameworkHasFrame)
        framework->setFrame (nullptr);

    if (frameworkScaling != nullptr)
        frameworkScaling->release();

    framework->release();
    forgetHostRunLoop();
}

tresult PLUGIN_API Vst3ViewLayer::queryInterface (const TUID queried, void** object)
{
    if (object == nullptr)
        return kInvalidArgument;

    if (Vst3Layer::isInterface (queried, IPlugView::iid) || Vst3Layer::isInterface (queried, FUnknown::iid))
        *object = static_cast<IPlugView*> (this);
    else if (Vst3Layer::isInterface (queried, IPlugViewContentScaleSupport::iid) && frameworkScaling != nullptr)
        *object = static_cast<IPlugViewContentScaleSupport*> (this);
    else
    {
        *object = nullptr;
        return kNoInterface;
    }

    addRef();
    return kResultOk;
}

uint32 PLUGIN_API Vst3ViewLayer::addRef()
{
    return ++references;
}

uint32 PLUGIN_API Vst3ViewLayer::release()
{
    const auto left = --references;

    if (left == 0)
        delete this;

    return left;
}

tresult PLUGIN_API Vst3ViewLayer::isPlatformTypeSupported (FIDString type)
{
    return framework->isPlatformTypeSupported (type);
}

tresult PLUGIN_API Vst3ViewLayer::attached (void* parent, FIDString type)
{
    // The loop our frame passes the wrapper's calls on to, for as long as
    // the wrapper may use it.
    forgetHostRunLoop();

    if (hostFrame != nullptr
        && hostFrame->queryInterface (Linux::IRunLoop::iid, reinterpret_cast<void**> (&hostRunLoop)) != kResultOk)
        hostRunLoop = nullptr;

    const auto result = framework->attached (parent, type);
    isAttached = result == kResultOk;

    if (! isAttached)
        forgetHostRunLoop();

    return result;
}

tresult PLUGIN_API Vst3ViewLayer::removed()
{
    const auto result = framework->removed();
    isAttached = false;
    forgetHostRunLoop();

    // A host that took its frame away before removing the view.
    if (hostFrame == nullptr && frameworkHasFrame)
    {
        framework->setFrame (nullptr);
        frameworkHasFrame = false;
    }

    return result;
}

tresult PLUGIN_API Vst3ViewLayer::onWheel (float distance)
{
    return framework->onWheel (distance);
}

tresult PLUGIN_API Vst3ViewLayer::onKeyDown (char16 key, int16 keyCode, int16 modifiers)
{
    return framework->onKeyDown (key, keyCode, modifiers);
}

tresult PLUGIN_API Vst3ViewLayer::onKeyUp (char16 key, int16 keyCode, int16 modifiers)
{
    return framework->onKeyUp (key, keyCode, modifiers);
}

tresult PLUGIN_API Vst3ViewLayer::getSize (ViewRect* size)
{
    return framework->getSize (size);
}

tresult PLUGIN_API Vst3ViewLayer::onSize (ViewRect* newSize)
{
    return framework->onSize (newSize);
}

tresult PLUGIN_API Vst3ViewLayer::onFocus (TBool state)
{
    return framework->onFocus (state);
}

tresult PLUGIN_API Vst3ViewLayer::setFrame (IPlugFrame* newFrame)
{
    hostFrame = newFrame;

    // While the view is attached the wrapper finds its loop through the
    // frame once more when it is removed; it keeps ours until then.
    if (newFrame == nullptr && isAttached)
        return kResultOk;

    frameworkHasFrame = newFrame != nullptr;
    return framework->setFrame (frameworkHasFrame ? &frame : nullptr);
}

tresult PLUGIN_API Vst3ViewLayer::canResize()
{
    return framework->canResize();
}

tresult PLUGIN_API Vst3ViewLayer::checkSizeConstraint (ViewRect* rect)
{
    return framework->checkSizeConstraint (rect);
}

tresult PLUGIN_API Vst3ViewLayer::setContentScaleFactor (ScaleFactor factor)
{
    return frameworkScaling != nullptr ? frameworkScaling->setContentScaleFactor (factor) : kNotImplemented;
}

void Vst3ViewLayer::forgetHostRunLoop()
{
    if (hostRunLoop != nullptr)
        hostRunLoop->release();

    hostRunLoop = nullptr;
}

//==============================================================================
tresult PLUGIN_API Vst3ViewLayer::Frame::queryInterface (const TUID queried, void** object)
{
    if (object == nullptr)
        return kInvalidArgument;

    // The wrapper asks for the loop when the view is attached and again when
    // it is removed; the host's loop is known in between, and a host without
    // one gets the same answer from us as from its own frame.
    if (Vst3Layer::isInterface (queried, IPlugFrame::iid) || Vst3Layer::isInterface (queried, FUnknown::iid))
        *object = static_cast<IPlugFrame*> (this);
    else if (Vst3Layer::isInterface (queried, Linux::IRunLoop::iid) && view.hostRunLoop != nullptr)
        *object = static_cast<Linux::IRunLoop*> (this);
    else
    {
        *object = nullptr;
        return kNoInterface;
    }

    addRef();
    return kResultOk;
}

tresult PLUGIN_API Vst3ViewLayer::Frame::resizeView (IPlugView*, ViewRect* newSize)
{
    return view.hostFrame != nullptr ? view.hostFrame->resizeView (&view, newSize) : kResultFalse;
}

tresult PLUGIN_API Vst3ViewLayer::Frame::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    return view.hostRunLoop != nullptr ? view.hostRunLoop->registerEventHandler (handler, fd) : kResultFalse;
}

tresult PLUGIN_API Vst3ViewLayer::Frame::unregisterEventHandler (Linux::IEventHandler* handler)
{
    return view.hostRunLoop != nullptr ? view.hostRunLoop->unregisterEventHandler (handler) : kResultFalse;
}

tresult PLUGIN_API Vst3ViewLayer::Frame::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    return view.hostRunLoop != nullptr ? view.hostRunLoop->registerTimer (handler, milliseconds) : kResultFalse;
}

tresult PLUGIN_API Vst3ViewLayer::Frame::unregisterTimer (Linux::ITimerHandler* handler)
{
    return view.hostRunLoop != nullptr ? view.hostRunLoop->unregisterTimer (handler) : kResultFalse;
}

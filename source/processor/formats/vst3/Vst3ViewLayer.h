#pragma once

#include "Vst3Interfaces.h"

#include <atomic>

// The framework's editor view, with a frame of ours between it and the
// host's frame.
//
// On Linux a VST3 view finds the host's run loop through its frame, and
// hosts hand every view the same loop (Ardour does, and so does the
// framework's own hosting). The framework's wrapper (JUCE 7.0.5) attaches
// one event handler for all its views to the first loop it knows, keeps the
// loops of the open views in a multiset, and when a view goes it erases
// every entry of that view's loop: with one loop shared, the list is empty,
// the handler leaves the host's loop, and the other open editors (and their
// floating settings) never repaint or tick again. Ardour showed it on
// removing one instance with its window open.
//
// Our frame answers each view with a run loop of its own, which passes every
// call on to the host's: to the wrapper every view has a different loop, so
// the loop of the view that goes is the only one it erases, and it moves its
// handler to a loop that stays (which the host sees as the handler
// unregistered and registered again, in one call). The framework attaches
// its handler to one loop at a time, so plain forwarding leaves the host with
// each registration once. A resize the view asks for reaches the host in the
// name of this view, the one the host knows. Everything else is passed on
// unchanged.
//
// Message thread (the host's GUI thread), as every call of a view.
class Vst3ViewLayer final : public Steinberg::IPlugView,
                            public Steinberg::IPlugViewContentScaleSupport
{
public:
    // Takes over the caller's reference to the framework's view.
    explicit Vst3ViewLayer (Steinberg::IPlugView* frameworkView);

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API isPlatformTypeSupported (Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached (void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel (float distance) override;
    Steinberg::tresult PLUGIN_API onKeyDown (Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp (Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API getSize (Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize (Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API onFocus (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setFrame (Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint (Steinberg::ViewRect* rect) override;

    Steinberg::tresult PLUGIN_API setContentScaleFactor (ScaleFactor factor) override;

private:
    // The frame the framework's view sees. It lives as long as this view:
    // the framework's wrapper takes references to the run loop it asks its
    // frame for and never gives them back, so its count cannot decide its
    // life. This view keeps the wrapper from using it after that (removed()
    // before the framework's view is let go).
    class Frame final : public Steinberg::IPlugFrame,
                        public Steinberg::Linux::IRunLoop
    {
    public:
        explicit Frame (Vst3ViewLayer& owner) : view (owner) {}

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** object) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
        Steinberg::uint32 PLUGIN_API release() override { return --references; }

        Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* frameworkView, Steinberg::ViewRect* newSize) override;

        Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                            Steinberg::Linux::FileDescriptor fd) override;
        Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
        Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                     Steinberg::Linux::TimerInterval milliseconds) override;
        Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    private:
        Vst3ViewLayer& view;
        std::atomic<Steinberg::uint32> references { 0 };
    };

    ~Vst3ViewLayer();

    void forgetHostRunLoop();

    std::atomic<Steinberg::uint32> references { 1 };
    Steinberg::IPlugView* const framework;
    Steinberg::IPlugViewContentScaleSupport* frameworkScaling = nullptr;
    Frame frame { *this };

    // The host's frame, kept without a reference between setFrame calls as
    // the SDK's views keep it, and its run loop, with a reference, from
    // attached() until the framework's view has been removed.
    Steinberg::IPlugFrame* hostFrame = nullptr;
    Steinberg::Linux::IRunLoop* hostRunLoop = nullptr;
    bool isAttached = false;
    bool frameworkHasFrame = false;
};

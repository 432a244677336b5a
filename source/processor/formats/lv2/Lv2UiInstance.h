#pragma once

#include <lv2/ui/ui.h>

#include <vector>

class Lv2ControlPorts;

// The plug-in's LV2 UI in front of the framework's, which shows the editor
// and ignores the host's control ports. An LV2 plug-in cannot write its
// input ports, but its UI can ask the host to: whenever the host lets the UI
// idle, a parameter the plug-in changed itself (in its window, by a preset,
// a restored state or a sync group) that its port does not hold goes to the
// host, so the host's controls show it and the session saves it. A value
// the host itself wrote and the plug-in took is never sent back, so the UI
// never fights the host's automation.
//
// The host's UI thread, which also runs the framework's messages inside the
// idle call.
class Lv2UiInstance
{
public:
    Lv2UiInstance (LV2UI_Handle frameworkUi, const Lv2ControlPorts& ports, LV2UI_Write_Function write,
                   LV2UI_Controller controller);

    LV2UI_Handle getFrameworkUi() const { return frameworkUi; }

    // After the framework's idle work.
    void tellHostOfPluginChanges();

    Lv2UiInstance (const Lv2UiInstance&) = delete;
    Lv2UiInstance& operator= (const Lv2UiInstance&) = delete;

private:
    const LV2UI_Handle frameworkUi;
    const Lv2ControlPorts& ports;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    // The plug-in's values at the last idle call; unknown at first, so the
    // first call compares every port.
    std::vector<float> pluginValues;
};

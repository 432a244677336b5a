#include "Lv2UiInstance.h"

#include "Lv2ControlPorts.h"

#include <limits>

Lv2UiInstance::Lv2UiInstance (LV2UI_Handle frameworkUiToUse, const Lv2ControlPorts& portsToUse,
                              LV2UI_Write_Function writeToUse, LV2UI_Controller controllerToUse)
    : frameworkUi (frameworkUiToUse),
      ports (portsToUse),
      write (writeToUse),
      controller (controllerToUse),
      pluginValues (portsToUse.getNumInputs(), std::numeric_limits<float>::quiet_NaN())
{
}

void Lv2UiInstance::tellHostOfPluginChanges()
{
    if (write == nullptr)
        return;

    for (size_t input = 0; input < pluginValues.size(); ++input)
    {
        const float value = ports.getPluginValue (input);

        if (value == pluginValues[input])
            continue;

        pluginValues[input] = value;

        // The port the plug-in saw last already holds it: the host's own
        // value, taken by the plug-in, or one sent before.
        if (! ports.holdsHostValue (input))
            write (controller, ports.getIndexOfInput (input), sizeof (float), 0, &value);
    }
}

#pragma once

// The VST3 interfaces our layer in front of the framework's wrapper speaks.
// Their identifiers are defined once, in the wrapper's own file, which is
// linked into the same binary.
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>


namespace Vst3Layer
{
    inline bool isInterface (const Steinberg::TUID asked, const Steinberg::FUID& interfaceId)
    {
        return Steinberg::FUnknownPrivate::iidEqual (asked, interfaceId);
    }
}

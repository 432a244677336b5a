// The preset workflow through the real plug-in window: the host shows the
// editor, the user opens the settings panel by its handle and picks the
// next factory preset in its list, and the host reads the chosen preset's
// settings back from the VST2 chunk. The clicks and keys are real X input
// (the XTest extension), so the plug-in sees what a user's would be.

#include "FakeInput.h"
#include "PluginChecks.h"
#include "XWindowProbe.h"

#include <algorithm>
#include <map>
#include <vector>

namespace
{
    // The list's background, as the settings panel sets it.
    const juce::Colour listBackground { 0xff303030 };

    bool isNear (juce::Colour a, juce::Colour b)
    {
        return std::abs ((int) a.getRed() - (int) b.getRed()) <= 8 && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= 8
               && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= 8;
    }

    bool contains (const std::vector<XWindowProbe::XWindow>& windows, XWindowProbe::XWindow window)
    {
        return std::find (windows.begin(), windows.end(), window) != windows.end();
    }

    // A window shown since windowsBefore was taken, below the point clicked
    // and across it: the menu of the list clicked there.
    XWindowProbe::XWindow findMenuBelow (XWindowProbe::XDisplay* display,
                                         const std::vector<XWindowProbe::XWindow>& windowsBefore,
                                         juce::Point<int> clicked)
    {
        for (const auto window : XWindowProbe::viewableTopLevelWindows (display))
        {
            const auto bounds = XWindowProbe::screenBoundsOf (display, window);

            if (! contains (windowsBefore, window) && bounds.getY() > clicked.y && bounds.getX() <= clicked.x
                && bounds.getRight() > clicked.x)
                return window;
        }

        return 0;
    }

    // The rows of the menu's highlighted item: a run of rows of one colour
    // in the menu's left margin, other than the menu's own (the colour most
    // rows have there), as tall as an item and with the menu's colour above
    // and below it. Empty while there is none; a menu still being painted
    // shows runs of other heights, or ones that reach its edge.
    juce::Range<int> highlightedRows (XWindowProbe::XDisplay* display, XWindowProbe::XWindow menu)
    {
        const auto height = XWindowProbe::screenBoundsOf (display, menu).getHeight();
        const auto column = XWindowProbe::grab (display, menu, { 4, 0, 1, height });

        if (! column.isValid())
            return {};

        std::map<juce::uint32, int> counts;

        for (int y = 0; y < height; ++y)
            ++counts[column.getPixelAt (0, y).getARGB()];

        const auto background = std::max_element (counts.begin(), counts.end(),
                                                  [] (const auto& a, const auto& b) { return a.second < b.second; })->first;
        const auto colourAt = [&] (int y) { return column.getPixelAt (0, y).getARGB(); };
        juce::Range<int> found;

        for (int y = 1; y < height; ++y)
        {
            if (colourAt (y) == background || colourAt (y - 1) != background)
                continue;

            int end = y;

            while (end < height && colourAt (end) == colourAt (y))
                ++end;

            if (end < height && colourAt (end) == background && end - y >= 12 && end - y <= 40)
            {
                // Two candidates: not a menu to act on yet.
                if (! found.isEmpty())
                    return {};

                found = { y, end };
            }

            y = end;
        }

        return found;
    }
}

bool PluginChecks::checkPresetFromWindow()
{
    using namespace XWindowProbe;

    FakeInput input;

    if (! expect (plugin.hasEditor(), "the plug-in has an editor") || ! expect (input.isReady(), "X input can be faked"))
        return false;

    auto* display = input.getDisplay();
    auto window = openEditorWindow (plugin);

    auto* editor = window->getContentComponent();
    auto* peer = window->getPeer();

    if (! expect (editor != nullptr && peer != nullptr, "the editor opens"))
        return false;

    const auto before = stateOf (plugin);

    // The server sends a click to whatever window is under the pointer at
    // the time: until the plug-in's window is mapped, that is the root
    // window, and the click is lost.
    const auto hostWindow = (XWindow) (juce::pointer_sized_uint) peer->getNativeHandle();
    XWindow pluginWindow = 0;

    if (! expect (waitUntil ([&]
                             {
                                 pluginWindow = findViewableWindowOfSize (display, hostWindow, editor->getWidth(),
                                                                          editor->getHeight());
                                 return pluginWindow != 0;
                             }),
                  "the plug-in's window is shown inside the host's"))
    {
        print (describeWindows (display, rootOf (display)));
        return false;
    }

    const auto origin = screenBoundsOf (display, pluginWindow).getPosition();

    // The panel's handle sits at the left edge, 50 pixels down. The panel
    // slides out over 300 ms once the plug-in has seen the click; the point
    // clicked in the list of presets (its first row) is a bare part of it,
    // right of the name. Once the plug-in has painted the list there, the
    // list stays under the point: the panel only moves further right, and
    // the list reaches further left than the point.
    const juce::Point<int> handle (10, 62), inList (300, 92);
    input.click (origin + handle);

    juce::Colour atList;
    const auto slidOut = waitUntil ([&]
                                    {
                                        atList = pixelAt (display, pluginWindow, inList.x, inList.y);
                                        return isNear (atList, listBackground);
                                    });

    if (! expect (slidOut, "the settings panel slides out with the list of presets (colour at " + inList.toString()
                               + ": " + atList.toDisplayString (false) + ")"))
        return false;

    // The list opens its menu in a window of its own, below the list, on
    // the next turn of the plug-in's message loop.
    const auto windowsBefore = viewableTopLevelWindows (display);
    input.click (origin + inList);
    XWindow menu = 0;

    if (! expect (waitUntil ([&]
                             {
                                 menu = findMenuBelow (display, windowsBefore, origin + inList);
                                 return menu != 0;
                             }),
                  "the list of presets opens its menu"))
    {
        print (describeWindows (display, rootOf (display)));
        return false;
    }

    // The keys go to the menu only once it is painted with the selected
    // preset highlighted; before that, the plug-in may still be busy opening
    // it.
    juce::Range<int> selectedRows;

    if (! expect (waitUntil ([&]
                             {
                                 selectedRows = highlightedRows (display, menu);
                                 return ! selectedRows.isEmpty();
                             }),
                  "the menu shows the selected preset highlighted"))
        return false;

    input.press (FakeInput::downKey);
    juce::Range<int> nextRows;

    const auto moved = waitUntil ([&]
                                  {
                                      nextRows = highlightedRows (display, menu);
                                      return nextRows.getStart() > selectedRows.getStart();
                                  });

    if (! expect (moved, "the down key moves the highlight to the next preset (rows " + juce::String (selectedRows.getStart())
                             + " to " + juce::String (selectedRows.getEnd()) + " before, " + juce::String (nextRows.getStart())
                             + " to " + juce::String (nextRows.getEnd()) + " now)"))
        return false;

    input.press (FakeInput::returnKey);

    expect (waitUntil ([&] { return ! contains (viewableTopLevelWindows (display), menu); }), "the return key closes the menu");

    // The list hands the choice on through two asynchronous updates, and
    // the processor applies the preset on its timer: the chunk changes
    // some turns of the message loop after the menu has closed.
    std::unique_ptr<juce::XmlElement> after;
    const auto changed = waitUntil ([&]
                                    {
                                        after = stateOf (plugin);
                                        return before == nullptr || after == nullptr
                                               || after->getStringAttribute ("integratedTarget")
                                                      != before->getStringAttribute ("integratedTarget")
                                               || after->getStringAttribute ("loudnessBarMinValue")
                                                      != before->getStringAttribute ("loudnessBarMinValue");
                                    });
    window.reset();
    pumpMessages (50);

    if (! expect (before != nullptr && after != nullptr, "the chunk holds the state before and after"))
        return false;

    expect (changed, "the chunk changes after the menu closed");
    print ("preset list: from integrated target " + before->getStringAttribute ("integratedTarget") + ", scale from "
           + before->getStringAttribute ("loudnessBarMinValue") + " to integrated target "
           + after->getStringAttribute ("integratedTarget") + ", scale from " + after->getStringAttribute ("loudnessBarMinValue"));
    expect (before->getDoubleAttribute ("integratedTarget") == -16.0, "the instance starts with the streaming preset");
    expect (after->getDoubleAttribute ("integratedTarget") == -24.0 && after->getIntAttribute ("loudnessBarMinValue") == -60,
            "the preset after it in the window's list (\"AES AGOTTVS TD1006 US\") is in the chunk");
    return allPassed;
}

/*
 * Answers questions about the X window tree by asking the server on each call, keeping no state
 * between calls. The private helpers list a window's children through XQueryTree and read its map
 * state through XGetWindowAttributes. The public searches walk the tree depth first: recursively
 * for a size match, and with an explicit stack for a title match. Screen positions come from
 * translating a window's origin to the root. Pixels come from XGetImage, whose raw values are
 * split into RGB by the window visual's channel masks; pixelAt builds on grab.
 */
#include "XWindowProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace XWindowProbe
{
    namespace
    {
        std::vector<XWindow> childrenOf (XDisplay* display, XWindow window)
        {
            Window rootReturn = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;

            // A failed query gives an empty list, so callers treat the window as a leaf instead of
            // failing.
            if (XQueryTree (display, window, &rootReturn, &parent, &children, &count) == 0)
                return {};

            // Copies the server-allocated array before XFree releases it; with count 0 the range
            // is empty.
            std::vector<XWindow> result (children, children + count);

            if (children != nullptr)
                XFree (children);

            return result;
        }

        bool isViewable (XDisplay* display, XWindow window, XWindowAttributes& attributes)
        {
            // The && makes map_state be read only after the attributes were filled. IsViewable
            // also requires every ancestor to be mapped, so a mapped child of an unmapped window
            // does not count.
            return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
        }

        void findDeepest (XDisplay* display, XWindow window, int width, int height, int depth, int& bestDepth,
                          XWindow& found)
        {
            XWindowAttributes attributes;

            // The strict > keeps the first match found at a given depth. XQueryTree lists siblings
            // bottom to top, so among two same-size windows at one depth the lower one in stacking
            // order wins.
            if (isViewable (display, window, attributes) && attributes.width == width && attributes.height == height
                && depth > bestDepth)
            {
                bestDepth = depth;
                found = window;
            }

            // Descends below matches and unviewable windows alike, so a deeper match still
            // replaces a shallower one.
            for (const auto child : childrenOf (display, window))
                findDeepest (display, child, width, height, depth + 1, bestDepth, found);
        }
    }

    XWindow rootOf (XDisplay* display)
    {
        return DefaultRootWindow (display);
    }

    XWindow findViewableWindowOfSize (XDisplay* display, XWindow top, int width, int height)
    {
        XWindow found = 0;
        // Starting at -1 lets a match at depth 1 win. found stays 0 when nothing matches, and top
        // itself is never tested.
        int bestDepth = -1;

        for (const auto child : childrenOf (display, top))
            findDeepest (display, child, width, height, 1, bestDepth, found);

        return found;
    }

    bool isWithin (XDisplay* display, XWindow window, XWindow ancestor)
    {
        // Walks up through parents. It stops with 0 at a window whose parent is the root, so
        // passing the root as ancestor is true only when window is the root itself.
        while (window != 0)
        {
            if (window == ancestor)
                return true;

            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return false;

            // Only the parent is needed, so the child list is freed at once.
            if (children != nullptr)
                XFree (children);

            window = parent == root ? 0 : parent;
        }

        return false;
    }

    std::vector<XWindow> viewableTopLevelWindows (XDisplay* display)
    {
        std::vector<XWindow> shown;

        // Only the root's direct children are tested, in XQueryTree's bottom-to-top order.
        for (const auto child : childrenOf (display, rootOf (display)))
        {
            XWindowAttributes attributes;

            if (isViewable (display, child, attributes))
                shown.push_back (child);
        }

        return shown;
    }

    XWindow findViewableWindowNamed (XDisplay* display, const juce::String& name)
    {
        // The last child pushed is popped first, so the topmost sibling is examined before those
        // below it. The root itself is tested too.
        std::vector<XWindow> pending { rootOf (display) };

        while (! pending.empty())
        {
            const auto window = pending.back();
            pending.pop_back();

            // XFetchName refuses the UTF8_STRING titles the framework sets.
            XTextProperty title {};
            // XGetWMName can succeed with no value, which counts as unnamed.
            const bool named = XGetWMName (display, window, &title) != 0 && title.value != nullptr;
            // Only 8-bit data is compared. Its nitems bytes are decoded as UTF-8 whatever the
            // property's encoding.
            const bool matches = named && title.format == 8
                              && name == juce::String::fromUTF8 (reinterpret_cast<const char*> (title.value), (int) title.nitems);

            // Freed before the possible return below, so no path leaks the property.
            if (title.value != nullptr)
                XFree (title.value);

            XWindowAttributes attributes;

            // A matching but unviewable window does not end the search; its children are still
            // queued.
            if (matches && isViewable (display, window, attributes))
                return window;

            for (const auto child : childrenOf (display, window))
                pending.push_back (child);
        }

        return 0;
    }

    juce::Rectangle<int> screenBoundsOf (XDisplay* display, XWindow window)
    {
        XWindowAttributes attributes;

        if (XGetWindowAttributes (display, window, &attributes) == 0)
            return {};

        Window child = 0;
        int x = 0, y = 0;

        // Translating the origin (0, 0) to the root gives the absolute position at any nesting
        // depth, while attributes.x and y are relative to the parent only.
        if (XTranslateCoordinates (display, window, rootOf (display), 0, 0, &x, &y, &child) == 0)
            return {};

        return { x, y, attributes.width, attributes.height };
    }

    juce::Image grab (XDisplay* display, XWindow window, juce::Rectangle<int> area)
    {
        XWindowAttributes attributes;

        // XGetImage fails with BadMatch outside a viewable window's area.
        if (area.isEmpty() || ! isViewable (display, window, attributes)
            || ! juce::Rectangle<int> (attributes.width, attributes.height).contains (area))
            return {};

        // ZPixmap yields one value per pixel, which XGetPixel reads below whatever the image's
        // depth and byte order.
        auto* image = XGetImage (display, window, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                                 (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

        if (image == nullptr)
            return {};

        // Scales one channel to 0..255. shift finds the mask's lowest set bit, then the field is
        // divided by its maximum. With red mask 0xF800 and field value 16, shift is 11, the
        // maximum is 31, and the result is 16 * 255 / 31 = 131. A zero mask would loop forever,
        // hence the guard.
        const auto channel = [] (unsigned long pixel, unsigned long mask)
        {
            if (mask == 0)
                return (juce::uint8) 0;

            int shift = 0;

            while (((mask >> shift) & 1) == 0)
                ++shift;

            return (juce::uint8) (((pixel & mask) >> shift) * 255 / (mask >> shift));
        };

        const auto* visual = attributes.visual;
        // An RGB image has no alpha, so every grabbed pixel is opaque and pixelAt's transparent
        // black marks only an unreadable one.
        juce::Image result (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

        for (int y = 0; y < area.getHeight(); ++y)
        {
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (image, x, y);
                result.setPixelAt (x, y, juce::Colour (channel (pixel, visual->red_mask),
                                                       channel (pixel, visual->green_mask),
                                                       channel (pixel, visual->blue_mask)));
            }
        }

        // Freed after the copy; the returned image owns its own pixels.
        XDestroyImage (image);
        return result;
    }

    juce::Colour pixelAt (XDisplay* display, XWindow window, int x, int y)
    {
        // Reuses grab's checks: a point outside the window leaves the 1x1 area uncontained and
        // gives a null image.
        const auto image = grab (display, window, { x, y, 1, 1 });
        return image.isValid() ? image.getPixelAt (0, 0) : juce::Colours::transparentBlack;
    }

    juce::String describeWindows (XDisplay* display, XWindow top, int depth)
    {
        juce::String text;

        for (const auto child : childrenOf (display, top))
        {
            XWindowAttributes attributes;

            // A child whose attributes cannot be read prints no line, but its subtree is still
            // walked. Each level indents two more spaces, and x and y are relative to the parent.
            if (XGetWindowAttributes (display, child, &attributes) != 0)
                text << juce::String::repeatedString ("  ", depth + 1) << attributes.width << " x " << attributes.height
                     << " at " << attributes.x << ", " << attributes.y
                     << (attributes.map_state == IsViewable ? " shown" : " hidden") << "\n";

            text << describeWindows (display, child, depth + 1);
        }

        return text;
    }
}

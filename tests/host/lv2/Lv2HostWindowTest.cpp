/*
 * Opens the plug-in's GTK UI inside a GTK 2 top-level window through suil, the way a host embeds
 * it. It checks that the window's size follows the editor's size each time the editor changes. The
 * test host first instantiates and runs the plug-in and saves its state. That state is then edited
 * with new editor dimensions and restored, which makes the editor change size without touching the
 * UI. After each restore the window is polled, with GTK events pumped and the plug-in run, until
 * its size matches or a timeout passes.
 */
#include "Lv2TestHost.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <suil/suil.h>

#include <chrono>
#include <regex>
#include <string>
#include <utility>

// The LV2 UI in a GTK 2 window through suil, as Ardour shows it: Ardour
// makes the window resizable unless the plug-in's data that a host loads
// with the plug-in (its manifest and description, not the UI's own file)
// says "no user resize" or "fixed size", and a resizable GTK 2 window grows
// to fit the UI but never shrinks back.
namespace
{
    // Asks the lilv world whether the first UI the plug-in lists declares the given URI as an
    // lv2:optionalFeature. It returns false when the plug-in has no UI.
    bool uiDeclares (Lv2TestHost& host, const char* feature)
    {
        LilvWorld* world = host.getWorld();
        LilvUIs* uis = lilv_plugin_get_uis (host.getPlugin());
        const LilvUI* ui = uis == nullptr ? nullptr : lilv_uis_get (uis, lilv_uis_begin (uis));
        LilvNode* optional = lilv_new_uri (world, LV2_CORE__optionalFeature);
        LilvNode* wanted = lilv_new_uri (world, feature);
        const bool found = ui != nullptr && lilv_world_ask (world, lilv_ui_get_uri (ui), optional, wanted);
        lilv_node_free (wanted);
        lilv_node_free (optional);
        lilv_uis_free (uis);
        return found;
    }

    // Rewrites every editorWidth and editorHeight attribute to the given numbers, so
    // editorWidth="862" with width 1200 becomes editorWidth="1200". An attribute that is absent
    // stays absent.
    std::string withEditorSize (std::string xml, int width, int height)
    {
        xml = std::regex_replace (xml, std::regex ("editorWidth=\"[0-9]+\""), "editorWidth=\"" + std::to_string (width) + "\"");
        return std::regex_replace (xml, std::regex ("editorHeight=\"[0-9]+\""), "editorHeight=\"" + std::to_string (height) + "\"");
    }
}

TEST (Lv2HostWindow, FollowsTheEditorBothWays)
{
    int argc = 0;
    // GTK and suil are both initialised before any widget or UI instance exists; argc of zero with
    // a null argv passes no options.
    gtk_init (&argc, nullptr);
    suil_init (&argc, nullptr, SUIL_ARG_NONE);

    Lv2TestHost host { DORVIK_LV2_BUNDLE };
    ASSERT_TRUE (host.foundPlugin());
    ASSERT_TRUE (host.instantiate());
    host.run (Lv2TestHost::maximumBlockSize);
    // Every edit below starts from this one saved state, so each restore differs from it only in
    // the editor size.
    Lv2TestHost::State saved;
    ASSERT_TRUE (host.saveState (saved));

    // The window follows the host's rule: it is resizable unless the UI declares noUserResize or
    // fixedSize.
    const bool resizable = ! uiDeclares (host, LV2_UI__noUserResize) && ! uiDeclares (host, LV2_UI__fixedSize);
    EXPECT_FALSE (resizable) << "a host that reads the plug-in's data makes the window resizable";

    auto features = host.getUiFeatures();
    LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, host.getInstanceHandle() };
    LV2_Feature idle { LV2_UI__idleInterface, nullptr };
    features.push_back (&instanceAccess);
    features.push_back (&idle);
    // suil reads the feature array up to a null pointer, so it is appended after instance access
    // and the idle interface.
    features.push_back (nullptr);

    // Every port write is ignored, because this test only watches sizes.
    SuilHost* suilHost = suil_host_new ([] (SuilController, uint32_t, uint32_t, uint32_t, const void*) {}, nullptr, nullptr, nullptr);
    const std::string bundle = std::string (DORVIK_LV2_BUNDLE) + "/";
    const std::string binary = bundle + "libDorvik2.so";
    SuilInstance* ui = suil_instance_new (suilHost, nullptr, LV2_UI__GtkUI, "https://pellwyn.com/plugins/dorvik2",
                                          "https://pellwyn.com/plugins/dorvik2:UI", LV2_UI__X11UI, bundle.c_str(),
                                          binary.c_str(), features.data());
    ASSERT_NE (ui, nullptr);

    GtkWidget* window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
    gtk_window_set_resizable (GTK_WINDOW (window), resizable);
    gtk_container_add (GTK_CONTAINER (window), static_cast<GtkWidget*> (suil_instance_get_widget (ui)));
    gtk_widget_show_all (window);

    // Polls for up to ten seconds. Each round drains pending GTK events, runs one plug-in block,
    // reads the window size and pauses 2 ms. On timeout it records a failure naming both sizes.
    const auto windowReaches = [&] (int width, int height)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        int w = 0, h = 0;

        while (std::chrono::steady_clock::now() < end)
        {
            while (gtk_events_pending())
                gtk_main_iteration();

            host.run (Lv2TestHost::maximumBlockSize);
            gtk_window_get_size (GTK_WINDOW (window), &w, &h);

            if (w == width && h == height)
                return true;

            g_usleep (2000);
        }

        ADD_FAILURE() << "the window is " << w << "x" << h << ", the editor " << width << "x" << height;
        return false;
    };

    // 862x415 is the size the loop below returns to last.
    EXPECT_TRUE (windowReaches (862, 415));

    // Larger (as at a larger interface size, within the test's screen, which
    // the editor never outgrows), smaller than at first, and back.
    for (const auto& [width, height] : { std::pair { 1200, 560 }, std::pair { 700, 300 }, std::pair { 862, 415 } })
    {
        SCOPED_TRACE (std::to_string (width) + "x" + std::to_string (height));
        // Restoring the edited state is what resizes the editor. The window must follow both when
        // it grows to 1200x560 and when it shrinks to 700x300, below its first size.
        ASSERT_TRUE (host.restoreState (host.withPluginSettingsEdited (saved, [=] (std::string xml)
                                                                        { return withEditorSize (xml, width, height); })));
        EXPECT_TRUE (windowReaches (width, height));
    }

    gtk_widget_destroy (window);

    // Pending events are drained after the destroy, so GTK finishes with the window before the
    // suil instance and host are freed.
    while (gtk_events_pending())
        gtk_main_iteration();

    suil_instance_free (ui);
    suil_host_free (suilHost);
}

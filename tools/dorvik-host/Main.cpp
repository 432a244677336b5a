// dorvik-host: loads a plug-in binary (VST2 .so, .vst3 or .lv2 bundle) with
// JUCE's hosting classes and lists or checks it through its plug-in interface.
//
//   dorvik-host info PLUGIN
//   dorvik-host check PLUGIN [identity|parameters|layouts|audio|rates|badsamples|restore|hostgain|all]
//   dorvik-host sync PLUGIN      (two instances in one sync group)
//   dorvik-host state PLUGIN     (state chunks between two instances)
//   dorvik-host target PLUGIN    (the target set right after creation)
//   dorvik-host editor PLUGIN    (the plug-in window; needs a display)
//   dorvik-host presetwindow PLUGIN (a preset picked in the window; needs a display)
//   dorvik-host adjustwindow PLUGIN (a click on "adjust to" in the window)
//   dorvik-host floatwindow PLUGIN (the floating settings follow the window)
//   dorvik-host quietwindow PLUGIN (opening and closing the window tells the
//                                   host of no change)
//   dorvik-host syncwindow PLUGIN (a sync partner's target reaches an
//                                  instance whose window is open)
//   dorvik-host threads PLUGIN   (automation and states from host threads)
//   dorvik-host instances PLUGIN (32 instances in four sync groups)
//   dorvik-host cycles PLUGIN    (rate changes under the open editor)
//   dorvik-host soak PLUGIN [SECONDS] (all of it for a while; 60 s unless given)
//   The last four need a display.
//   dorvik-host otherwindow PLUGIN (two instances' windows open, the first
//                                   removed with its window open: the other
//                                   window keeps running; needs a display)
//   dorvik-host teardown VST2_PLUGIN [ORDER] (instances deleted by the host's GUI
//                                     thread while another thread drives their
//                                     windows; ORDER picks orders by a part of
//                                     their name; needs a display)
//   dorvik-host hostwindow VST2_PLUGIN (the host hides its window with the
//                                     editor inside; needs a display)
//   dorvik-host hostgone VST2_PLUGIN (the host destroys its window before it
//                                     closes the editor, and handles X errors
//                                     as a GTK host; needs a display)
//   dorvik-host hostkeys VST2_PLUGIN (typing into the editor in a host's
//                                     window that keeps the keyboard, as a
//                                     GTK host's; needs a display)

#include "ConcurrentHostChecks.h"
#include "PluginChecks.h"
#include "CpuComparison.h"
#include "OtherWindowCheck.h"
#include "PluginLoader.h"
#include "Vst2HostThreadChecks.h"

#include <iostream>

namespace
{
    int usage()
    {
        std::cerr << "usage: dorvik-host info PLUGIN\n"
                     "       dorvik-host check PLUGIN [identity|parameters|layouts|audio|rates|badsamples|restore|hostgain|all]\n"
                     "       dorvik-host sync PLUGIN\n"
                     "       dorvik-host state PLUGIN\n"
                     "       dorvik-host target PLUGIN\n"
                     "       dorvik-host editor PLUGIN\n"
                     "       dorvik-host presetwindow PLUGIN\n"
                     "       dorvik-host adjustwindow PLUGIN\n"
                     "       dorvik-host floatwindow PLUGIN\n"
                     "       dorvik-host quietwindow PLUGIN\n"
                     "       dorvik-host syncwindow PLUGIN\n"
                     "       dorvik-host threads|instances|cycles PLUGIN\n"
                     "       dorvik-host soak PLUGIN [SECONDS]\n"
                     "       dorvik-host otherwindow PLUGIN\n"
                     "       dorvik-host teardown VST2_PLUGIN [ORDER]\n"
                     "       dorvik-host hostwindow VST2_PLUGIN\n"
                     "       dorvik-host hostgone VST2_PLUGIN\n"
                     "       dorvik-host hostkeys VST2_PLUGIN\n"
                     "       dorvik-host cpu PLUGIN OTHER_PLUGIN_OR_LV2_URI [SECONDS]\n";
        return 2;
    }

    int run (const juce::StringArray& args)
    {
        if (args.size() < 2)
            return usage();

        const auto command = args[0];
        PluginLoader loader;
        juce::String error;

        if (command == "cpu")
        {
            if (args.size() < 3)
                return usage();

            CpuComparison comparison (loader, args[1], args[2]);
            return comparison.run (args.size() > 3 ? args[3].getDoubleValue() : 600.0) ? 0 : 1;
        }

        // The host's own threads call the binary directly; the framework's
        // hosting would stand between them.
        if (command == "teardown" || command == "hostwindow" || command == "hostgone" || command == "hostkeys")
        {
            Vst2HostThreadChecks host (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));
            const bool ok = command == "teardown"     ? host.checkTeardown (args[2])
                            : command == "hostwindow" ? host.checkHiddenHostWindow()
                            : command == "hostkeys"   ? host.checkKeysInHostWindow()
                                                      : host.checkHostWindowDestroyedFirst();
            std::cout << (ok ? "all checks passed" : "SOME CHECKS FAILED") << std::endl;
            return ok ? 0 : 1;
        }

        auto plugin = loader.load (args[1], 48000.0, 512, error);

        if (plugin == nullptr)
        {
            std::cerr << "cannot load " << args[1] << ": " << error << std::endl;
            return 1;
        }

        if (command == "threads" || command == "instances" || command == "cycles" || command == "soak")
        {
            const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
            ConcurrentHostChecks concurrent ([&]
            {
                return loader.load (args[1], 48000.0, 512, error);
            }, loader.getLastFormatName(), path);

            // The checks make instances of their own.
            plugin.reset();
            const bool ok = command == "threads"   ? concurrent.checkThreads()
                          : command == "instances" ? concurrent.checkManyInstances()
                          : command == "cycles"    ? concurrent.checkPrepareCycles()
                                                   : concurrent.soak (args.size() > 2 ? args[2].getDoubleValue() : 60.0);
            std::cout << (ok ? "all checks passed" : "SOME CHECKS FAILED") << std::endl;
            return ok ? 0 : 1;
        }

        if (command == "otherwindow")
        {
            // The check makes both instances itself.
            plugin.reset();
            OtherWindowCheck check ([&] { return loader.load (args[1], 48000.0, 512, error); });
            const bool ok = check.run();
            std::cout << (ok ? "all checks passed" : "SOME CHECKS FAILED") << std::endl;
            return ok ? 0 : 1;
        }

        PluginChecks checks (*plugin, loader.getLastFormatName());

        if (command == "info")
        {
            checks.printInfo();
            return 0;
        }

        if (command == "target")
        {
            const bool ok = checks.checkTargetSetAfterCreation ([&]
            {
                return loader.load (args[1], 48000.0, 512, error);
            });
            std::cout << (ok ? "all checks passed" : "SOME CHECKS FAILED") << std::endl;
            return ok ? 0 : 1;
        }

        if (command == "sync" || command == "state" || command == "syncwindow")
        {
            auto second = loader.load (args[1], 48000.0, 512, error);

            if (second == nullptr)
            {
                std::cerr << "cannot load a second instance: " << error << std::endl;
                return 1;
            }

            const bool ok = command == "sync"         ? checks.checkSyncGroup (*second)
                            : command == "syncwindow" ? checks.checkSyncPartnerWithWindowOpen (*second)
                                                      : checks.checkStateChunks (*second);
            std::cout << (ok ? "all checks passed" : "SOME CHECKS FAILED") << std::endl;
            return ok ? 0 : 1;
        }

        if (command == "editor" || command == "presetwindow" || command == "adjustwindow" || command == "floatwindow"
            || command == "quietwindow")
        {
            const bool ok = command == "editor"         ? checks.checkEditor()
                            : command == "presetwindow" ? checks.checkPresetFromWindow()
                            : command == "floatwindow"  ? checks.checkFloatingSettingsFollowEditor()
                            : command == "quietwindow"  ? checks.checkWindowLeavesStateAlone()
                                                        : checks.checkAdjustToFromWindow();
            std::cout << (ok ? "all checks passed" : "SOME CHECKS FAILED") << std::endl;
            return ok ? 0 : 1;
        }

        if (command != "check")
            return usage();

        const auto what = args.size() > 2 ? args[2] : juce::String ("all");
        const juce::StringArray known { "identity", "parameters", "layouts", "audio", "rates", "badsamples", "restore", "hostgain", "all" };

        // A misspelt check would otherwise run nothing and pass.
        if (! known.contains (what))
        {
            std::cerr << "unknown check: " << what << std::endl;
            return usage();
        }
        bool ok = true;

        if (what == "identity" || what == "all")
            ok = checks.checkIdentity() && ok;
        if (what == "parameters" || what == "all")
            ok = checks.checkParameters() && ok;
        if (what == "layouts" || what == "all")
            ok = checks.checkLayouts() && ok;
        if (what == "audio" || what == "all")
            ok = checks.checkAudio() && ok;
        if (what == "rates" || what == "all")
            ok = checks.checkRatesAndBlockSizes() && ok;
        if (what == "badsamples" || what == "all")
            ok = checks.checkBadSamples() && ok;
        if (what == "restore" || what == "all")
            ok = checks.checkStateRestore() && ok;
        if (what == "hostgain" || what == "all")
            ok = checks.checkHostGainAfterAdjust() && ok;

        std::cout << (ok ? "all checks passed" : "SOME CHECKS FAILED") << std::endl;
        return ok ? 0 : 1;
    }
}

int main (int argc, char* argv[])
{
    // Before the framework reads them from the display. A desktop has them
    // from its window manager: the check of a GTK host's error handler is
    // about the windows that go, not about a bare X server.
    if (argc > 1 && juce::StringArray { "adjustwindow", "floatwindow", "quietwindow", "syncwindow", "otherwindow", "hostgone", "hostkeys" }.contains (juce::String (argv[1])))
        PluginChecks::createWindowManagerAtoms();

    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const int result = run (args);
    juce::DeletedAtShutdown::deleteAll();
    return result;
}

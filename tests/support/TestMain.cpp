// gtest entry point for tests that need JUCE's message manager. HOME points at
// a fresh temporary folder so that nothing a test does reaches the settings of
// the user who runs it.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    char homeTemplate[] = "/tmp/dorvik-test-home-XXXXXX";

    if (const char* home = ::mkdtemp (homeTemplate))
        ::setenv ("HOME", home, 1);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const int result = RUN_ALL_TESTS();
    juce::File (homeTemplate).deleteRecursively();
    return result;
}

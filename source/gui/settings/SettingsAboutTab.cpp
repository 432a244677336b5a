#include "SettingsAboutTab.h"

#include "../shared/ViewMirrors.h"

Settings::AboutTab::AboutTab (ViewMirrors& mirrors) : helpTexts (mirrors)
{
    versionLabel.setText (juce::String (JucePlugin_Name) + "  version " + JucePlugin_VersionString,
                          juce::dontSendNotification);
    versionLabel.setFont (juce::Font (18.0f));
    addAndMakeVisible (versionLabel);
    addAndMakeVisible (link);

    noticeRequested.referTo (mirrors.getMirror (ViewMirrors::ReadOut::copyrightNoticeRequested));
    noticeButton.addListener (this);
    addAndMakeVisible (noticeButton);
    helpTexts.add (&noticeButton, ("Displays the copyright notice."));

    // Gives the page a fixed size, which the tab's viewport scrolls when the tab is smaller.
    setSize (354, 181);
}

Settings::AboutTab::~AboutTab()
{
    noticeButton.removeListener (this);
}

void Settings::AboutTab::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // A very short tab gives its rows up from the bottom.
    versionLabel.setBounds (6, 16, w - 12, juce::jlimit (0, 30, h - 22));
    link.setBounds (8, 46, w - 14, juce::jlimit (0, 24, h - 46));
    link.changeWidthToFitText();
    noticeButton.changeWidthToFitText (24);
    // Centred in w - 22 and then moved 25 px right. For w 354 and a 100-wide button: (354 - 22 -
    // 100) / 2 + 25 = 141.
    noticeButton.setBounds ((w - 22 - noticeButton.getWidth()) / 2 + 25, 154, noticeButton.getWidth(),
                            juce::jlimit (0, 24, h - 154));
}

void Settings::AboutTab::buttonClicked (juce::Button*)
{
    // Only true is written here. A Value notifies only on a change, so a second click does nothing
    // unless the Value was set back to false in between.
    noticeRequested = true;
}

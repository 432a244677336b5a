#pragma once

#include "../shared/HelpTexts.h"
#include "Settings.h"

// The "About" tab: the product and its version, the maker's site and the
// copyright notice, which the main view shows in its message dialog.
class Settings::AboutTab : public juce::Component,
                           private juce::Button::Listener
{
public:
    explicit AboutTab (ViewMirrors& mirrors);
    ~AboutTab() override;

    void resized() override;

    juce::Label& getVersionLabel() { return versionLabel; }
    juce::HyperlinkButton& getLink() { return link; }
    juce::TextButton& getNoticeButton() { return noticeButton; }

private:
    HelpTexts helpTexts;
    void buttonClicked (juce::Button*) override;

    juce::Label versionLabel;
    juce::HyperlinkButton link { "by Pellwyn", juce::URL ("https://www.pellwyn.com") };
    juce::TextButton noticeButton { "Copyright notice..." };
    juce::Value noticeRequested;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutTab)
};

#pragma once

#include "UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The version link's popup menu and its update notice. The editor's handlers
// call these with its own members: the link, the checker, the download address
// and the update flag.
namespace vellanor
{
enum UpdateMenuItem
{
    checkAutomaticallyItem = 1,
    checkNowItem = 2,
    downloadUpdateItem = 3
};

inline constexpr juce::uint32 updateNoticeColour = 0xffe8c97a;

// "UPDATE <version> AVAILABLE"
juce::String updateNoticeText (const juce::String& version);

// The menu as the link's click shows it; the download item only once an
// update has been reported.
juce::PopupMenu createUpdateMenu (const UpdateChecker&, bool updateAvailable);

// Shows the menu at the link, drawn by laf. handleResult gets the chosen item
// (0 when dismissed), and is not called once the link has gone.
void showUpdateMenu (juce::HyperlinkButton& versionLink,
                     juce::LookAndFeel& laf,
                     const UpdateChecker&,
                     bool updateAvailable,
                     std::function<void (int)> handleResult);

// Opens a download page; the default is the user's browser.
using UrlOpener = std::function<void (const juce::URL&)>;
void openInDefaultBrowser (const juce::URL&);

// Carries out the chosen item.
void handleUpdateMenuResult (int result,
                             UpdateChecker&,
                             const juce::String& downloadUrl,
                             const UrlOpener& openUrl = openInDefaultBrowser);

// Turns the link into the notice for version, remembering url for the download item.
void showUpdateAvailable (juce::HyperlinkButton& versionLink,
                          juce::String& downloadUrl,
                          bool& updateAvailable,
                          const juce::String& version,
                          const juce::String& url);
} // namespace vellanor

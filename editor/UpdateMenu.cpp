/*
 * Builds the version link's popup menu, shows it and carries out its choices. showUpdateMenu
 * builds the menu through createUpdateMenu and shows it asynchronously. The chosen item goes to a
 * handler, which the editor routes to handleUpdateMenuResult. That call toggles the
 * automatic-check setting, starts a fetch or opens the stored download address.
 * showUpdateAvailable sets the state the menu reads later: the flag that adds the download item
 * and the address that item opens.
 */
#include "UpdateMenu.h"

#include "BrowserLauncher.h"

namespace vellanor
{
juce::String updateNoticeText (const juce::String& version)
{
    return "UPDATE " + version + " AVAILABLE";
}

juce::PopupMenu createUpdateMenu (const UpdateChecker& checker, bool updateAvailable)
{
    juce::PopupMenu menu;
    // The tick mirrors the stored setting and reads true when the key has never been written, so
    // automatic checks start enabled.
    menu.addItem (checkAutomaticallyItem, "Check for updates automatically", true,
                  checker.settings->getBoolValue (updateKeys::updatesEnabled, true));
    menu.addItem (checkNowItem, "Check now", true, false);

    // The download item appears only after showUpdateAvailable has set the flag that the caller
    // passes in here.
    if (updateAvailable)
        menu.addItem (downloadUpdateItem, "Download update...", true, false);

    return menu;
}

void showUpdateMenu (juce::HyperlinkButton& versionLink,
                     juce::LookAndFeel& laf,
                     const UpdateChecker& checker,
                     bool updateAvailable,
                     std::function<void (int)> handleResult)
{
    auto menu = createUpdateMenu (checker, updateAvailable);
    menu.setLookAndFeel (&laf);

    // The result can arrive after the editor that owns the link has closed.
    juce::Component::SafePointer<juce::HyperlinkButton> link (&versionLink);

    // The SafePointer becomes null if the link is deleted before the menu returns. The handler is
    // then skipped, since it may refer to the link's owner.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&versionLink),
                        [link, handleResult = std::move (handleResult)] (int result)
                        {
                            if (link != nullptr && handleResult != nullptr)
                                handleResult (result);
                        });
}

void openInDefaultBrowser (const juce::URL& url)
{
    launchInBrowser (url);
}

void handleUpdateMenuResult (int result,
                             UpdateChecker& checker,
                             const juce::String& downloadUrl,
                             const UrlOpener& openUrl)
{
    switch (result)
    {
        case checkAutomaticallyItem:
            // The value flips with the same default of true that the menu's tick uses, so the
            // first toggle on a fresh setting turns checks off.
            checker.settings->setValue (updateKeys::updatesEnabled, ! checker.settings->getBoolValue (updateKeys::updatesEnabled, true));
            checker.settings->saveIfNeeded();
            break;

        case checkNowItem:
            checker.startFetch();
            break;

        case downloadUpdateItem:
            // An empty address or a missing opener makes this item do nothing.
            if (downloadUrl.isNotEmpty() && openUrl != nullptr)
                openUrl (juce::URL (downloadUrl));
            break;

        default:
            break;
    }
}

void showUpdateAvailable (juce::HyperlinkButton& versionLink,
                          juce::String& downloadUrl,
                          bool& updateAvailable,
                          const juce::String& version,
                          const juce::String& url)
{
    updateAvailable = true;
    downloadUrl = url;
    versionLink.setButtonText (updateNoticeText (version));
    versionLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (updateNoticeColour));
}
} // namespace vellanor

#include "SettingsFile.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

// The standalone program: JUCE's window and audio set-up, with its settings in
// the file the update check uses, written through the merging writer so that
// neither undoes the other's keys.
namespace vellanor
{
namespace
{
class StandaloneApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        settings = std::make_unique<SharedPropertiesFile> (settingsFile(), updateSettingsOptions());

        const auto background = juce::LookAndFeel::getDefaultLookAndFeel()
                                    .findColour (juce::ResizableWindow::backgroundColourId);
        window = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background, settings.get(), false);
        window->setVisible (true);
    }

    // Every way out comes through here, Ctrl-C in a terminal too, so the
    // plug-in's state is kept whichever it was; the window keeps the device
    // set-up and its place as it goes.
    void shutdown() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        window = nullptr;
        settings = nullptr;
    }

    void systemRequestedQuit() override
    {
        // A dialogue still open gets a moment to close before the quit.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    std::unique_ptr<SharedPropertiesFile> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace
} // namespace vellanor

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new vellanor::StandaloneApplication();
}

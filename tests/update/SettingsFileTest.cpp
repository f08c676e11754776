#include "TestSupport.h"

#include "editor/SettingsFile.h"
#include "editor/UpdateChecker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace vellanor
{
namespace
{
// A home folder of the test's own, with XDG_CONFIG_HOME set as a row asks;
// both variables are put back afterwards.
class PrivateConfig
{
public:
    PrivateConfig()
    {
        home().createDirectory();
        ::setenv ("HOME", home().getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }

    ~PrivateConfig()
    {
        restore ("HOME", previousHome);
        restore ("XDG_CONFIG_HOME", previousConfigHome);
    }

    void setConfigHome (const juce::String& value) { ::setenv ("XDG_CONFIG_HOME", value.toRawUTF8(), 1); }

    juce::File home() const { return scratch.dir.getChildFile ("home"); }
    juce::File configHome() const { return scratch.dir.getChildFile ("config"); }
    juce::File oldFile() const { return home().getChildFile ("Vellanor").getChildFile ("Vellanor.settings"); }

private:
    static std::optional<juce::String> read (const char* variable)
    {
        if (const auto* value = std::getenv (variable))
            return juce::String (value);

        return std::nullopt;
    }

    static void restore (const char* variable, const std::optional<juce::String>& value)
    {
        if (value.has_value())
            ::setenv (variable, value->toRawUTF8(), 1);
        else
            ::unsetenv (variable);
    }

    const std::optional<juce::String> previousHome = read ("HOME");
    const std::optional<juce::String> previousConfigHome = read ("XDG_CONFIG_HOME");
    testing::ScratchDirectory scratch;
};

void write (const juce::File& file, std::initializer_list<std::pair<const char*, const char*>> values)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    juce::PropertiesFile properties (file, updateSettingsOptions());

    for (const auto& [key, value] : values)
        properties.setValue (key, value);

    ASSERT_TRUE (properties.save());
}

juce::StringPairArray read (const juce::File& file)
{
    juce::PropertiesFile properties (file, updateSettingsOptions());
    return properties.getAllProperties();
}

enum class ConfigHome
{
    unset,
    empty,
    absolute,
    relative,
    tilde,
};

struct LocationCase
{
    const char* name;
    ConfigHome configHome;
    bool inConfigHome; // else in ~/.config
};

void PrintTo (const LocationCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsLocation : public ::testing::TestWithParam<LocationCase>
{
protected:
    PrivateConfig config;
};

TEST_P (SettingsLocation, IsTheConfigurationFolderTheEnvironmentNames)
{
    switch (GetParam().configHome)
    {
        case ConfigHome::unset: break;
        case ConfigHome::empty: config.setConfigHome (""); break;
        case ConfigHome::absolute: config.setConfigHome (config.configHome().getFullPathName()); break;
        case ConfigHome::relative: config.setConfigHome ("relative/config"); break;
        case ConfigHome::tilde: config.setConfigHome ("~/elsewhere"); break;
    }

    const auto expected = (GetParam().inConfigHome ? config.configHome() : config.home().getChildFile (".config"))
                              .getChildFile ("Vellanor.settings");

    EXPECT_EQ (settingsFile().getFullPathName(), expected.getFullPathName());
    EXPECT_EQ (updateSettingsOptions().getDefaultFile().getFullPathName(), expected.getFullPathName());

    // The update check writes where the standalone program reads.
    {
        UpdateChecker checker;
        checker.settings->setValue (updateKeys::updatesEnabled, false);
        ASSERT_TRUE (checker.settings->saveIfNeeded());
    }

    EXPECT_EQ (read (expected)[updateKeys::updatesEnabled], "0");
    EXPECT_FALSE (config.home().getChildFile ("Vellanor").exists());
}

INSTANTIATE_TEST_SUITE_P (Environments,
                          SettingsLocation,
                          ::testing::Values (LocationCase { "Unset", ConfigHome::unset, false },
                                             LocationCase { "Empty", ConfigHome::empty, false },
                                             LocationCase { "Absolute", ConfigHome::absolute, true },
                                             LocationCase { "Relative", ConfigHome::relative, false },
                                             LocationCase { "Tilde", ConfigHome::tilde, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

class SettingsMigration : public ::testing::Test
{
protected:
    void SetUp() override { config.setConfigHome (config.configHome().getFullPathName()); }

    juce::File newFile() const { return config.configHome().getChildFile ("Vellanor.settings"); }

    PrivateConfig config;
};

TEST_F (SettingsMigration, AnOldFileAloneMovesToTheNewPlaceAndItsFolderGoes)
{
    write (config.oldFile(), { { "updatesEnabled", "0" }, { "latestKnown", "1.0.4" } });

    EXPECT_EQ (settingsFile(), newFile());

    const auto moved = read (newFile());
    EXPECT_EQ (moved["updatesEnabled"], "0");
    EXPECT_EQ (moved["latestKnown"], "1.0.4");
    EXPECT_FALSE (config.oldFile().exists());
    EXPECT_FALSE (config.oldFile().getParentDirectory().exists());
}

TEST_F (SettingsMigration, AnOldFileJoinsTheNewOneWhoseValuesWin)
{
    write (config.oldFile(), { { "updatesEnabled", "0" }, { "lastCheckTime", "1700000000" }, { "latestKnown", "1.0.2" } });
    write (newFile(), { { "audioSetup", "<DEVICESETUP deviceType=\"JACK\"/>" }, { "latestKnown", "1.0.5" } });

    // The checker finds the old file's switch already in the file it opens.
    UpdateChecker checker;
    EXPECT_FALSE (checker.settings->getBoolValue (updateKeys::updatesEnabled, true));

    const auto merged = read (newFile());
    EXPECT_EQ (merged["updatesEnabled"], "0");
    EXPECT_EQ (merged["lastCheckTime"], "1700000000");
    EXPECT_EQ (merged["latestKnown"], "1.0.5");
    EXPECT_EQ (merged["audioSetup"], "<DEVICESETUP deviceType=\"JACK\"/>");
    EXPECT_FALSE (config.oldFile().exists());
}

TEST_F (SettingsMigration, TheOldFolderStaysWhenSomethingElseIsInIt)
{
    write (config.oldFile(), { { "updatesEnabled", "0" } });
    const auto other = config.oldFile().getSiblingFile ("notes.txt");
    ASSERT_TRUE (other.replaceWithText ("mine"));

    settingsFile();

    EXPECT_FALSE (config.oldFile().exists());
    EXPECT_TRUE (other.existsAsFile());
    EXPECT_EQ (read (newFile())["updatesEnabled"], "0");
}

TEST_F (SettingsMigration, AnUnreadableOldFileIsLeftAlone)
{
    ASSERT_TRUE (config.oldFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (config.oldFile().replaceWithText ("<PROPERTIES><VALUE name="));
    write (newFile(), { { "windowX", "120" } });

    settingsFile();

    EXPECT_TRUE (config.oldFile().existsAsFile());
    const auto current = read (newFile());
    EXPECT_EQ (current.size(), 1);
    EXPECT_EQ (current["windowX"], "120");
}

TEST_F (SettingsMigration, NoFileAnywhereCreatesNone)
{
    EXPECT_EQ (settingsFile(), newFile());
    EXPECT_FALSE (newFile().exists());
    EXPECT_FALSE (config.oldFile().exists());
}
} // namespace
} // namespace vellanor

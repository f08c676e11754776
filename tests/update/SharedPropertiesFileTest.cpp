/*
 * Checks that SharedPropertiesFile saves merge with the file on disk rather than overwrite it. The
 * fixture first writes the standalone program's keys with a plain juce::PropertiesFile. Each test
 * then opens independent SharedPropertiesFile instances on the same scratch file and interleaves
 * their setValue, removeValue and saveIfNeeded calls. Results are judged only through a fresh
 * reader of the file. The last test starts the test executable itself as several writer processes.
 */
#include "SettingsWriterProcess.h"
#include "TestSupport.h"

#include "editor/SharedPropertiesFile.h"
#include "editor/UpdateChecker.h"

#include <gtest/gtest.h>

namespace vellanor
{
namespace
{
// What the standalone program keeps in the same file.
const std::pair<const char*, const char*> wrapperKeys[] = {
    { "audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\"/>" },
    { "shouldMuteInput", "1" },
    { "filterState", "VC2!AAAA" },
    { "lastStateFile", "/home/user/state.vellanor" },
    { "windowX", "120" },
    { "windowY", "80" },
};

class SharedSettings : public ::testing::Test
{
protected:
    // Runs before each test body, so every SharedPropertiesFile opened later finds the six keys
    // above on disk; a failed save stops the test here.
    void SetUp() override
    {
        // The standalone program wrote its keys first, as JUCE's wrapper does.
        juce::PropertiesFile wrapper (scratch.file(), updateSettingsOptions());

        for (const auto& [key, value] : wrapperKeys)
            wrapper.setValue (key, value);

        ASSERT_TRUE (wrapper.save());
    }

    // Each call builds a separate instance that loads the file when constructed; the default
    // options are the shared ones, and the timer test passes a 20 ms save delay.
    std::unique_ptr<SharedPropertiesFile> open (juce::PropertiesFile::Options options = updateSettingsOptions())
    {
        return std::make_unique<SharedPropertiesFile> (scratch.file(), options);
    }

    // Reads the file anew on every call, so it shows what was saved, not what any open instance
    // holds in memory.
    juce::StringPairArray onDisk() const
    {
        juce::PropertiesFile reader (scratch.file(), updateSettingsOptions());
        return reader.getAllProperties();
    }

    void expectWrapperKeysKept() const
    {
        const auto disk = onDisk();

        for (const auto& [key, value] : wrapperKeys)
            EXPECT_EQ (disk[key], juce::String (value)) << key;
    }

    testing::ScratchDirectory scratch;
};

TEST_F (SharedSettings, TwoWritersKeepEachOthersKeysAndTheWrappersKeys)
{
    auto first = open();
    // Both copies are loaded before any save, so second's memory lacks lastCheckTime and
    // latestKnown; its save must merge them in, not write its own view over them.
    auto second = open(); // read before the first one saves

    first->setValue ("lastCheckTime", 1700000000.0);
    first->setValue ("latestKnown", "1.0.4");
    ASSERT_TRUE (first->saveIfNeeded());

    second->setValue ("updatesEnabled", false);
    ASSERT_TRUE (second->saveIfNeeded());

    const auto disk = onDisk();
    EXPECT_EQ (disk["lastCheckTime"].getDoubleValue(), 1700000000.0);
    EXPECT_EQ (disk["latestKnown"], "1.0.4");
    EXPECT_EQ (disk["updatesEnabled"], "0");
    expectWrapperKeysKept();

    // After its save, the second writer also sees what the first one stored.
    EXPECT_EQ (second->getValue ("latestKnown"), "1.0.4");
}

TEST_F (SharedSettings, AStaleCopyOfAKeyAnotherWriterChangedIsNotWrittenBack)
{
    auto stale = open();
    // The key is absent, so the default true is returned; this read must not count as a change
    // that stale later writes back.
    EXPECT_TRUE (stale->getBoolValue ("updatesEnabled", true));

    {
        auto other = open();
        other->setValue ("updatesEnabled", false);
        other->setValue ("latestKnown", "1.0.5");
        ASSERT_TRUE (other->saveIfNeeded());
    }

    stale->setValue ("lastCheckTime", 1700000000.0);
    // stale changed only lastCheckTime, so the values other saved in between, updatesEnabled 0 and
    // the newer latestKnown, must survive this save.
    ASSERT_TRUE (stale->saveIfNeeded());

    const auto disk = onDisk();
    EXPECT_EQ (disk["updatesEnabled"], "0");
    EXPECT_EQ (disk["latestKnown"], "1.0.5");
    EXPECT_EQ (disk["lastCheckTime"].getDoubleValue(), 1700000000.0);
}

TEST_F (SharedSettings, KeysTheWrapperStoresLaterSurviveAnUpdateSave)
{
    // Loaded while windowX is still 120; the wrapper's later save changes it to 640, and this
    // instance's save must not restore 120.
    auto checkerFile = open();

    {
        juce::PropertiesFile wrapper (scratch.file(), updateSettingsOptions());
        wrapper.setValue ("windowX", "640");
        wrapper.setValue ("lastStateFile", "/elsewhere.vellanor");
        ASSERT_TRUE (wrapper.save());
    }

    checkerFile->setValue ("latestUrl", "https://example.invalid/");
    ASSERT_TRUE (checkerFile->saveIfNeeded());

    const auto disk = onDisk();
    EXPECT_EQ (disk["windowX"], "640");
    EXPECT_EQ (disk["lastStateFile"], "/elsewhere.vellanor");
    EXPECT_EQ (disk["audioSetup"], juce::String (wrapperKeys[0].second));
    EXPECT_EQ (disk["latestUrl"], "https://example.invalid/");
}

TEST_F (SharedSettings, ARemovedKeyIsRemovedAndNothingElse)
{
    {
        auto writer = open();
        writer->setValue ("latestKnown", "1.0.4");
        ASSERT_TRUE (writer->saveIfNeeded());
    }

    auto writer = open();
    auto other = open();
    other->setValue ("latestUrl", "https://example.invalid/");
    ASSERT_TRUE (other->saveIfNeeded());

    // writer loaded before other added latestUrl; its removal must delete only latestKnown and
    // must not treat latestUrl as removed.
    writer->removeValue ("latestKnown");
    ASSERT_TRUE (writer->saveIfNeeded());

    const auto disk = onDisk();
    EXPECT_FALSE (disk.containsKey ("latestKnown"));
    EXPECT_EQ (disk["latestUrl"], "https://example.invalid/");
    expectWrapperKeysKept();
}

TEST_F (SharedSettings, UnsavedChangesAreMergedWhenTheWriterIsDestroyedAndByTheSaveTimer)
{
    auto other = open();
    auto destroyed = open();
    // Never saved explicitly; destroying it at the reset below is what must merge this value into
    // the file.
    destroyed->setValue ("latestKnown", "1.0.4");

    auto options = updateSettingsOptions();
    // The 20 ms timer fires only while the message loop is pumped, which pumpUntil does;
    // needsToBeSaved turning false shows the timed save ran.
    options.millisecondsBeforeSaving = 20;
    auto timed = open (options);
    timed->setValue ("latestUrl", "https://example.invalid/");

    other->setValue ("updatesEnabled", false);
    ASSERT_TRUE (other->saveIfNeeded());

    destroyed.reset();
    ASSERT_TRUE (testing::pumpUntil ([&] { return ! timed->needsToBeSaved(); }, 5000));

    const auto disk = onDisk();
    EXPECT_EQ (disk["latestKnown"], "1.0.4");
    EXPECT_EQ (disk["latestUrl"], "https://example.invalid/");
    EXPECT_EQ (disk["updatesEnabled"], "0");
    expectWrapperKeysKept();
}

TEST_F (SharedSettings, TheCheckersStoredResultKeepsTheWrappersKeys)
{
    // No check is started; only the checker's settings member is used, and destroying the checker
    // after the save must still leave the wrapper's keys on disk.
    auto checker = std::make_unique<UpdateChecker> ("http://127.0.0.1:1/version.json", scratch.file());
    checker->settings->setValue ("updatesEnabled", false);
    ASSERT_TRUE (checker->settings->saveIfNeeded());
    checker.reset();

    const auto disk = onDisk();
    EXPECT_EQ (disk["updatesEnabled"], "0");
    expectWrapperKeysKept();
}
} // namespace
} // namespace vellanor

namespace vellanor
{
namespace
{
// Four child processes each store 25 keys with a save per key, so 100 saves race on one file;
// every key, such as writer2_17, must be present at the end.
TEST (SharedSettingsAcrossProcesses, ConcurrentWritersLoseNoKeys)
{
    testing::ScratchDirectory scratch;
    constexpr int writers = 4, keysEach = 25;
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    std::vector<std::unique_ptr<juce::ChildProcess>> processes;

    for (int w = 0; w < writers; ++w)
    {
        auto process = std::make_unique<juce::ChildProcess>();
        juce::StringArray arguments;
        arguments.addArray ({ exe, testing::settingsWriterFlag, scratch.file().getFullPathName(),
                              "writer" + juce::String (w) + "_", juce::String (keysEach) });
        // Stream flags 0: the child's output is not read.
        ASSERT_TRUE (process->start (arguments, 0));
        processes.push_back (std::move (process));
    }

    for (auto& process : processes)
    {
        ASSERT_TRUE (process->waitForProcessToFinish (30000));
        // A nonzero code is 1 for a failed save or 2 for bad arguments.
        EXPECT_EQ (process->getExitCode(), 0u);
    }

    // Opened only after every child has exited, so it sees the final file.
    juce::PropertiesFile reader (scratch.file(), updateSettingsOptions());

    for (int w = 0; w < writers; ++w)
        for (int i = 0; i < keysEach; ++i)
            EXPECT_TRUE (reader.containsKey ("writer" + juce::String (w) + "_" + juce::String (i))) << w << " " << i;
}
} // namespace
} // namespace vellanor

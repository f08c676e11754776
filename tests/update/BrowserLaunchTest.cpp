#include "ManifestText.h"
#include "TestSupport.h"

#include "editor/UpdateMenu.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
 #include <cstdlib>
 #include <fstream>
 #include <unistd.h>

namespace vellanor
{
namespace
{
// This process's children, running or ended and not yet collected.
int childProcesses()
{
    const auto self = juce::String ((int) getpid());
    int count = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // pid (name) state ppid ...: the name may hold spaces, so read after its ')'.
        // Files under /proc report a size of 0, which JUCE's readers take as empty.
        std::ifstream in (entry.getFile().getChildFile ("stat").getFullPathName().toStdString());
        std::string line;
        std::getline (in, line);
        const auto stat = juce::String (line);
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

        if (fields.size() > 2 && fields[1] == self)
            ++count;
    }

    return count;
}

// Puts a stand-in for the desktop's opener first on PATH; it writes its
// arguments, one per line, to a file beside it and exits.
struct FakeOpener
{
    FakeOpener()
        : oldPath (std::getenv ("PATH"))
    {
        const auto script = scratch.file ("xdg-open");
        EXPECT_TRUE (script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record().getFullPathName() + ".part\"\n"
                                             "mv \"" + record().getFullPathName() + ".part\" \"" + record().getFullPathName() + "\"\n",
                                             false, false, "\n"));
        EXPECT_TRUE (script.setExecutePermission (true));
        setenv ("PATH", (scratch.dir.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~FakeOpener() { setenv ("PATH", oldPath.toRawUTF8(), 1); }

    juce::File record() const { return scratch.file ("arguments"); }

    testing::ScratchDirectory scratch;
    juce::String oldPath;
};

struct AddressCase
{
    const char* name;
    std::string path; // after the host; {marker} is a file the shell would create
};

class DownloadUpdate : public ::testing::TestWithParam<AddressCase> {};

TEST_P (DownloadUpdate, OpensTheAddressAsOneArgumentAndCollectsTheOpener)
{
    FakeOpener opener;
    const auto marker = opener.scratch.file ("marker");
    auto path = juce::String (GetParam().path).replace ("{marker}", marker.getFullPathName());
    const auto url = juce::String (testing::withSiteHosts ("https://{web}")) + path;

    testing::ScratchDirectory settings;
    UpdateChecker checker ("http://127.0.0.1:1/version.json", settings.file());
    ASSERT_EQ (childProcesses(), 0);

    handleUpdateMenuResult (downloadUpdateItem, checker, url);

    ASSERT_TRUE (testing::pumpUntil ([&] { return opener.record().existsAsFile(); }, 5000));
    EXPECT_EQ (opener.record().loadFileAsString(), url + "\n");
    // The opener has ended by now or soon will; once ended it must be collected.
    EXPECT_TRUE (testing::pumpUntil ([] { return childProcesses() == 0; }, 5000)) << childProcesses() << " left";
    EXPECT_FALSE (marker.exists());
}

INSTANTIATE_TEST_SUITE_P (Addresses, DownloadUpdate,
                          ::testing::Values (AddressCase { "plain", "/dl/1.0.4" },
                                             AddressCase { "shellSyntax", "/dl/$(id>{marker})`id>{marker}`\"'x" }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace vellanor
#endif

/*
 * Checks for exactly one folder argument and starts JUCE's GUI support without a window. It then
 * creates the folder relative to the working directory and runs each render group. It exits with 0
 * on full success, 1 on a folder or write failure, and 2 on bad usage.
 */
#include "Shots.h"

#include <iostream>

// vellanor_snapshot <folder>: renders PNG pictures of the editor's pieces
// into folder (created if missing). No window is opened.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vellanor_snapshot <output-folder>\n";
        return 2;
    }

    // The render code creates components and images, which need JUCE's GUI support initialised for
    // the whole run.
    juce::ScopedJuceInitialiser_GUI juce;

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    bool ok = true;
    // Every group runs, even after an earlier one has failed.
    ok = vellanor::snapshot::renderLookShots (folder) && ok;
    ok = vellanor::snapshot::renderPianoViewShots (folder) && ok;
    ok = vellanor::snapshot::renderEditorShots (folder) && ok;

    if (! ok)
    {
        std::cerr << "some pictures could not be written to " << folder.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "pictures written to " << folder.getFullPathName() << "\n";
    return 0;
}

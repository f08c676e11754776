#include "tests/support/PrivateHome.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        // Every editor the tests open starts an update check.
        const vellanor::testing::PrivateHome home ("vellanor-editor-tests");
        testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}

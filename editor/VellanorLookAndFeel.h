#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellanor
{
// The editor's look: gold knobs, recessed value boxes, dark choice boxes,
// switches, tooltips and the wood call-out box. Stateless: every drawing
// follows from the arguments of the call.
class VellanorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VellanorLookAndFeel();

    // juce::Button::LookAndFeelMethods
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // juce::ComboBox::LookAndFeelMethods
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // juce::Label::LookAndFeelMethods
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    // juce::PopupMenu::LookAndFeelMethods
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

    // juce::Slider::LookAndFeelMethods
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // juce::TooltipWindow::LookAndFeelMethods
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // juce::CallOutBox::LookAndFeelMethods
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
};
} // namespace vellanor

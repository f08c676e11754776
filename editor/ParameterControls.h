#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vellanor
{
// One rotary knob with its caption. The attachment is declared last so it is
// destroyed first and never outlives the widgets it is bound to.
struct KnobControl
{
    juce::Slider slider;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

// One choice box with its caption.
struct ChoiceControl
{
    juce::ComboBox box;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
};

// One switch; the button draws its own text, so it has no caption label.
struct ToggleControl
{
    juce::ToggleButton button;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};
} // namespace vellanor

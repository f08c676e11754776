#pragma once

#include "editor/PianoView.h"
#include "processor/VellanorProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vellanor::testing
{
inline void setParameter (VellanorProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), position, {},
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, juce::Time(), position,
             juce::Time(), 1, false };
}

// The point on a course's centre line at height y, rounded to whole units.
inline juce::Point<int> pointOnCourse (const PianoView& view, int key, float y)
{
    const auto& c = view.getCourse (key);
    const auto t = (y - c.y0) / (c.y1 - c.y0);
    return { juce::roundToInt (c.x0 + (c.x1 - c.x0) * t), juce::roundToInt (y) };
}

// Moves the mouse onto a course, at height 150.
inline void hoverCourse (PianoView& view, int key)
{
    view.mouseMove (mouseEventOn (view, pointOnCourse (view, key, 150.0f).toFloat()));
}

// Paints the view into a new image of its size times scale.
inline juce::Image renderView (PianoView& view, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, (int) ((float) view.getWidth() * scale),
                       (int) ((float) view.getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    view.paint (g);
    return image;
}

// A real processor and a view of the editor's size; the timer never fires on
// its own here (no message loop), so tests tick it by hand.
class PianoViewFixture : public ::testing::Test
{
protected:
    static constexpr int width = 940;
    static constexpr int height = 330;

    PianoViewFixture() { view.setSize (width, height); }

    void setParameter (const char* id, float plainValue) { testing::setParameter (processor, id, plainValue); }

    void setLevel (int key, float level) { processor.keyLevels[(size_t) key].store (level); }
    void setDamperOpen (int key, float open) { processor.keyDamperOpen[(size_t) key].store (open); }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            view.timerCallback();
    }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        view.paint (g);
        return image;
    }

    void moveMouseTo (int x, int y) { view.mouseMove (mouseEventAt ({ (float) x, (float) y })); }
    void exitMouse() { view.mouseExit (mouseEventAt ({ -5.0f, -5.0f })); }

    juce::MouseEvent mouseEventAt (juce::Point<float> position) { return mouseEventOn (view, position); }
    juce::Point<int> pointOnCourse (int key, float y) const { return testing::pointOnCourse (view, key, y); }

    VellanorProcessor processor;
    PianoView view { processor };
};

inline bool samePixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;
    return true;
}

inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    return a.getBounds() == b.getBounds() && samePixels (a, b, a.getBounds());
}

// The same as samePixels for two images of one format, compared a row at a time: for large pictures.
inline bool sameBits (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;

    return true;
}
} // namespace vellanor::testing

/*
 * Writes PNGs and draws images at shotScale over the shared background colour, for every render
 * function.
 */
#include "Shots.h"

namespace vellanor::snapshot
{
bool writePng (const juce::Image& image, const juce::File& folder, const juce::String& name)
{
    const auto file = folder.getChildFile (name + ".png");
    // Deletes any old file first, because FileOutputStream appends to an existing file.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

juce::Image drawShot (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * shotScale),
                       juce::roundToInt ((float) height * shotScale), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (backgroundArgb));
    // The image is sized in real pixels while draw works in logical ones; for example, 120 x 22
    // becomes 240 x 44.
    g.addTransform (juce::AffineTransform::scale (shotScale));
    draw (g);
    return image;
}

juce::Image componentShot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, shotScale);
}
} // namespace vellanor::snapshot

#pragma once

#include "editor/PicturePlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vellanor
{
// Paints one opaque picture in horizontal bands at the same time: each band on its own thread onto
// the picture's pixels, at the picture's own coordinates (the same transform) and clipped to the
// band's rows. JUCE's software renderer rasterises every row from the shape alone (the clip only
// decides which rows are kept), and fills are per pixel, so the bands put together are the picture
// painted in one piece. A band painted at its own origin instead would not be: the shifted points round
// differently.
//
// The calling thread paints bands too; the workers only run inside render. Each
// frame moves the band edges towards equal painting times, since the picture's detail is rarely
// spread evenly over its rows. Images are kept between frames, so a frame of the same size
// allocates little.
class BandedRenderer
{
public:
    using BandPainter = std::function<void (juce::Graphics&)>;
    using Task = std::function<void (int part)>;

    // The number of bands for this machine: one per processor, at most four.
    static int defaultNumBands();

    // The number of bands for a picture of this many rows: as by default up to the editor's own
    // 330, and one more for every further 83 rows, up to one per processor and at most eight, so
    // that a larger picture takes about as long on a machine with processors to spare.
    static int defaultNumBands (int pictureRows);

    explicit BandedRenderer (int numBands = defaultNumBands());
    ~BandedRenderer();

    // Stops the workers and starts the new number of them; 1 paints on the caller alone.
    void setNumBands (int numBands);
    int getNumBands() const noexcept { return (int) bands.size(); }

    // Paints a width x height picture. First prepare runs once for every part from 0 to
    // getNumBands() - 1, concurrently, on whichever threads are free, for work that all bands share
    // (each part writing only its own share); once all are done, paint runs once for every band,
    // concurrently, each with a Graphics clipped to its band. paint must only read what nobody
    // changes until render returns, and must not draw text (JUCE's glyph cache is not made for
    // several threads). What it draws first must cover its whole band opaquely, since the kept
    // picture is not cleared between frames. With a destination, each band is also put there as soon as it
    // is painted, on the thread that painted it, as drawTo would put it. A picture that need not be
    // kept (one that will not be shown again) goes straight onto the destination's pixels where it
    // can, each band painted there at the picture's own coordinates, and no picture is held after.
    void render (int width, int height, const Task& prepare, const BandPainter& paint,
                 const PixelDestination* destination = nullptr, bool keepPicture = true);

    // Paints into target itself, in even bands of its rows at the same time, each with a Graphics
    // clipped to its band; paint must keep to what render asks of it.
    void paintInto (juce::Image& target, const BandPainter& paint);

    // Whether the last render painted a picture of this size, which drawTo can still put on a target.
    bool holdsPicture (int width, int height) const noexcept
    {
        return pictureKept && width > 0 && height > 0 && width == pictureWidth && height == pictureHeight;
    }

    // Puts the picture of the last render on g where the placement says, pixel for pixel.
    void drawTo (juce::Graphics& g, const PicturePlacement& placement) const;

    // The rows each band painted in the last render.
    juce::Rectangle<int> getBandArea (int band) const { return bands[(size_t) band].area; }

private:
    class Worker;

    struct Band
    {
        juce::Rectangle<int> area;
        double seconds = 0.0; // the last paint's
    };

    void layOutBands (int width, int height);
    void paintBand (int band, const BandPainter& paint, const PixelDestination* destination, juce::Image& onto,
                    bool ontoDestination);
    void runOnAllThreads (const Task& task);

    std::vector<Band> bands;
    juce::Image picture; // the last render's, where it was kept
    std::vector<std::unique_ptr<Worker>> workers; // worker i runs part i + 1
    const Task* currentTask = nullptr;
    std::atomic<int> taskNumber { 0 }, workersBusy { 0 };
    int pictureWidth = 0, pictureHeight = 0;
    bool pictureKept = false;

    JUCE_DECLARE_NON_COPYABLE (BandedRenderer)
};
} // namespace vellanor

#include "editor/BandedRendering.h"

#include "editor/BandBalance.h"

#include <cstring>
#include <optional>

namespace vellanor
{
namespace
{
// Fewer rows than this cost more in per-band overhead than they save.
constexpr int minBandRows = 8;

// Another image's pixels, painted through without that image's own bookkeeping: JUCE tells an
// image's listeners of every write, through a list that is not made for several threads, so each
// thread paints its rows of one picture through one of these.
class SharedPixels : public juce::ImagePixelData
{
public:
    explicit SharedPixels (const juce::Image::BitmapData& pixelsToShare)
        : ImagePixelData (pixelsToShare.pixelFormat, pixelsToShare.width, pixelsToShare.height), pixels (pixelsToShare)
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    Ptr clone() override
    {
        juce::Image copy (pixelFormat, width, height, false, juce::SoftwareImageType());
        const juce::Image::BitmapData to (copy, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            std::memcpy (to.getLinePointer (y), pixels.getLinePointer (y), (size_t) (width * pixels.pixelStride));

        return copy.getPixelData();
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode) override
    {
        const auto offset = (size_t) x * (size_t) pixels.pixelStride + (size_t) y * (size_t) pixels.lineStride;
        bitmap.data = pixels.data + offset;
        bitmap.size = pixels.size - offset;
        bitmap.pixelFormat = pixels.pixelFormat;
        bitmap.lineStride = pixels.lineStride;
        bitmap.pixelStride = pixels.pixelStride;
    }

private:
    const juce::Image::BitmapData& pixels;
};
} // namespace

// Blocks between frames; within a frame every wait spins, since waking a sleeping thread can
// take a good part of the frame's budget.
class BandedRenderer::Worker : public juce::Thread
{
public:
    Worker (BandedRenderer& ownerToServe, int partToRun)
        : juce::Thread ("VellanorPianoBand"), owner (ownerToServe), part (partToRun),
          tasksRun (owner.taskNumber.load (std::memory_order_relaxed))
    {
    }

    ~Worker() override
    {
        signalThreadShouldExit();
        wake.signal();
        stopThread (4000);
    }

    void begin() { wake.signal(); }

    void run() override
    {
        for (;;)
        {
            while (owner.taskNumber.load (std::memory_order_acquire) == tasksRun)
            {
                if (threadShouldExit())
                    return;

                wake.wait (-1);
            }

            if (threadShouldExit())
                return;

            ++tasksRun;
            (*owner.currentTask) (part);
            owner.workersBusy.fetch_sub (1, std::memory_order_acq_rel);
        }
    }

private:
    BandedRenderer& owner;
    const int part;
    int tasksRun; // counted from the owner's number when this worker was made, not when its thread started
    juce::WaitableEvent wake;
};

int BandedRenderer::defaultNumBands()
{
    return juce::jlimit (1, 4, juce::SystemStats::getNumCpus());
}

int BandedRenderer::defaultNumBands (int pictureRows)
{
    const auto forRows = (4 * pictureRows + 329) / 330;
    return juce::jlimit (1, juce::jmin (8, juce::SystemStats::getNumCpus()), juce::jmax (4, forRows));
}

BandedRenderer::BandedRenderer (int numBands)
{
    setNumBands (numBands);
}

BandedRenderer::~BandedRenderer() = default;

void BandedRenderer::setNumBands (int numBands)
{
    workers.clear();
    bands.assign ((size_t) juce::jmax (1, numBands), {});
    pictureWidth = pictureHeight = 0;

    for (int i = 1; i < getNumBands(); ++i)
    {
        auto worker = std::make_unique<Worker> (*this, i);

        // Without its thread a band would never be painted: paint fewer bands.
        if (! worker->startThread())
        {
            bands.resize ((size_t) i);
            break;
        }

        workers.push_back (std::move (worker));
    }
}

void BandedRenderer::layOutBands (int width, int height)
{
    const auto n = getNumBands();
    std::vector<int> edges ((size_t) n + 1);

    if (width == pictureWidth && height == pictureHeight)
    {
        std::vector<double> seconds;

        for (int i = 0; i < n; ++i)
        {
            edges[(size_t) i] = bands[(size_t) i].area.getY();
            seconds.push_back (bands[(size_t) i].seconds);
        }

        edges.back() = height;
        edges = rebalanceBandEdges (edges, seconds, minBandRows);
    }
    else
    {
        for (int i = 0; i <= n; ++i)
            edges[(size_t) i] = height * i / n;
    }

    pictureWidth = width;
    pictureHeight = height;

    for (int i = 0; i < n; ++i)
        bands[(size_t) i].area = { 0, edges[(size_t) i], width, edges[(size_t) i + 1] - edges[(size_t) i] };
}

void BandedRenderer::paintBand (int band, const BandPainter& paint, const PixelDestination* destination, juce::Image& onto,
                                bool ontoDestination)
{
    auto& b = bands[(size_t) band];
    const auto started = juce::Time::getHighResolutionTicks();
    const auto rows = ontoDestination ? b.area.getIntersection (destination->shownPart()) : b.area;

    if (! rows.isEmpty())
    {
        {
            juce::Graphics g (onto);
            g.reduceClipRegion (rows);
            paint (g);
        }

        if (destination != nullptr && ! ontoDestination)
            destination->copy (picture, rows);
    }

    b.seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - started);
}

void BandedRenderer::render (int width, int height, const Task& prepare, const BandPainter& paint,
                             const PixelDestination* destination, bool keepPicture)
{
    layOutBands (width, height);
    const auto numParts = getNumBands();
    std::atomic<int> nextPart { 0 }, nextBand { 0 }, partsPrepared { 0 };

    // Every band paints at the picture's own coordinates, with no translation that could round a
    // shape's points differently, onto the pixels of one picture: the destination's or the kept
    // one's. Each band gets an image of its own on them, as each thread needs its own.
    const auto* onTarget = destination != nullptr && ! keepPicture ? destination->pixelsOfPicture() : nullptr;
    std::optional<juce::Image::BitmapData> keptPixels;

    if (onTarget == nullptr)
    {
        if (picture.getWidth() != width || picture.getHeight() != height)
            picture = juce::Image (juce::Image::RGB, juce::jmax (1, width), juce::jmax (1, height), false,
                                   juce::SoftwareImageType());

        keptPixels.emplace (picture, juce::Image::BitmapData::readWrite);
    }

    std::vector<juce::Image> targets;

    for (int band = 0; band < numParts; ++band)
        targets.emplace_back (*new SharedPixels (onTarget != nullptr ? *onTarget : *keptPixels));

    pictureKept = onTarget == nullptr;

    // Parts and bands go to whichever thread is free first: a worker that wakes late or loses its
    // processor for a while holds nobody up but itself.
    runOnAllThreads ([&] (int)
    {
        for (int part; (part = nextPart.fetch_add (1, std::memory_order_relaxed)) < numParts;)
        {
            prepare (part);
            partsPrepared.fetch_add (1, std::memory_order_acq_rel);
        }

        while (partsPrepared.load (std::memory_order_acquire) < numParts)
            juce::Thread::yield();

        for (int band; (band = nextBand.fetch_add (1, std::memory_order_relaxed)) < numParts;)
            paintBand (band, paint, destination, targets[(size_t) band], onTarget != nullptr);
    });
}

void BandedRenderer::paintInto (juce::Image& target, const BandPainter& paint)
{
    const auto numParts = getNumBands();
    const auto height = target.getHeight();
    const juce::Image::BitmapData pixels (target, juce::Image::BitmapData::readWrite);
    std::vector<juce::Image> targets;

    for (int part = 0; part < numParts; ++part)
        targets.emplace_back (*new SharedPixels (pixels));

    std::atomic<int> nextBand { 0 };

    runOnAllThreads ([&] (int)
    {
        for (int band; (band = nextBand.fetch_add (1, std::memory_order_relaxed)) < numParts;)
        {
            const auto top = height * band / numParts;
            const auto bottom = height * (band + 1) / numParts;

            if (bottom > top)
            {
                juce::Graphics g (targets[(size_t) band]);
                g.reduceClipRegion (0, top, target.getWidth(), bottom - top);
                paint (g);
            }
        }
    });
}

void BandedRenderer::runOnAllThreads (const Task& task)
{
    currentTask = &task;
    workersBusy.store ((int) workers.size(), std::memory_order_relaxed);
    taskNumber.fetch_add (1, std::memory_order_acq_rel);

    for (auto& worker : workers)
        worker->begin();

    task (0);

    while (workersBusy.load (std::memory_order_acquire) > 0)
        juce::Thread::yield();

    currentTask = nullptr;
}

void BandedRenderer::drawTo (juce::Graphics& g, const PicturePlacement& placement) const
{
    placement.draw (g, picture, { pictureWidth, pictureHeight });
}
} // namespace vellanor

#include "editor/PianoView.h"

#include "editor/DirectFill.h"
#include "editor/Fonts.h"
#include "editor/SoftwareRendererState.h"
#include "processor/VellanorProcessor.h"

#include <cmath>
#include <utility>

namespace vellanor
{
namespace
{
const juce::Colour plainBody (0xff34373b), woundBody (0xff6b3d1c);
const juce::Colour plainHighlight (0xffe4e7e8), woundHighlight (0xffd08a4a);
const juce::Colour freezeTint (0xffbcd9ea);

juce::PathStrokeType stroke (float width)
{
    return { width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

juce::Font textFont()
{
    return makeFont (10.0f).withExtraKerningFactor (0.06f);
}

// Draws text with a pale shadow one unit below it.
void drawEmbossedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                       juce::Colour colour, juce::Justification justification)
{
    g.setColour (juce::Colour (0x40ffffff));
    g.drawText (text, area.translated (0, 1), justification, true);
    g.setColour (colour);
    g.drawText (text, area, justification, true);
}
} // namespace

void drawScrew (juce::Graphics& g, juce::Point<float> c, float r)
{
    const juce::ColourGradient gradient (juce::Colour (0xffd9d9de), c.x - r, c.y - r,
                                         juce::Colour (0xff5c5c63), c.x + r, c.y + r, true);
    g.setColour (juce::Colour (0x66000000));
    g.fillEllipse (c.x - r, c.y - r + 1.0f, 2.0f * r, 2.0f * r);
    g.setGradientFill (gradient);
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    g.setColour (juce::Colour (0x8c000000));
    g.drawLine (c.x - 0.6f * r, c.y, c.x + 0.6f * r, c.y, 0.9f);
}

juce::String PianoView::statusText() const
{
    juce::String text;

    if (processor.midiDampersActive.load (std::memory_order_relaxed) != 0)
        text = "MIDI DAMPERS ACTIVE - PEDAL "
             + juce::String ((int) (processor.pedalDisplay.load (std::memory_order_relaxed) * 100.0f)) + "%";
    else
        text = "PEDAL DOWN - ALL STRINGS OPEN";

    if (freezeAmount > 0.5f)
        text = "FROZEN - " + text;

    return text;
}

juce::String PianoView::hoverText() const
{
    if (hoveredKey < 0)
        return {};

    // Always equal temperament at 440 Hz: the label names the key, not the tuning.
    const auto frequency = 440.0 * std::pow (2.0, (hoveredKey - 48) / 12.0);
    return noteName (hoveredKey) + "  -  " + juce::String (frequency, 1) + " HZ";
}

void PianoView::paint (juce::Graphics& g)
{
    if (background.isNull())
        renderBackground();

    // Plain strings first, so the wound bass lies over them.
    std::array<int, numKeys> drawOrder {};
    auto next = drawOrder.begin();

    for (const auto woundPass : { false, true })
        for (int k = 0; k < numKeys; ++k)
            if (courses[(size_t) k].wound == woundPass)
                *next++ = k;

    const auto bounds = getLocalBounds();
    // Read once: the frame kept in the bands is known by what it was painted from.
    auto state = shownState();
    const auto pickupPosition = state.pickupPosition;
    const auto lastDamped = state.lastDamped;

    // Where the target's pixels can be matched, the kept pictures are made at their resolution and
    // the frame is painted in bands at that resolution; elsewhere it is painted on g itself.
    const auto placement = usesKeptPictures ? PicturePlacement::find (g, bounds) : std::nullopt;
    if (placement && ! bandsChosen && BandedRenderer::defaultNumBands (placement->height) != bandedRenderer.getNumBands())
        bandedRenderer.setNumBands (BandedRenderer::defaultNumBands (placement->height));

    const auto firstLive = placement ? updateStillLayer (*placement, drawOrder) : 0;

    // Every band fills the same outlines, so they are made once, shared out over the threads.
    const auto extraAccuracy = g.getInternalContext().getPhysicalPixelScaleFactor();

    // At the editor's own size the strings and the dampers' felt keep the renderer's exact pixels;
    // at every other size they are painted by rows, which looks the same and costs far less. The
    // bands paint at the picture's transform.
    awayFromOwnSize = extraAccuracy != 1.0f && (placement || SteepStroke::canPaintOn (g));

    if (awayFromOwnSize)
        stringsToPixels = placement ? placement->toPicture : softwareRendererState (g)->transform.getTransform();

    const auto parts = placement ? bandedRenderer.getNumBands() : 1;
    const BandedRenderer::Task outlineLiveCourses = [&] (int part)
    {
        for (auto i = (size_t) (firstLive + part); i < drawOrder.size(); i += (size_t) parts)
            if (meter[(size_t) drawOrder[i]] >= 0.25f)
                outlineVibratingCourse (drawOrder[i], extraAccuracy);
    };

    // Away from the editor's own size, what lies over the strings comes from the kept layers.
    const auto overKeptLayers = placement && awayFromOwnSize;
    const BandedRenderer::Task prepareFrame = [&] (int part)
    {
        outlineLiveCourses (part);

        if (overKeptLayers)
            updateKeptLayers (*placement, part, parts, lastDamped, pickupPosition);
    };

    // Reads only state that stays as it is until the picture is done, so the bands can share it.
    const auto paintLiveParts = [&] (juce::Graphics& target, const juce::Image* ground)
    {
        paintLiveCourses (target, drawOrder, firstLive, ground);

        if (overKeptLayers)
        {
            blendKeptLayers (target, lastDamped, pickupPosition);
            return;
        }

        paintDampers (target, lastDamped);
        paintPickupLine (target, pickupPosition);
        paintStrut (target);
    };

    if (placement)
    {
        if (! (state.sameFrame (frameState) && *placement == framePlacement && stillLayerVersion == frameStillLayerVersion
               && bandedRenderer.holdsPicture (placement->width, placement->height)))
        {
            // Where it can, each band goes onto the target from its own thread as soon as it is done:
            // at a large size one thread copying the whole picture takes a good part of the frame.
            // A moving frame is never shown again, so it is painted straight onto the target.
            const auto destination = PixelDestination::find (g, *placement);

            bandedRenderer.render (placement->width, placement->height, prepareFrame, [&] (juce::Graphics& band)
            {
                // Strings painted by rows lay the still picture down a strip of rows at a time, just
                // before they cross it, while it is in the cache.
                const auto groundByRows = firstLive < numKeys && courseByRows (drawOrder[(size_t) firstLive]);

                if (! groundByRows)
                    band.drawImageAt (stillLayer, 0, 0);

                band.addTransform (placement->toPicture);
                paintLiveParts (band, groundByRows ? &stillLayer : nullptr);
            }, destination.get(), ! state.anyVibrating);

            frameState = std::move (state);
            framePlacement = *placement;
            frameStillLayerVersion = stillLayerVersion;

            if (destination == nullptr)
                bandedRenderer.drawTo (g, *placement);
        }
        else
        {
            bandedRenderer.drawTo (g, *placement);
        }
    }
    else
    {
        outlineLiveCourses (0);
        g.drawImage (background, bounds.toFloat());
        paintLiveParts (g, nullptr);
    }

    paintTexts (g);

    if (freezeAmount > 0.01f)
    {
        g.setColour (freezeTint.withAlpha (0.1f * freezeAmount));
        g.fillRect (getLocalBounds().toFloat());
    }
}

PianoView::CourseColours PianoView::courseColours (int k) const
{
    const auto& course = courses[(size_t) k];
    const auto lift = damperLift[(size_t) k];
    const auto m = meter[(size_t) k];
    const auto freezeBody = freezeTint.darker (0.4f);

    CourseColours colours;
    colours.body = (course.wound ? woundBody : plainBody).interpolatedWith (freezeBody, 0.5f * freezeAmount);
    colours.highlight = (course.wound ? woundHighlight : plainHighlight).interpolatedWith (freezeTint, 0.7f * freezeAmount);
    colours.bodyAlpha = 0.18f * lift + (course.wound ? 0.55f : 0.42f);
    colours.highlightAlpha = 0.2f * lift + 0.25f * hash01 (k, 41) + 0.18f + juce::jmin (0.25f * m, 0.45f);

    if (k == hoveredKey)
    {
        colours.stillBody = colours.body.withAlpha (colours.bodyAlpha + 0.25f);
        colours.stillHighlight = colours.highlight.withAlpha (colours.highlightAlpha + 0.3f);
    }
    else
    {
        colours.stillBody = colours.body.withAlpha (colours.bodyAlpha);
        colours.stillHighlight = colours.highlight.withAlpha (colours.highlightAlpha);
    }

    colours.glint = colours.highlight.withAlpha (0.55f);
    colours.vibratingBody = colours.body.withAlpha (0.8f * colours.bodyAlpha);
    colours.vibratingHighlight = colours.highlight.withAlpha (juce::jmin (colours.highlightAlpha + 0.25f, 0.85f));
    return colours;
}

bool PianoView::updateShownBackground (const PicturePlacement& placement)
{
    if (shownBackground.isValid() && shownBackgroundPlacement == placement)
        return false;

    shownBackground = juce::Image (juce::Image::RGB, placement.width, placement.height, false,
                                   juce::SoftwareImageType());
    juce::Graphics g (shownBackground);

    // Where the view covers a pixel only in part, that pixel shows the view's surround in full: the
    // kept pictures stay opaque, so they go onto the screen as a plain copy.
    g.fillAll (background.getPixelAt (0, 0));

    g.addTransform (placement.toPicture);
    g.drawImage (background, getLocalBounds().toFloat());
    shownBackgroundPlacement = placement;
    return true;
}

bool PianoView::ShownState::sameFrame (const ShownState& other) const noexcept
{
    return ! anyVibrating && ! other.anyVibrating && upright == other.upright && frozenText == other.frozenText
        && stillColours == other.stillColours && damperLift == other.damperLift && overlay == other.overlay
        && pickupPosition == other.pickupPosition && lastDamped == other.lastDamped
        && pedalPercent == other.pedalPercent && midiDampers == other.midiDampers && hoveredKey == other.hoveredKey;
}

PianoView::ShownState PianoView::shownState() const
{
    ShownState state;
    state.upright = isUpright;
    state.damperLift = damperLift;
    state.hoveredKey = hoveredKey;
    state.frozenText = freezeAmount > 0.5f;
    state.overlay = freezeAmount > 0.01f ? freezeTint.withAlpha (0.1f * freezeAmount).getARGB() : 0u;
    state.pickupPosition = rawParameter ("pickupPos");
    state.lastDamped = (int) rawParameter ("dampersTop") - 1;
    state.midiDampers = processor.midiDampersActive.load (std::memory_order_relaxed);
    state.pedalPercent = (int) (processor.pedalDisplay.load (std::memory_order_relaxed) * 100.0f);

    for (int k = 0; k < numKeys; ++k)
    {
        if (meter[(size_t) k] >= 0.25f)
        {
            state.anyVibrating = true;
            continue;
        }

        const auto c = courseColours (k);
        state.stillColours[(size_t) (3 * k)] = c.stillBody.getARGB();
        state.stillColours[(size_t) (3 * k + 1)] = c.stillHighlight.getARGB();
        state.stillColours[(size_t) (3 * k + 2)] = c.glint.getARGB();
    }

    return state;
}

int PianoView::updateStillLayer (const PicturePlacement& placement, const std::array<int, numKeys>& drawOrder)
{
    // Every still course before the first vibrating one lies directly on the background, so the
    // background with those courses drawn on it can be kept as one picture while their colours stay
    // the same: the same calls on the same pixels. It is kept without alpha (the background is
    // opaque), which makes drawing it a plain copy rather than a blend.
    int stillCount = 0;

    while (stillCount < numKeys && meter[(size_t) drawOrder[(size_t) stillCount]] < 0.25f)
        ++stillCount;

    std::array<juce::uint32, numKeys * 3> colours {};

    for (int i = 0; i < stillCount; ++i)
    {
        const auto c = courseColours (drawOrder[(size_t) i]);
        colours[(size_t) (3 * i)] = c.stillBody.getARGB();
        colours[(size_t) (3 * i + 1)] = c.stillHighlight.getARGB();
        colours[(size_t) (3 * i + 2)] = c.glint.getARGB();
    }

    const auto backgroundRemade = updateShownBackground (placement);

    if (backgroundRemade || stillLayer.isNull() || stillLayerCount != stillCount || stillLayerColours != colours)
    {
        if (stillLayer.getBounds() != shownBackground.getBounds())
            stillLayer = juce::Image (juce::Image::RGB, placement.width, placement.height, false,
                                      juce::SoftwareImageType());

        // In bands, as the frames are: at a large size a hover or a fade would otherwise hold up the
        // message thread for a good part of a frame.
        bandedRenderer.paintInto (stillLayer, [&] (juce::Graphics& layer)
        {
            layer.drawImageAt (shownBackground, 0, 0);
            layer.addTransform (placement.toPicture);

            for (int i = 0; i < stillCount; ++i)
                paintCourse (layer, drawOrder[(size_t) i]);
        });

        stillLayerCount = stillCount;
        stillLayerColours = colours;
        ++stillLayerVersion;
    }

    return stillCount;
}

namespace
{
struct CourseGeometry
{
    juce::Point<float> d, normal;

    explicit CourseGeometry (const StringCourse& course)
        : d (course.x1 - course.x0, course.y1 - course.y0)
    {
        const auto len = juce::jmax (std::hypot (d.x, d.y), 1.0f);
        normal = { -d.y / len, d.x / len };
    }

    static float offset (const StringCourse& course, int j)
    {
        return ((float) j - (float) (course.stringCount - 1) * 0.5f) * 1.35f;
    }

    juce::Point<float> start (const StringCourse& course, int j) const
    {
        return juce::Point<float> (course.x0, course.y0) + normal * offset (course, j);
    }

    juce::Point<float> end (const StringCourse& course, int j) const
    {
        return juce::Point<float> (course.x1, course.y1) + normal * offset (course, j);
    }
};
} // namespace

void PianoView::outlineVibratingCourse (int k, float extraAccuracy)
{
    const auto& course = courses[(size_t) k];
    const auto m = meter[(size_t) k];
    const CourseGeometry geometry (course);
    const auto shadowShift = geometry.normal * (-0.5f * m);
    const auto colours = courseColours (k);

    for (int j = 0; j < course.stringCount; ++j)
    {
        const auto start = geometry.start (course, j);
        const auto phi = phase[(size_t) k] + 1.9f * (float) j;
        std::array<juce::Point<float>, 13> points;

        for (size_t i = 0; i < points.size(); ++i)
        {
            const auto t = (float) i / 12.0f;
            const auto bend = std::sin (2.9f * t + phi) * (0.8f + 0.2f * std::sin (3.14159f * t + 0.13f * phi)) * m;
            points[i] = start + geometry.d * t + geometry.normal * bend;
        }

        auto& outlines = vibratingOutlines[(size_t) (3 * k + j)];
        outlines.byRows = awayFromOwnSize
                       && outlines.bodyStroke.prepare (points.data(), (int) points.size(), course.thickness + 0.5f,
                                                       juce::AffineTransform::translation (shadowShift).followedBy (stringsToPixels))
                       && outlines.highlightStroke.prepare (points.data(), (int) points.size(), 0.6f * course.thickness,
                                                            stringsToPixels);

        if (outlines.byRows)
        {
            outlines.bodyStroke.setColour (colours.vibratingBody);
            outlines.highlightStroke.setColour (colours.vibratingHighlight);
            continue;
        }

        juce::Path path;
        path.startNewSubPath (points[0]);

        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo (points[i]);

        // What Graphics::strokePath would fill, made once for all bands.
        stroke (course.thickness + 0.5f).createStrokedPath (outlines.body, path,
                                                            juce::AffineTransform::translation (shadowShift.x, shadowShift.y),
                                                            extraAccuracy);
        stroke (0.6f * course.thickness).createStrokedPath (outlines.highlight, path, {}, extraAccuracy);
    }
}

bool PianoView::courseByRows (int k) const
{
    auto byRows = meter[(size_t) k] >= 0.25f;

    for (int j = 0; j < courses[(size_t) k].stringCount; ++j)
        byRows = byRows && vibratingOutlines[(size_t) (3 * k + j)].byRows;

    return byRows;
}

void PianoView::paintLiveCourses (juce::Graphics& g, const std::array<int, numKeys>& drawOrder, int firstLive,
                                  const juce::Image* ground) const
{
    // Each run of courses whose strings are all painted by rows goes in one pass over the rows,
    // every string in turn on each row, the order in which they would be painted one by one.
    std::array<const SteepStroke*, numKeys * 6> run {};
    int runLength = 0;

    const auto paintRun = [&]
    {
        if (runLength > 0)
            SteepStroke::paint (g, run.data(), runLength, std::exchange (ground, nullptr));

        runLength = 0;
    };

    for (auto i = (size_t) firstLive; i < drawOrder.size(); ++i)
    {
        const auto k = drawOrder[i];

        if (! courseByRows (k))
        {
            paintRun();
            paintCourse (g, k);
            continue;
        }

        for (int j = 0; j < courses[(size_t) k].stringCount; ++j)
        {
            const auto& outlines = vibratingOutlines[(size_t) (3 * k + j)];
            run[(size_t) runLength++] = &outlines.bodyStroke;
            run[(size_t) runLength++] = &outlines.highlightStroke;
        }
    }

    paintRun();
}

void PianoView::paintCourse (juce::Graphics& g, int k) const
{
    const auto& course = courses[(size_t) k];
    const auto m = meter[(size_t) k];
    const auto colours = courseColours (k);
    const CourseGeometry geometry (course);
    const juce::Point<float> lightShift (0.35f, 0.35f);

    for (int j = 0; j < course.stringCount; ++j)
    {
        if (m >= 0.25f)
        {
            const auto& outlines = vibratingOutlines[(size_t) (3 * k + j)];

            if (outlines.byRows)
            {
                const SteepStroke* strokes[] = { &outlines.bodyStroke, &outlines.highlightStroke };
                SteepStroke::paint (g, strokes, 2);
                continue;
            }

            g.setColour (colours.vibratingBody);
            fillPathDirectly (g, outlines.body);
            g.setColour (colours.vibratingHighlight);
            fillPathDirectly (g, outlines.highlight);
            continue;
        }

        const auto start = geometry.start (course, j);
        const auto end = geometry.end (course, j);
        g.setColour (colours.stillBody);
        g.drawLine ({ start, end }, course.thickness + 0.5f);
        g.setColour (colours.stillHighlight);
        g.drawLine ({ start - lightShift, end - lightShift }, 0.5f * course.thickness);

        if (j == 0 && hash01 (k, 7) > 0.72f)
        {
            const auto a = 0.15f + 0.6f * hash01 (k, 8);
            const auto b = juce::jmin (a + 0.12f, 1.0f);
            g.setColour (colours.glint);
            g.drawLine ({ start + geometry.d * a - lightShift, start + geometry.d * b - lightShift }, 0.55f * course.thickness);
        }
    }
}

PianoView::DamperShape PianoView::damperShape (int k) const
{
    const auto& course = courses[(size_t) k];
    const auto lift = damperLift[(size_t) k];
    const auto dp = course.damperPos;

    // A lifted damper rises 6 units and moves 2 to the left.
    DamperShape shape;
    shape.centre = { course.x0 + (course.x1 - course.x0) * dp - 2.0f * lift,
                     course.y0 + (course.y1 - course.y0) * dp - 6.0f * lift };
    const auto c = shape.centre;
    shape.width = (course.wound ? 12.5f : 10.0f) + 1.4f * (hash01 (k, 21) - 0.5f);
    shape.length = 16.0f + 3.0f * (hash01 (k, 22) - 0.5f) + (k % 3 == 0 ? 2.0f : 0.0f);
    shape.tilt = juce::AffineTransform::rotation (0.042f * (hash01 (k, 23) - 0.5f), c.x, c.y);
    shape.shadow = shape.tilt.translated (2.0f + 2.0f * lift, 3.0f + 2.5f * lift);
    shape.block.addRoundedRectangle (c.x - shape.width / 2.0f, c.y - shape.length / 2.0f, shape.width, shape.length, 1.5f);

    const juce::Point<float> towardsFirstEnd (course.x0 - course.x1, course.y0 - course.y1);
    const auto u = towardsFirstEnd / juce::jmax (towardsFirstEnd.getDistanceFromOrigin(), 1.0f);
    shape.wire = { c + u * (0.35f * shape.length), c + u * (shape.length / 2.0f + 7.0f) };

    const auto fw = 1.35f * (float) course.stringCount + 3.5f;
    const auto yb = c.y + shape.length / 2.0f;
    const auto fh = 2.2f + hash01 (k, 25);
    shape.foot.startNewSubPath (c.x - fw / 2.0f, yb);
    shape.foot.lineTo (c.x + fw / 2.0f, yb);
    shape.foot.lineTo (c.x + 0.38f * fw, yb + fh);
    shape.foot.lineTo (c.x - 0.38f * fw, yb + fh);
    shape.foot.closeSubPath();

    // The software renderer's cost of a fill grows with the clip's height; every part of the
    // damper (shadow, wire, foot) lies well within this square, so the pixels do not change.
    shape.square = juce::Rectangle<float> (2.0f * shape.length + 32.0f, 2.0f * shape.length + 32.0f).withCentre (c)
                       .getSmallestIntegerContainer();
    return shape;
}

juce::Rectangle<float> PianoView::DamperShape::bounds() const
{
    // A unit and a half of room for the strokes' widths and the renderer's edge pixels.
    return block.getBoundsTransformed (tilt).getUnion (block.getBoundsTransformed (shadow))
                .getUnion (juce::Rectangle<float> (wire.getStart(), wire.getEnd()))
                .getUnion (foot.getBoundsTransformed (tilt)).expanded (1.5f);
}

void PianoView::paintDampers (juce::Graphics& g, int lastDamped) const
{
    for (int k = 0; k <= juce::jmin (lastDamped, numKeys - 1); ++k)
        paintDamper (g, k, damperShape (k));
}

void PianoView::paintDamper (juce::Graphics& g, int k, const DamperShape& shape) const
{
    // A band that the square misses has nothing of this damper to paint.
    if (! g.clipRegionIntersects (shape.square))
        return;

    const auto feltTop = juce::Colour (0xff936b3d);
    const auto feltBottom = juce::Colour (0xff54381f);
    const auto lift = damperLift[(size_t) k];
    const auto c = shape.centre;
    const auto bw = shape.width, bl = shape.length;
    const auto shade = 0.9f + 0.2f * hash01 (k, 24);

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (shape.square);

    g.setColour (juce::Colours::black.withAlpha (0.24f * (0.5f + 0.5f * lift)));
    fillPathDirectly (g, shape.block, shape.shadow);

    g.setColour (juce::Colour (0xcc4a4d52));
    drawLineDirectly (g, shape.wire, 1.6f);

    g.setGradientFill (juce::ColourGradient (feltTop.withMultipliedBrightness (shade), c.x, c.y - bl / 2.0f,
                                             feltBottom.withMultipliedBrightness (shade), c.x, c.y + bl / 2.0f, false));
    if (awayFromOwnSize)
        fillPathShadedDownDirectly (g, shape.block, shape.tilt);
    else
        g.fillPath (shape.block, shape.tilt);

    g.setColour (juce::Colour (0x2effffff));
    drawLineDirectly (g, { c.x - bw / 2.0f + 1.0f, c.y - bl / 2.0f + 1.0f, c.x + 0.35f * bw, c.y - bl / 2.0f + 1.0f }, 1.0f);

    g.setColour (juce::Colour (0x4c000000));
    juce::Path outline;
    stroke (0.7f).createStrokedPath (outline, shape.block, shape.tilt, g.getInternalContext().getPhysicalPixelScaleFactor());
    fillPathDirectly (g, outline);

    g.setColour (juce::Colour (0xebe6ddca));
    fillPathDirectly (g, shape.foot, shape.tilt);
}

juce::Point<float> PianoView::pickupPoint (int k, float p) const
{
    // Measured from each course's second end point.
    const auto& course = courses[(size_t) k];
    return { course.x1 + p * (course.x0 - course.x1), course.y1 + p * (course.y0 - course.y1) };
}

juce::Path PianoView::pickupLine (float p) const
{
    juce::Path line;
    line.startNewSubPath (pickupPoint (0, p));

    for (int k = 2; k < numKeys; k += 2)
        line.lineTo (pickupPoint (k, p));

    return line;
}

juce::Rectangle<int> PianoView::pickupLineArea (float p) const
{
    return pickupLine (p).getBounds().expanded (4.0f).getSmallestIntegerContainer();
}

void PianoView::paintPickupLine (juce::Graphics& g, float p) const
{
    const auto lineArea = pickupLineArea (p);

    if (! g.clipRegionIntersects (lineArea))
        return;

    const auto line = pickupLine (p);
    const float dashes[] = { 4.0f, 5.0f };
    juce::Path dashed;
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, line, dashes, 2);

    // Clipped to the line's own band (see paintDampers): the fills then cost a few rows, not the view's height.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (lineArea);
    g.setColour (juce::Colour (0x52000000));
    fillPathDirectly (g, dashed);

    for (int k = 0; k < numKeys; k += 4)
    {
        const auto q = pickupPoint (k, p);
        g.setColour (juce::Colour (0xff22180d));
        g.fillEllipse (q.x - 2.2f, q.y - 2.2f, 4.4f, 4.4f);
        g.setColour (juce::Colour (0xd9dfc06c));
        g.drawEllipse (q.x - 2.2f, q.y - 2.2f, 4.4f, 4.4f, 0.7f);
    }
}

juce::Path PianoView::shadowBeyondLowerEdge (float dx, float dy) const
{
    // The strut is opaque: of a shadow cast down and to the right, only what lies beyond its lower
    // edge shows. The rest is left out, up to 2 units inside that edge, so that every pixel the
    // strut does not cover in full keeps the whole shadow's coverage.
    const auto a = strutUpperEdge.getStart(), b = strutUpperEdge.getEnd();
    const auto d = strutLowerEdge.getStart(), c = strutLowerEdge.getEnd();
    const auto along = c - d;
    const auto length = juce::jmax (along.getDistanceFromOrigin(), 1.0e-6f);
    auto outwards = juce::Point<float> (-along.y, along.x) / length;

    if (outwards.getDotProduct (a - d) > 0.0f)
        outwards = -outwards;

    // Beyond the line 2 units inside the lower edge where this is positive.
    const auto beyond = [&] (juce::Point<float> p) { return outwards.getDotProduct (p - d) + 2.0f; };

    const juce::Point<float> corners[] = { a.translated (dx, dy), b.translated (dx, dy), c.translated (dx, dy),
                                           d.translated (dx, dy) };
    juce::Path shadow;
    auto started = false;

    const auto addPoint = [&] (juce::Point<float> point)
    {
        if (std::exchange (started, true))
            shadow.lineTo (point);
        else
            shadow.startNewSubPath (point);
    };

    for (size_t i = 0; i < std::size (corners); ++i)
    {
        const auto p = corners[i], q = corners[(i + 1) % std::size (corners)];
        const auto bp = beyond (p), bq = beyond (q);

        if (bp >= 0.0f)
            addPoint (p);

        if ((bp >= 0.0f) != (bq >= 0.0f))
            addPoint (p + (q - p) * (bp / (bp - bq)));
    }

    shadow.closeSubPath();
    return shadow;
}

juce::Rectangle<int> PianoView::strutArea() const
{
    if (isUpright || strutPath.isEmpty())
        return {};

    // The strut, its shadows (at most 6.3 across and 9 down) and its edge lines all lie in here.
    const auto bounds = strutPath.getBounds();
    return bounds.getUnion (bounds.translated (6.3f, 9.0f)).expanded (2.0f).getSmallestIntegerContainer();
}

void PianoView::paintStrut (juce::Graphics& g) const
{
    if (isUpright || strutPath.isEmpty())
        return;

    if (! g.clipRegionIntersects (strutArea()))
        return;

    const std::pair<float, float> shadows[] = { { 0.1f, 4.0f }, { 0.06f, 6.5f }, { 0.03f, 9.0f } };

    for (const auto& [alpha, d] : shadows)
    {
        g.setColour (juce::Colours::black.withAlpha (alpha));
        fillPathDirectly (g, shadowBeyondLowerEdge (0.7f * d, d));
    }

    const auto m1 = strutUpperEdge.getPointAlongLineProportionally (0.5f);
    const auto m2 = strutLowerEdge.getPointAlongLineProportionally (0.5f);
    const auto ends = juce::Colour (0xff71551a);
    juce::ColourGradient gradient (ends, m1, ends, m2, false);
    gradient.addColour (0.18, juce::Colour (0xffc4a04a));
    gradient.addColour (0.42, juce::Colour (0xffe2c56f));
    gradient.addColour (0.82, juce::Colour (0xffa37d2e));
    g.setGradientFill (gradient);
    g.fillPath (strutPath);

    g.setColour (juce::Colour (0xccf4e2a8));
    drawLineDirectly (g, strutUpperEdge, 1.0f);
    g.setColour (juce::Colour (0xcc4e3a0e));
    drawLineDirectly (g, strutLowerEdge, 2.0f);

    drawScrew (g, (m1 + m2) / 2.0f, 4.2f);
}

void PianoView::paintTexts (juce::Graphics& g) const
{
    g.setFont (textFont());

    auto area = getLocalBounds().reduced (18);
    const auto statusArea = area.removeFromTop (14);
    drawEmbossedText (g, statusText(), statusArea, juce::Colour (0xd940301c), juce::Justification::topRight);

    if (hoveredKey >= 0)
        drawEmbossedText (g, hoverText(), area.removeFromBottom (14), juce::Colour (0xe640301c),
                          juce::Justification::bottomLeft);
}
} // namespace vellanor

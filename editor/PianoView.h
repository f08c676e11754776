#pragma once

#include "editor/BandedRendering.h"
#include "editor/KeptLayer.h"
#include "editor/PicturePlacement.h"
#include "editor/SteepStroke.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vellanor
{
class VellanorProcessor;

// One key's string course as the view draws it, in view coordinates.
struct StringCourse
{
    float x0 = 0.0f, y0 = 0.0f;
    float x1 = 0.0f, y1 = 0.0f;
    float damperPos = 0.5f; // fraction of the way from (x0, y0) to (x1, y1)
    float thickness = 1.0f;
    bool wound = false;
    int stringCount = 1;
};

// A fixed pseudo-random number in [0, 1) per key and purpose, so per-key
// variation never changes from frame to frame.
float hash01 (int index, int salt) noexcept;

// "A0" ... "C8" for key indices 0 ... 87.
juce::String noteName (int key);

// A screw head lit from the top left.
void drawScrew (juce::Graphics& g, juce::Point<float> centre, float radius);

// The animated picture of the piano's strings and dampers. Reads the
// processor's display values on a 33 ms timer and never writes anything back.
class PianoView : public juce::Component,
                  public juce::Timer
{
public:
    static constexpr int numKeys = 88;

    explicit PianoView (VellanorProcessor& processorToShow);
    ~PianoView() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // The animation step; public so it can be driven without a message loop.
    void timerCallback() override;

    // The two texts the view writes, as they would be drawn now.
    juce::String statusText() const;
    juce::String hoverText() const;

    // Read-only views of the state, for inspection.
    const StringCourse& getCourse (int key) const { return courses[(size_t) key]; }
    float getMeter (int key) const { return meter[(size_t) key]; }
    float getPhase (int key) const { return phase[(size_t) key]; }
    float getPhaseRate (int key) const { return phaseRate[(size_t) key]; }
    float getDamperLift (int key) const { return damperLift[(size_t) key]; }
    float getFreezeAmount() const { return freezeAmount; }
    int getHoveredKey() const { return hoveredKey; }
    bool showsUpright() const { return isUpright; }
    const juce::Path& getStrutPath() const { return strutPath; }
    juce::Line<float> getStrutUpperEdge() const { return strutUpperEdge; }
    juce::Line<float> getStrutLowerEdge() const { return strutLowerEdge; }
    const juce::Image& getBackground() const { return background; }

    // Whether frames go through the kept pictures where the target allows it (the default), or are
    // painted straight onto the target, the plain way that the kept pictures must look like.
    void setUsesKeptPictures (bool shouldUse) noexcept { usesKeptPictures = shouldUse; }

    // Whether the last tick changed what the view shows, and so asked for a repaint.
    bool lastTickChangedPicture() const noexcept { return tickChangedPicture; }

    // How many bands (and threads) a frame is painted in where it is painted in memory; 1 paints it
    // on the calling thread alone. By default from the machine's processors and the picture's size.
    void setNumRenderBands (int numBands)
    {
        bandedRenderer.setNumBands (numBands);
        bandsChosen = true;
    }

    int getNumRenderBands() const noexcept { return bandedRenderer.getNumBands(); }

private:
    void layoutStrings();
    void renderBackground();

    // The colours of one course's strings in this frame.
    struct CourseColours
    {
        juce::Colour body, highlight;
        float bodyAlpha = 0.0f, highlightAlpha = 0.0f;
        juce::Colour stillBody, stillHighlight, glint, vibratingBody, vibratingHighlight;
    };

    CourseColours courseColours (int key) const;

    // Everything a frame shows that the timer, the parameters and the processor change: while it
    // stays the same, so do the frame's pixels. A vibrating course changes the picture every tick.
    struct ShownState
    {
        bool anyVibrating = false, upright = false, frozenText = false;
        std::array<juce::uint32, numKeys * 3> stillColours {};
        std::array<float, numKeys> damperLift {};
        juce::uint32 overlay = 0;
        float pickupPosition = 0.0f;
        int lastDamped = 0, pedalPercent = 0, midiDampers = 0, hoveredKey = -1;

        bool sameFrame (const ShownState& other) const noexcept;
    };

    ShownState shownState() const;

    bool updateShownBackground (const PicturePlacement& placement);
    int updateStillLayer (const PicturePlacement& placement, const std::array<int, numKeys>& drawOrder);
    void outlineVibratingCourse (int key, float extraAccuracy);
    bool courseByRows (int key) const;
    void paintLiveCourses (juce::Graphics& g, const std::array<int, numKeys>& drawOrder, int firstLive,
                           const juce::Image* ground) const;
    void paintCourse (juce::Graphics& g, int key) const;
    // One damper's parts, in view coordinates.
    struct DamperShape
    {
        juce::Point<float> centre;
        float width = 0.0f, length = 0.0f;
        juce::AffineTransform tilt, shadow;
        juce::Path block, foot;
        juce::Line<float> wire;
        juce::Rectangle<int> square; // holds every part, with room

        // What the damper paints lies within these.
        juce::Rectangle<float> bounds() const;
    };

    DamperShape damperShape (int key) const;
    void paintDampers (juce::Graphics& g, int lastDamped) const;
    void paintDamper (juce::Graphics& g, int key, const DamperShape& shape) const;
    juce::Point<float> pickupPoint (int key, float pickupPosition) const;
    juce::Path pickupLine (float pickupPosition) const;
    juce::Rectangle<int> pickupLineArea (float pickupPosition) const;
    void paintPickupLine (juce::Graphics& g, float pickupPosition) const;
    juce::Path shadowBeyondLowerEdge (float dx, float dy) const;
    juce::Rectangle<int> strutArea() const;
    void paintStrut (juce::Graphics& g) const;

    // Away from the editor's own size, what lies over the strings is kept in layers at the
    // picture's resolution, each remade only when what it shows changes: one for each damper, one
    // for the pickup line and one for the strut. Each part of a frame's preparation remakes its
    // share of them.
    void updateKeptLayers (const PicturePlacement& placement, int part, int numParts, int lastDamped, float pickupPosition);
    void blendKeptLayers (juce::Graphics& g, int lastDamped, float pickupPosition) const;
    void paintTexts (juce::Graphics& g) const;

    float rawParameter (const char* id) const;

    VellanorProcessor& processor;
    std::array<StringCourse, numKeys> courses {};
    std::array<float, numKeys> damperLift {};
    std::array<float, numKeys> meter {};
    std::array<float, numKeys> phase {};
    std::array<float, numKeys> phaseRate {};
    juce::Image background;

    // The kept pictures, at the resolution of the pixels they were last shown on: the background as
    // shown there, and that with the leading still courses drawn on it, with what it was drawn from.
    juce::Image shownBackground;
    PicturePlacement shownBackgroundPlacement;
    juce::Image stillLayer;
    int stillLayerCount = 0, stillLayerVersion = 0;

    // What the frame that the band renderer holds was painted from, so an unchanged frame is not
    // painted again.
    ShownState frameState;
    PicturePlacement framePlacement;
    int frameStillLayerVersion = -1;
    std::array<juce::uint32, numKeys * 3> stillLayerColours {};
    bool usesKeptPictures = true;
    ShownState lastTickState;
    bool tickChangedPicture = false;
    bool isUpright = false;
    float freezeAmount = 0.0f;
    int hoveredKey = -1;
    juce::Path strutPath;
    juce::Line<float> strutUpperEdge;
    juce::Line<float> strutLowerEdge;

    // Each vibrating string in this frame, at index 3 * key + string, made once for every band: its
    // strokes prepared to be painted by rows, or where they cannot be, their filled outlines.
    struct StringOutlines
    {
        bool byRows = false;
        SteepStroke bodyStroke, highlightStroke;
        juce::Path body, highlight;
    };

    std::array<StringOutlines, numKeys * 3> vibratingOutlines;

    // What each kept layer was painted from: the placement, the layout of the courses and the one
    // value it shows (a damper's lift, the pickup's position).
    struct LayerSource
    {
        PicturePlacement placement;
        int layout = -1;
        float value = 0.0f;

        bool operator== (const LayerSource& other) const noexcept
        {
            return placement == other.placement && layout == other.layout && value == other.value;
        }
    };

    struct SourcedLayer
    {
        KeptLayer layer;
        LayerSource source;
    };

    std::array<SourcedLayer, numKeys> damperLayers;
    SourcedLayer pickupLayer, strutLayer;
    int layoutVersion = 0;

    // This frame's: whether it is painted away from the editor's own size and scale, so that its
    // vibrating strings are painted by rows, and where they are, the transform onto the pixels
    // they are painted on.
    bool awayFromOwnSize = false;
    juce::AffineTransform stringsToPixels;
    BandedRenderer bandedRenderer;
    bool bandsChosen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoView)
};
} // namespace vellanor

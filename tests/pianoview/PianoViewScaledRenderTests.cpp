#include "PianoViewStates.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vellanor::testing
{
namespace
{
// FNV-1a over every pixel's ARGB, so a whole frame can be pinned by one number.
std::uint64_t pixelHash (const juce::Image& image)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto argb = image.getPixelAt (x, y).getARGB();

            for (int byte = 0; byte < 4; ++byte)
            {
                hash ^= (argb >> (8 * byte)) & 0xffu;
                hash *= 0x100000001b3ull;
            }
        }
    }

    return hash;
}

std::string hex (std::uint64_t value)
{
    return juce::String::toHexString ((juce::int64) value).paddedLeft ('0', 16).toStdString();
}

// An editor width and a display scale, and where the view lands on the window's pixels there.
struct EditorSize
{
    int width;
    float displayScale;

    float pixelsPerUnit() const { return (float) width / 960.0f * displayScale; }

    juce::Rectangle<int> viewPixels() const
    {
        return viewPlace.toFloat().transformedBy (juce::AffineTransform::scale (pixelsPerUnit())).getSmallestIntegerContainer();
    }

    static inline const juce::Rectangle<int> viewPlace { 10, 40, 940, 330 };
};

std::string describe (const EditorSize& size)
{
    return std::to_string (size.width) + " wide at scale " + juce::String (size.displayScale, 2).toStdString();
}

// Paints the view as the editor shows it: into an opaque image like a window's, through the
// display's scale and the content's, at the view's place in the content.
// Only the part of the view within repaintArea (in the view's coordinates) is painted, as for a
// window that repaints part of itself.
juce::Image renderInEditor (PianoView& view, const EditorSize& size, juce::Rectangle<int> repaintArea = { 0, 0, 940, 330 },
                            juce::Image::PixelFormat windowFormat = juce::Image::RGB)
{
    const auto pixels = size.viewPixels();
    juce::Image window (windowFormat, pixels.getRight() + 1, pixels.getBottom() + 1, true, juce::SoftwareImageType());
    juce::Graphics g (window);
    g.addTransform (juce::AffineTransform::scale (size.displayScale));
    g.addTransform (juce::AffineTransform::scale ((float) size.width / 960.0f));
    g.reduceClipRegion (EditorSize::viewPlace);
    g.setOrigin (EditorSize::viewPlace.getPosition());
    g.reduceClipRegion (repaintArea);
    view.paint (g);
    return window;
}

void tickView (PianoView& view, int times)
{
    for (int i = 0; i < times; ++i)
        view.timerCallback();
}
} // namespace

// At the editor's own size on a display of scale 1 every frame keeps the exact pixels it has always
// had, in every state, in one band and in four. (The pinned numbers hold for the fonts that the
// setup script installs.)
TEST (PianoViewDefaultSize, FramesKeepTheirPixels)
{
    const char* const expected[2][7] = {
        { "18e607ab67714148", "f3aa26f87b23be88", "8445c7741415923f", "b66a2ecbe7613d1e", "e4809cbb4f288179", "20bb30e1cb88f27c", "fb67db22473d360a" },
        { "e0cfb57ca6dac0ca", "4b74d71701c7708e", "fc660197e9e9491e", "a339770beb715b67", "a3284d4d019447a5", "b1195c7847b2bc75", "dba9037fb6752235" },
    };

    for (const auto upright : { false, true })
    {
        const auto allStates = states();

        for (size_t i = 0; i < allStates.size(); ++i)
        {
            const auto& state = allStates[i];
            SCOPED_TRACE (std::string (upright ? "upright, " : "grand, ") + state.name);

            for (const auto bands : { 1, 4 })
            {
                VellanorProcessor processor;
                setParameter (processor, "model", upright ? 1.0f : 0.0f);
                state.setProcessor (processor);
                PianoView view (processor);
                view.setNumRenderBands (bands);
                view.setSize (940, 330);
                state.setView (view);

                for (int tick = 0; tick < 6; ++tick)
                    view.timerCallback();

                renderView (view);
                view.timerCallback();
                EXPECT_EQ (hex (pixelHash (renderView (view))), expected[upright ? 1 : 0][i]) << bands << " bands";
            }
        }
    }
}
} // namespace vellanor::testing

namespace vellanor::testing
{
namespace
{
class PianoViewInEditor : public ::testing::TestWithParam<EditorSize>
{
protected:
    std::unique_ptr<PianoView> makeView (int bands)
    {
        auto view = std::make_unique<PianoView> (processor);
        view->setNumRenderBands (bands);
        view->setSize (940, 330);
        return view;
    }

    void silence()
    {
        ringKeys (allKeys(), 0.0f) (processor);

        for (auto& level : processor.keyLevels)
            level.store (0.0f);

        for (const auto* id : { "freeze", "pickupPos", "dampersTop", "model" })
            setParameter (processor, id, processor.apvts.getParameter (id)->convertFrom0to1 (processor.apvts.getParameter (id)->getDefaultValue()));
    }

    VellanorProcessor processor;
};

// The editor's smallest and largest widths, some between (961 scales by a hair), and the
// display scales of common screens.
const EditorSize editorSizes[] = { { 672, 1.0f }, { 961, 1.0f }, { 1536, 1.0f }, { 672, 1.25f }, { 1200, 1.5f },
                                   { 960, 2.0f }, { 961, 1.25f }, { 1536, 2.0f } };
} // namespace

// At every size the frame painted in bands on several threads is the frame painted in one band.
TEST_P (PianoViewInEditor, BandsGiveTheOneBandFrame)
{
    const auto allStates = states();

    for (const auto index : { 1, 2, 3, 5 })
    {
        const auto& state = allStates[(size_t) index];
        SCOPED_TRACE (state.name);
        VellanorProcessor stateProcessor;
        state.setProcessor (stateProcessor);
        PianoView one (stateProcessor), four (stateProcessor);
        one.setNumRenderBands (1);
        four.setNumRenderBands (4);

        for (auto* view : { &one, &four })
        {
            view->setSize (940, 330);
            state.setView (*view);
        }

        for (int frame = 0; frame < 2; ++frame)
        {
            tickView (one, 3);
            tickView (four, 3);
            EXPECT_TRUE (sameBits (renderInEditor (one, GetParam()), renderInEditor (four, GetParam()))) << "frame " << frame;
        }
    }
}

// The bands put each newly painted frame onto the window themselves, each from its own thread: what
// they put there is the frame as it is copied onto the window again when nothing has changed, for
// the whole view and for a part of it.
TEST_P (PianoViewInEditor, BandsPutTheFrameOnTheWindowAsItIsKept)
{
    auto view = makeView (4);
    int hovered = 20;

    for (const auto area : { juce::Rectangle<int> (0, 0, 940, 330), juce::Rectangle<int> (101, 37, 333, 150) })
    {
        SCOPED_TRACE (area.toString().toStdString());

        // A still frame that differs from the last, so that it is painted, and then kept.
        hoverCourse (*view, hovered++);
        tickView (*view, 1);
        const auto painted = renderInEditor (*view, GetParam(), area);
        EXPECT_TRUE (sameBits (painted, renderInEditor (*view, GetParam(), area)));
    }
}

// A moving frame, never shown again, is painted straight onto the window's pixels: it shows there
// what the bands paint in their own pictures and put on a window that they cannot paint onto.
TEST_P (PianoViewInEditor, MovingFrameOnTheWindowIsTheBandsFrame)
{
    ringKeys ({ 3, 20, 26, 40, 41, 70, 87 }, 0.6f) (processor);
    auto straight = makeView (4);
    auto viaBands = makeView (4);
    tickView (*straight, 3);
    tickView (*viaBands, 3);

    const auto onWindow = renderInEditor (*straight, GetParam());
    const auto fromBands = renderInEditor (*viaBands, GetParam(), { 0, 0, 940, 330 }, juce::Image::ARGB);
    const auto inner = GetParam().viewPixels().reduced (1);
    EXPECT_TRUE (samePixels (onWindow, fromBands, inner));
}

// The kept pictures, made at the window's resolution, show what painting the view afresh shows,
// whatever changed between the frames.
TEST_P (PianoViewInEditor, KeptPicturesFollowEveryChange)
{
    using Step = std::function<void (PianoView&)>;
    const auto level = [this] (int key, float value, int ticks)
    {
        return Step ([=] (PianoView& v) { processor.keyLevels[(size_t) key].store (value); tickView (v, ticks); });
    };
    const auto freeze = [this] (float value, int ticks)
    {
        return Step ([=] (PianoView& v) { setParameter (processor, "freeze", value); tickView (v, ticks); });
    };
    const auto damper = [this] (int key, float open)
    {
        return Step ([=] (PianoView& v) { processor.keyDamperOpen[(size_t) key].store (open); tickView (v, 1); });
    };
    const auto hover = [] (int key) { return Step ([=] (PianoView& v) { hoverCourse (v, key); }); };
    const auto parameter = [this] (const char* id, float value)
    {
        return Step ([=] (PianoView& v) { setParameter (processor, id, value); tickView (v, 1); });
    };

    const std::vector<Step> steps { level (60, 0.01f, 2), hover (48), damper (30, 1.0f), level (60, 0.0f, 20),
                                    freeze (1.0f, 3), hover (10), level (5, 0.01f, 1), freeze (0.0f, 4), damper (30, 0.3f),
                                    parameter ("pickupPos", 0.3f), parameter ("dampersTop", 60.0f), level (5, 0.0f, 30),
                                    parameter ("model", 1.0f), damper (31, 0.8f), parameter ("model", 0.0f),
                                    parameter ("dampersTop", 88.0f) };

    auto drawnEachStep = makeView (4);
    renderInEditor (*drawnEachStep, GetParam());

    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE ("after step " + std::to_string (i));
        steps[i] (*drawnEachStep);
        const auto kept = renderInEditor (*drawnEachStep, GetParam());

        // The steps replayed from the start, where everything was silent, leave the processor as it was.
        auto drawnOnce = makeView (4);
        silence();

        for (size_t j = 0; j <= i; ++j)
            steps[j] (*drawnOnce);

        EXPECT_TRUE (sameBits (kept, renderInEditor (*drawnOnce, GetParam())));
    }
}

// Through the kept pictures the view looks as it does painted straight onto the window, the
// background stretched and every string drawn at the window's resolution. What lies over the
// strings (dampers, pickup line, strut) comes from layers kept at the window's resolution, whose
// own overlaps round a level or two apart from painting them one by one; beyond such roundings
// few pixels differ, and none by more than a rounding in the stretching. Only the pixels that the
// view covers in part, along its edges, show its surround in full.
TEST_P (PianoViewInEditor, LooksAsPaintedStraightOntoTheWindow)
{
    ringKeys ({ 3, 20, 26, 40, 41, 70, 87 }, 0.6f) (processor);
    auto kept = makeView (4);
    auto straight = makeView (1);
    straight->setUsesKeptPictures (false);
    tickView (*kept, 5);
    tickView (*straight, 5);

    const auto a = renderInEditor (*kept, GetParam());
    const auto b = renderInEditor (*straight, GetParam());
    const auto inner = GetParam().viewPixels().reduced (1);
    int differing = 0, beyondRounding = 0, largest = 0;

    for (int y = inner.getY(); y < inner.getBottom(); ++y)
    {
        for (int x = inner.getX(); x < inner.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto difference = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                                std::abs (p.getBlue() - q.getBlue()));
            differing += difference > 0 ? 1 : 0;
            beyondRounding += difference > 2 ? 1 : 0;
            largest = juce::jmax (largest, difference);
        }
    }

    std::printf ("%s: %d of %d pixels differ, %d by more than 2 levels, by %d at most\n", describe (GetParam()).c_str(),
                 differing, inner.getWidth() * inner.getHeight(), beyondRounding, largest);
    EXPECT_LT (differing, inner.getWidth() * inner.getHeight() / 8);
    EXPECT_LT (beyondRounding, inner.getWidth() * inner.getHeight() / 200);
    EXPECT_LE (largest, 16);
}

INSTANTIATE_TEST_SUITE_P (Sizes, PianoViewInEditor, ::testing::ValuesIn (editorSizes),
                          [] (const ::testing::TestParamInfo<EditorSize>& info)
                          {
                              return std::to_string (info.param.width) + "_at_"
                                   + std::to_string (juce::roundToInt (info.param.displayScale * 100.0f));
                          });

// At the editor's own size the window gets the very pixels of the view painted on its own.
TEST (PianoViewDefaultSize, EditorShowsThePinnedFrame)
{
    VellanorProcessor processor;
    ringKeys ({ 3, 20, 25, 26, 40, 41, 70, 87 }, 0.5f) (processor);
    PianoView inEditor (processor), alone (processor);

    for (auto* view : { &inEditor, &alone })
    {
        view->setSize (940, 330);
        tickView (*view, 4);
    }

    const EditorSize size { 960, 1.0f };
    const auto window = renderInEditor (inEditor, size);
    const auto frame = renderView (alone);
    ASSERT_EQ (size.viewPixels(), EditorSize::viewPlace);
    auto same = true;

    for (int y = 0; y < frame.getHeight() && same; ++y)
        for (int x = 0; x < frame.getWidth() && same; ++x)
            same = frame.getPixelAt (x, y).getARGB() == window.getPixelAt (x + 10, y + 40).getARGB();

    EXPECT_TRUE (same);
}
} // namespace vellanor::testing

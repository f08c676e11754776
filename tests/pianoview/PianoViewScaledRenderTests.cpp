#include "PianoViewStates.h"

#include <cstdint>
#include <string>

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

// Feeds arbitrary bytes to the processor's state restore. A block that the
// restore rules refuse must leave every parameter as it was; an accepted one
// must leave every parameter in range and survive its own save and restore.
#include "processor/StrictUtf8.h"
#include "processor/XmlNesting.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr std::uint32_t magic = 0x21324356; // "VC2!"

bool hasDuplicateAttribute (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        for (int j = i + 1; j < element.getNumAttributes(); ++j)
            if (element.getAttributeName (i) == element.getAttributeName (j))
                return true;

    for (auto* child : element.getChildIterator())
        if (hasDuplicateAttribute (*child))
            return true;

    return false;
}

// How deep the parsed elements nest; text elements are no level of their own.
int elementDepth (const juce::XmlElement& element)
{
    int deepestChild = 0;

    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepestChild = std::max (deepestChild, elementDepth (*child));

    return deepestChild + 1;
}

// What JUCE's parser makes of text: whether it parses, its root's name and
// how deep it nests. Parsing, measuring and freeing all recurse once per
// level, so a text that could nest deeply goes to a thread with a stack of
// its own, large enough for the largest block.
struct Parsed
{
    bool parses = false;
    juce::String rootName;
    int depth = 0;
    bool duplicateAttributes = false;
};

Parsed parseHere (const juce::String& text)
{
    Parsed result;

    if (const auto xml = juce::parseXML (text))
        result = { true, xml->getTagName(), elementDepth (*xml), hasDuplicateAttribute (*xml) };

    return result;
}

struct LargeStackParse : juce::Thread
{
    explicit LargeStackParse (const juce::String& t) : juce::Thread ("parse", 1024 * 1024 * 1024), text (t) {}
    void run() override { result = parseHere (text); }
    const juce::String& text;
    Parsed result;
};

Parsed parseAnywhere (const juce::String& text)
{
    if (text.length() - text.removeCharacters ("<").length() < 1000)
        return parseHere (text);

    LargeStackParse thread (text);
    if (! thread.startThread())
        std::abort();
    thread.waitForThreadToExit (-1);
    return thread.result;
}

struct Verdict
{
    bool accepted = false;
    // JUCE's parser keeps both of two same-named attributes; the value tree
    // then reads the first and writes back the last, so such a block does not
    // survive a save and restore unchanged.
    bool duplicateAttributes = false;
};

// The restore rules, written out independently of the processor.
Verdict expectedVerdict (const std::uint8_t* data, std::size_t size)
{
    if (size < 9 || size > 65536)
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = static_cast<std::int32_t> (juce::ByteOrder::littleEndianInt (data + 4));

    if (length <= 0)
        return {};

    const auto textBytes = std::min (static_cast<std::size_t> (length), size - 8);
    const auto* textData = reinterpret_cast<const char*> (data + 8);

    if (! vellanor::isStrictUtf8 (textData, textBytes))
        return {};

    const auto text = juce::String::fromUTF8 (textData, static_cast<int> (textBytes));

    if (text.contains ("<!DOCTYPE") || text.contains ("<!ENTITY"))
        return {};

    // Only the XML declaration may be a processing instruction.
    auto instruction = text.indexOf ("<?");
    if (instruction >= 0 && text.substring (0, instruction).trim().isEmpty() && text.substring (instruction).startsWith ("<?xml"))
        instruction = text.indexOf (instruction + 2, "<?");
    if (instruction >= 0)
        return {};

    const auto parsed = parseAnywhere (text);

    if (! parsed.parses || ! parsed.rootName.equalsIgnoreCase ("Vellanor"))
        return {};

    // No saved state nests anywhere near the limit; a deeper one is damage.
    if (parsed.depth > vellanor::deepestStateNesting)
        return {};

    return { true, parsed.duplicateAttributes };
}

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor { createPluginFilter() };
    std::vector<float> markers;

    Fixture()
    {
        if (processor == nullptr || processor->getParameters().size() != 30)
            std::abort();

        // Values off the defaults, so that any restore shows as a change.
        for (auto* p : processor->getParameters())
        {
            p->setValueNotifyingHost (0.37f);
            markers.push_back (p->getValue());
        }
    }

    void setMarkers()
    {
        const auto& params = processor->getParameters();
        for (int i = 0; i < params.size(); ++i)
            params[i]->setValueNotifyingHost (markers[static_cast<std::size_t> (i)]);
    }

    std::vector<float> values() const
    {
        std::vector<float> result;
        for (auto* p : processor->getParameters())
            result.push_back (p->getValue());
        return result;
    }

    // What the processor reads: the plain value, snapped to the parameter's
    // steps. A switch that a host left at 0.3 reads as off, and restoring "0"
    // leaves it at 0.3, which is the same setting.
    std::vector<float> settings() const
    {
        std::vector<float> result;
        for (auto* p : processor->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr)
                std::abort();
            result.push_back (ranged->convertFrom0to1 (ranged->getValue()));
        }
        return result;
    }
};

Fixture* fixture = nullptr;

void check (bool condition, const char* invariant)
{
    if (! condition)
    {
        std::fprintf (stderr, "state fuzzer: %s\n", invariant);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Lives until exit: JUCE must outlive the processor, and the run never ends cleanly anyway.
    fixture = new Fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // libFuzzer may pass a null pointer for the empty input; the restore must take it.
    fixture->setMarkers();
    const auto before = fixture->values();

    fixture->processor->setStateInformation (data, static_cast<int> (size));
    const auto after = fixture->values();

    const auto verdict = expectedVerdict (data, size);

    if (! verdict.accepted)
    {
        check (after == before, "a refused block changed a parameter");
        return 0;
    }

    for (auto v : after)
        check (std::isfinite (v) && v >= 0.0f && v <= 1.0f, "an accepted block left a parameter out of range");

    if (verdict.duplicateAttributes)
        return 0;

    const auto settingsAfter = fixture->settings();
    juce::MemoryBlock saved;
    fixture->processor->getStateInformation (saved);
    check (saved.getSize() >= 9 && saved.getSize() <= 65536, "the saved state is not a valid block");

    fixture->setMarkers();
    fixture->processor->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    check (fixture->settings() == settingsAfter, "the saved state did not restore to the same values");
    return 0;
}

#include "processor/StrictUtf8.h"
#include "processor/VellanorProcessor.h"
#include "processor/XmlNesting.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vellanor
{
namespace
{
constexpr std::uint32_t stateMagic = 0x21324356; // "VC2!" read little-endian
constexpr int headerSize = 8;
constexpr std::uint32_t largestBodySize = 65536 - headerSize;

std::int32_t readLittleEndianInt (const char* bytes)
{
    return static_cast<std::int32_t> (juce::ByteOrder::littleEndianInt (bytes));
}

// The XML text of a state block, or an empty string when the block's framing is wrong.
juce::String stateText (const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return {};

    // Negative sizes wrap to huge unsigned values and fail the same test.
    if (static_cast<std::uint32_t> (sizeInBytes) - static_cast<std::uint32_t> (headerSize) > largestBodySize)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (sizeInBytes <= headerSize || static_cast<std::uint32_t> (readLittleEndianInt (bytes)) != stateMagic)
        return {};

    const std::int32_t textLength = readLittleEndianInt (bytes + 4);

    if (textLength <= 0)
        return {};

    const auto* text = bytes + headerSize;
    const int length = juce::jmin (textLength, sizeInBytes - headerSize);

    // JUCE's XML parser steps over a broken multi-byte sequence as if it were
    // whole and can run past the end of the text.
    if (! isStrictUtf8 (text, static_cast<std::size_t> (length)))
        return {};

    return juce::String::fromUTF8 (text, length);
}

// JUCE's parser never returns from a processing instruction that is followed by
// text inside an element, so none may stand after the XML declaration.
bool hasProcessingInstructionInBody (const juce::String& text)
{
    auto start = text.indexOf ("<?");

    if (start >= 0 && text.substring (0, start).trim().isEmpty() && text.substring (start).startsWith ("<?xml"))
        start = text.indexOf (start + 2, "<?");

    return start >= 0;
}
} // namespace

void VellanorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();

    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void VellanorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto text = stateText (data, sizeInBytes);

    if (text.isEmpty())
        return;

    // No document type or entity declaration ever reaches the parser.
    if (text.contains ("<!DOCTYPE") || text.contains ("<!ENTITY") || hasProcessingInstructionInBody (text))
        return;

    // JUCE's parser recurses once per level, so a deeply nested block would
    // overflow the stack of the thread the host restores on.
    if (xmlNestingDepth (text, deepestStateNesting) > deepestStateNesting)
        return;

    const auto xml = juce::parseXML (text);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (productName))
        return;

    // A value that is not a number passes JUCE's range clamp and would reach the
    // parameter, and then the engine, as NaN; it is treated as missing instead.
    for (auto* element : xml->getChildIterator())
        if (std::isnan (element->getDoubleAttribute ("value")))
            element->removeAttribute ("value");

    apvts.replaceState (juce::ValueTree::fromXml (*xml));
}
} // namespace vellanor

/*
 * Checks the block that getStateInformation writes and setStateInformation reads. The block is the
 * magic "VC2!", a 4-byte little-endian text length, single-line UTF-8 XML with a Vellanor root of
 * PARAM children, and a final zero byte, at most 65536 bytes in all. blockOf builds blocks with
 * any length field and an optional final zero, so the tests can make both valid and broken blocks.
 * Accepted variants must restore the changed values. Each refused block must leave both the
 * parameters and the next saved block exactly as they were.
 */
#include "ProcessorTestSupport.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vellanor
{
namespace
{
using Bytes = std::vector<unsigned char>;

Bytes blockOf (const std::string& text, std::int64_t lengthField, bool finalZero = true)
{
    Bytes bytes { 'V', 'C', '2', '!' };
    // The cast wraps signed lengths: -1 becomes 0xFFFFFFFF, and 0x80000010 keeps its top bit set.
    const auto length = (std::uint32_t) lengthField;
    for (int i = 0; i < 4; ++i)
        bytes.push_back ((unsigned char) ((length >> (8 * i)) & 0xff));
    bytes.insert (bytes.end(), text.begin(), text.end());
    if (finalZero)
        bytes.push_back (0);
    return bytes;
}

// With the true length and a final zero, the block size is 8 + text + 1.
Bytes blockOf (const std::string& text) { return blockOf (text, (std::int64_t) text.size()); }

const std::string changedState =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vellanor><PARAM id=\"mix\" value=\"0.9\"/>"
    "<PARAM id=\"decayScale\" value=\"2.5\"/><PARAM id=\"model\" value=\"1\"/></Vellanor>";

class StateTest : public ::testing::Test
{
protected:
    void restore (const Bytes& bytes) { processor.setStateInformation (bytes.data(), (int) bytes.size()); }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    VellanorProcessor processor;
};

TEST_F (StateTest, FreshProcessorSavesTheDefaultsInJuceBinaryXml)
{
    // The block starts with 17 junk bytes, which getStateInformation must replace, not append to.
    juce::MemoryBlock block ("junk that must go", 17);
    processor.getStateInformation (block);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    const auto size = block.getSize();

    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length field equals the size minus 9: four magic bytes, four length bytes and the final
    // zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) size - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vellanor>"));
    // The XML is written on one line, with no newlines.
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Vellanor");
    // One child per parameter, 30 in all, each with a plain value equal to its parameter's
    // default.
    EXPECT_EQ (xml->getNumChildElements(), 30);

    for (auto* child : xml->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        EXPECT_EQ (child->getTagName(), "PARAM");
        // The saved value is in plain units, so it is compared with the normalised default
        // converted back through the range.
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"),
                         parameter->convertFrom0to1 (parameter->getDefaultValue()))
            << id;
    }
}

TEST_F (StateTest, RoundTripGivesBackTheSavedValues)
{
    testing::setPlain (processor, "mix", 0.62f);
    // scaleType and scaleRoot are saved parameters too, even though EngineParams has no such
    // fields.
    testing::setPlain (processor, "scaleType", 7.0f);
    testing::setPlain (processor, "dampersTop", 80.0f);
    testing::setPlain (processor, "freeze", 1.0f);
    testing::setPlain (processor, "wetHiCut", 3000.0f);
    const auto saved = save();
    const auto savedValues = testing::allParameterValues (processor);

    testing::setPlain (processor, "mix", 0.1f);
    testing::setPlain (processor, "scaleType", 0.0f);
    testing::setPlain (processor, "dampersTop", 50.0f);
    testing::setPlain (processor, "freeze", 0.0f);
    // masterTune was 440 when saved, so the restore must bring it back from 430. Parameters in the
    // block are overwritten whether or not they were changed.
    testing::setPlain (processor, "masterTune", 430.0f);

    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (testing::allParameterValues (processor), savedValues);
    // The stored raw value is plain: 80, not a normalised fraction.
    EXPECT_FLOAT_EQ (testing::rawValue (processor, "dampersTop"), 80.0f);
    EXPECT_FLOAT_EQ (testing::rawValue (processor, "masterTune"), 440.0f);

    // A second processor restores the same block to the same values.
    VellanorProcessor other;
    other.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (testing::allParameterValues (other), savedValues);
}

TEST_F (StateTest, AcceptedVariants)
{
    const std::vector<std::pair<const char*, Bytes>> cases {
        { "as written", blockOf (changedState) },
        { "no final zero", blockOf (changedState, (std::int64_t) changedState.size(), false) },
        { "lower-case root", [] {
              auto text = changedState;
              text.replace (text.find ("<Vellanor>"), 10, "<vellanor>");
              text.replace (text.rfind ("</Vellanor>"), 11, "</vellanor>");
              return blockOf (text);
          }() },
        { "length past the end", blockOf (changedState, (std::int64_t) changedState.size() + 500) },
        { "multi-byte text in a comment", [] {
             auto text = changedState;
             text.insert (text.find ("<PARAM"), "<!-- caf\xc3\xa9 \xc2\xb7 \xe2\x99\xaa -->");
             return blockOf (text);
         }() },
        { "cut but still whole", [] {
              const auto text = changedState + "<!-- trailing";
              return blockOf (text, (std::int64_t) changedState.size(), false);
          }() },
        { "exactly 65536 bytes", [] {
              auto text = changedState;
              // Padding with spaces makes the total 8 + text + 1 = 65536 bytes, the largest block
              // accepted.
              text.insert (text.rfind ("</Vellanor>"), std::string (65536 - 9 - changedState.size(), ' '));
              auto bytes = blockOf (text);
              EXPECT_EQ (bytes.size(), 65536u);
              return bytes;
          }() },
    };

    for (const auto& [name, bytes] : cases)
    {
        VellanorProcessor fresh;
        fresh.setStateInformation (bytes.data(), (int) bytes.size());
        EXPECT_FLOAT_EQ (testing::rawValue (fresh, "mix"), 0.9f) << name;
        EXPECT_FLOAT_EQ (testing::rawValue (fresh, "decayScale"), 2.5f) << name;
        EXPECT_FLOAT_EQ (testing::rawValue (fresh, "model"), 1.0f) << name;
    }
}

TEST_F (StateTest, BadBlocksLeaveEveryParameterAsItWas)
{
    const std::string goodText = changedState;
    std::vector<std::pair<std::string, Bytes>> cases;

    // Sizes 0 to 8 cut the block inside or right after its header, so no text is present.
    for (int size = 0; size <= 8; ++size)
    {
        const auto whole = blockOf (goodText);
        cases.push_back ({ "size " + std::to_string (size), Bytes (whole.begin(), whole.begin() + size) });
    }

    {
        auto tooBig = goodText;
        // 65537 bytes, one past the limit; the next case is over 100000 bytes past it.
        tooBig.insert (tooBig.rfind ("</Vellanor>"), std::string (65537 - 9 - goodText.size(), ' '));
        cases.push_back ({ "65537 bytes", blockOf (tooBig) });
        tooBig.append (100000, ' ');
        cases.push_back ({ "far too big", blockOf (tooBig) });
    }

    {
        // Byte 3 is the '!' of the magic; the magic is compared with its exact case.
        auto wrongMagic = blockOf (goodText);
        wrongMagic[3] = '?';
        cases.push_back ({ "wrong magic", wrongMagic });
        auto otherMagic = blockOf (goodText);
        otherMagic[0] = 'v';
        cases.push_back ({ "lower-case magic", otherMagic });
    }

    // Length 0 wraps to nothing. -1 wraps to 0xFFFFFFFF, the top-bit case is above 2^31, and
    // cutting 20 bytes ends the text inside the last element.
    cases.push_back ({ "length 0", blockOf (goodText, 0) });
    cases.push_back ({ "length -1", blockOf (goodText, -1) });
    cases.push_back ({ "length top bit", blockOf (goodText, 0x80000010LL) });
    cases.push_back ({ "text cut short", blockOf (goodText, (std::int64_t) goodText.size() - 20) });
    // Dropping 30 bytes removes the closing root tag together with the final zero.
    cases.push_back ({ "block cut short", [&] {
                          auto bytes = blockOf (goodText);
                          bytes.resize (bytes.size() - 30);
                          return bytes;
                      }() });
    cases.push_back ({ "not xml", blockOf ("this is not xml at all") });
    cases.push_back ({ "wrong root", blockOf ("<PARAM id=\"mix\" value=\"0.9\"/>") });
    cases.push_back ({ "other root", blockOf ("<Vellanora><PARAM id=\"mix\" value=\"0.9\"/></Vellanora>") });
    // A DOCTYPE is refused even when it declares nothing; the next case declares an entity and
    // uses it.
    cases.push_back ({ "doctype", blockOf ("<!DOCTYPE Vellanor []>" + goodText.substr (goodText.find ("<Vellanor>"))) });
    cases.push_back ({ "entity", blockOf ("<?xml version=\"1.0\"?><!DOCTYPE Vellanor [<!ENTITY v \"0.9\">]>"
                                          "<Vellanor><PARAM id=\"mix\" value=\"&v;\"/></Vellanor>") });
    // The good text with something inserted before its first parameter.
    const auto withInserted = [&] (const std::string& insertion)
    {
        auto text = goodText;
        text.insert (text.find ("<PARAM"), insertion);
        return blockOf (text);
    };

    // The text "<!ENTITY" is refused even inside a comment.
    cases.push_back ({ "entity text in a comment", withInserted ("<!-- <!ENTITY -->") });
    cases.push_back ({ "broken multi-byte text", blockOf ("<Vellanor></\xf4\xf4\xf4\xf4\xf4\xf4\xf4\xf4\xf4\xf4Vellanor>") });
    cases.push_back ({ "processing instruction before text", withInserted ("<?pi x?>text") });
    cases.push_back ({ "second declaration", withInserted ("<?xml version=\"1.0\"?>") });
    // Invalid UTF-8 is refused even inside a comment: an overlong form, an encoded surrogate and a
    // lone continuation byte.
    cases.push_back ({ "overlong encoding", withInserted ("<!-- \xc0\xb2 -->") });
    cases.push_back ({ "encoded surrogate", withInserted ("<!-- \xed\xa0\x80 -->") });
    cases.push_back ({ "lone continuation byte", withInserted ("<!-- \x80 -->") });

    // Non-default values, so that a refused block which still reset the tree to defaults would
    // show.
    testing::setPlain (processor, "brightness", 0.2f);
    testing::setPlain (processor, "scaleRoot", 4.0f);
    const auto before = testing::allParameterValues (processor);
    const auto beforeState = save();

    for (const auto& [name, bytes] : cases)
    {
        restore (bytes);
        EXPECT_EQ (testing::allParameterValues (processor), before) << name;
        // The next saved block is compared as well, so the state must stay as it was, not just the
        // parameter values.
        EXPECT_EQ (save(), beforeState) << name;
    }

    // A null pointer with a positive size, and a negative size, are both ignored.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (blockOf (goodText).data(), -5);
    EXPECT_EQ (testing::allParameterValues (processor), before);
}
} // namespace
} // namespace vellanor

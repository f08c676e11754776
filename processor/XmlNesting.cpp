/*
 * Measures, without recursion, how deep juce::XmlDocument would nest while parsing a text. It
 * walks the same characters the parser steps over and keeps only a position, a current depth, the
 * deepest depth reached and an end-of-input flag. xmlNestingDepth builds one NestingScan and calls
 * run once. run skips the XML declaration and DOCTYPE, reads the root start tag, and then calls
 * readChild in a loop until the root closes, the deepest count passes the limit, or the text runs
 * out. readTag raises the depth, and readChild lowers it on closing tags and on tags that cannot
 * be read.
 */
#include "processor/XmlNesting.h"

#include <cstring>

namespace vellanor
{
namespace
{
// Follows juce::XmlDocument step for step, keeping only the position, the
// depth and the parser's end-of-input flag.
class NestingScan
{
public:
    // Keeps a UTF-8 pointer into the string's own storage, so the string must outlive the scan.
    NestingScan (const juce::String& text, int limitToUse) : input (text.getCharPointer()), limit (limitToUse) {}

    int run()
    {
        // An XML declaration with no "?>" or a DOCTYPE that never closes yields 0, meaning no
        // element was reached.
        if (! skipHeaderAndDocumentType())
            return 0;

        // A root that closes itself or breaks inside its tag gives nothing to descend into, so
        // deepest is 1. When no root tag is found at all, deepest is 0.
        if (readTag() != Tag::withChildren)
            return deepest;

        // Stops as soon as deepest exceeds limit. With limit 16, text nested 40 levels returns 17,
        // the count at the first start tag past the limit.
        while (depth > 0 && deepest <= limit && ! outOfData)
            readChild();

        return deepest;
    }

private:
    enum class Tag
    {
        none,        // no element here
        closed,      // an element that took no children
        withChildren // an element whose children follow
    };

    // Below 160 only ASCII letters, digits and _ - : . count. From 160 up, any Unicode letter or
    // digit counts as well.
    static bool isIdentifierChar (juce::juce_wchar c)
    {
        if (c < 160)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                   || c == '_' || c == '-' || c == ':' || c == '.';

        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    // Returns p unchanged when no identifier character stands there, and callers compare against p
    // to detect a missing name.
    static juce::CharPointer_UTF8 endOfToken (juce::CharPointer_UTF8 p)
    {
        while (isIdentifierChar (*p))
            ++p;

        return p;
    }

    bool startsWith (const char* prefix) const
    {
        // Compares only as many characters as the prefix has, so "<!--abc" matches "<!--".
        return juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
    }

    // Moves past terminator, or sets the end flag when there is none.
    void skipPast (const char* terminator)
    {
        // indexOf searches to the end of the text and returns -1 when the terminator never
        // appears.
        const auto at = input.indexOf (juce::CharPointer_ASCII (terminator));

        if (at < 0)
            outOfData = true;
        else
            input += at + (int) std::strlen (terminator);
    }

    juce::juce_wchar readNextChar()
    {
        const auto c = input.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            // Steps back onto the terminating zero, so later reads keep returning 0 instead of
            // moving past the end.
            --input;
        }

        return c;
    }

    // Loops because comments and processing instructions can follow one another with whitespace
    // between them. Each one is skipped until something else, or the end of the text, is reached.
    void skipWhitespace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }

            if (startsWith ("<!--"))
            {
                input += 4;
                skipPast ("-->");
            }
            else if (startsWith ("<?"))
            {
                input += 2;
                skipPast ("?>");
            }
            else
            {
                return;
            }

            if (outOfData)
                return;
        }
    }

    bool skipHeaderAndDocumentType()
    {
        skipWhitespace();

        // An XML declaration must close with "?>". Only the first "?>" is looked for, with no
        // regard to quotes.
        if (startsWith ("<?xml"))
        {
            const auto end = input.indexOf (juce::CharPointer_ASCII ("?>"));

            if (end < 0)
                return false;

            input += end + 2;
            skipWhitespace();
        }

        if (startsWith ("<!DOCTYPE"))
        {
            input += 9;

            // Counts angle brackets so that declarations inside a DOCTYPE are skipped as one unit.
            // For "<!DOCTYPE a [<!ELEMENT a ANY>]>", open starts at 1, the inner '<' makes it 2,
            // the first '>' makes it 1 and the final '>' makes it 0.
            for (int open = 1; open > 0;)
            {
                const auto c = readNextChar();

                if (outOfData)
                    return false;

                open += c == '<' ? 1 : c == '>' ? -1 : 0;
            }
        }

        return true;
    }

    void enter()
    {
        // Raises the current depth and records it when it is the deepest seen so far.
        deepest = juce::jmax (deepest, ++depth);
    }

    // An element's start tag, up to where its children would begin.
    Tag readTag()
    {
        skipWhitespace();

        if (outOfData || *input != '<')
            return Tag::none;

        ++input;

        // Whitespace may stand between '<' and the name, so "< a>" still opens an element. When no
        // name follows even after that, nothing is counted.
        if (endOfToken (input) == input)
        {
            skipWhitespace();

            if (endOfToken (input) == input)
                return Tag::none;
        }

        // Depth is raised before the attributes are read, so a start tag that breaks partway
        // through still counts once toward deepest.
        enter();
        input = endOfToken (input);

        for (;;)
        {
            skipWhitespace();
            const auto c = *input;

            // "/>" ends an element that has no children; leaving the loop undoes the depth
            // increase at the bottom.
            if (c == '/' && input[1] == '>')
            {
                input += 2;
                break;
            }

            if (c == '>')
            {
                ++input;
                return Tag::withChildren;
            }

            // An unexpected character, a missing '=' or an unquoted value ends the tag early, and
            // it is treated like a closed element.
            if (! isIdentifierChar (c))
                break;

            input = endOfToken (input);
            skipWhitespace();

            if (readNextChar() != '=')
                break;

            skipWhitespace();

            if (*input != '"' && *input != '\'')
                break;

            readQuotedString();
        }

        // The closed element's level stays recorded in deepest, while the current depth returns to
        // its parent's level.
        --depth;
        return Tag::closed;
    }

    // Reads from the opening quote up to the same quote character, handing each '&' to readEntity.
    // The inner loop scans plain characters in bulk and sets the end flag at the terminating zero.
    void readQuotedString()
    {
        const auto quote = readNextChar();

        while (! outOfData)
        {
            const auto c = readNextChar();

            if (c == quote)
                return;

            // Steps back so that readEntity or the inner loop starts on c itself.
            --input;

            if (c == '&')
            {
                readEntity();
                continue;
            }

            for (;;)
            {
                const auto character = *input;

                if (character == quote)
                {
                    ++input;
                    return;
                }

                if (character == '&')
                    break;

                if (character == 0)
                {
                    outOfData = true;
                    return;
                }

                ++input;
            }
        }
    }

    // Entered with input on '&'. amp, quot, apos, lt and gt, each with its ';', match without
    // regard to case. Any other name that does not start with '#' is skipped to the next ';', and
    // setting the end flag if there is none.
    void readEntity()
    {
        ++input;

        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = (int) std::strlen (name);

            if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
            {
                input += length;
                return;
            }
        }

        if (*input != '#')
        {
            skipPast (";");
            return;
        }

        ++input;

        if (*input == 'x' || *input == 'X')
        {
            ++input;

            // Takes up to 8 hex digits and stops early at ';' or a non-hex character. For "&#x41;"
            // it reads "41" and stops on the ';'.
            for (int digits = 0; *input != ';' && juce::CharacterFunctions::getHexDigitValue (*input) >= 0 && ++digits <= 8;)
                ++input;
        }
        else if (*input >= '0' && *input <= '9')
        {
            // Takes any characters, not only digits, up to 12 of them or up to ';'. For "&#12a;"
            // it reads "12a", stops on ';', and the step below moves past it.
            for (int digits = 0; *input != ';' && ++digits <= 12; ++input)
                if (*input == 0)
                    return;
        }
        else
        {
            // "&#" followed by neither 'x' nor a digit leaves input just after the '#'.
            return;
        }

        // The parser steps over the ';', or whatever stands in its place;
        // past the end of the text there is nothing more to count.
        if (input.isEmpty())
            outOfData = true;
        else
            ++input;
    }

    // One step of reading the children of the element at the current depth.
    void readChild()
    {
        // When the next non-blank item is not a tag, the scan goes back here, so the skipped
        // whitespace and comments are read as part of the text run.
        const auto beforeWhitespace = input;
        skipWhitespace();

        if (outOfData)
            return;

        if (*input == '<')
        {
            // A closing tag moves past its '>' when there is one and lowers the depth either way.
            if (input[1] == '/')
            {
                const auto end = input.indexOf ((juce::juce_wchar) '>');

                if (end >= 0)
                    input += end + 1;

                --depth;
            }
            else if (startsWith ("<![CDATA["))
            {
                input += 9;
                skipPast ("]]>");
            }
            else if (readTag() == Tag::none)
            {
                --depth;
            }

            return;
        }

        input = beforeWhitespace;

        // Consumes a text run up to a '<' that does not open a comment, which the next call reads
        // as markup. Comments inside the text are skipped, and entities go through readEntity.
        for (;;)
        {
            const auto c = *input;

            if (c == '<')
            {
                if (! startsWith ("<!--"))
                    return;

                input += 4;
                skipPast ("-->");

                if (outOfData)
                    return;
            }
            else if (c == 0)
            {
                outOfData = true;
                return;
            }
            else if (c == '&')
            {
                readEntity();

                if (outOfData)
                    return;
            }
            else
            {
                ++input;
            }
        }
    }

    // Current read position. Every step advances it, and only readNextChar steps it back onto the
    // terminator.
    juce::CharPointer_UTF8 input;
    const int limit;
    // depth is the current element level and deepest is the highest level reached so far.
    int depth = 0, deepest = 0;
    // Set by any step that reaches the end of the text; every loop checks it and stops.
    bool outOfData = false;
};
} // namespace

// A result above limit means the text nests deeper than limit. For any limit of zero or more, the
// result is at most limit + 1, because each readChild call enters at most one level.
int xmlNestingDepth (const juce::String& text, int limit)
{
    return NestingScan (text, limit).run();
}
} // namespace vellanor

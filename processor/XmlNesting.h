#pragma once

#include <algorithm>
#include <cstring>

namespace vellanor
{
// A saved state nests two deep (the root and its PARAM elements); anything
// far deeper is damage, and JUCE's parser would spend a stack frame per level.
inline constexpr int deepestStateNesting = 16;

namespace detail
{
inline const char* skipPast (const char* text, const char* terminator)
{
    const auto* found = std::strstr (text, terminator);
    return found == nullptr ? nullptr : found + std::strlen (terminator);
}

inline bool startsWith (const char* text, const char* prefix)
{
    return std::strncmp (text, prefix, std::strlen (prefix)) == 0;
}

// Steps over the inside of a tag up to its '>', lowering depth for an empty
// element's "/>"; null when the text ends first.
inline const char* skipTag (const char* text, int& depth)
{
    while (*text != 0)
    {
        const auto c = *text;

        if (c == '"' || c == '\'')
        {
            text = std::strchr (text + 1, c);

            if (text == nullptr)
                return nullptr;

            ++text;
        }
        else if (startsWith (text, "<!--"))
        {
            text = skipPast (text + 4, "-->");
        }
        else if (startsWith (text, "<?"))
        {
            text = skipPast (text + 2, "?>");
        }
        else if (c == '/' && text[1] == '>')
        {
            --depth;
            return text + 2;
        }
        else if (c == '>')
        {
            return text + 1;
        }
        else
        {
            ++text;
        }

        if (text == nullptr)
            return nullptr;
    }

    return nullptr;
}
} // namespace detail

// How deep the elements of a zero-terminated XML text nest, stepping over
// comments, CDATA sections, processing instructions and quoted attribute
// values as JUCE's parser does. Every '<' that could open an element counts,
// so the result is never less than the depth the parser would reach. Counting
// stops as soon as it passes limit, and where the parser stops: at the end of
// the first element.
inline int xmlNestingDepth (const char* text, int limit)
{
    int depth = 0, deepest = 0;

    while (text != nullptr && *text != 0 && (deepest == 0 || depth > 0))
    {
        if (*text != '<')
            ++text;
        else if (detail::startsWith (text, "<!--"))
            text = detail::skipPast (text + 4, "-->");
        else if (detail::startsWith (text, "<![CDATA["))
            text = detail::skipPast (text + 9, "]]>");
        else if (detail::startsWith (text, "<?"))
            text = detail::skipPast (text + 2, "?>");
        else if (text[1] == '/')
        {
            depth = std::max (0, depth - 1);
            text = detail::skipPast (text + 2, ">");
        }
        else
        {
            deepest = std::max (deepest, ++depth);

            if (deepest > limit)
                break;

            text = detail::skipTag (text + 1, depth);
        }
    }

    return deepest;
}
} // namespace vellanor

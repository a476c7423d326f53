// Texts of the documents as the tests of this folder compare them.
#pragma once

#include <string>

// The text with every run of blanks and line ends as one space, so that a
// sentence reads the same whichever way the document wraps it.
inline std::string Flat(const std::string& text)
{
    std::string flat;
    for (const char c : text)
    {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (!blank)
            flat += c;
        else if (!flat.empty() && flat.back() != ' ')
            flat += ' ';
    }
    return flat;
}

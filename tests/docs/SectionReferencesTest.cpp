// Every section the documents refer to by its quoted title is there: in the
// integration guide, its own sections; in the README and the API reference,
// their own, and the guide's where they name INTEGRATING.md. A reference is
// a quoted title after "see ", "of " or "INTEGRATING.md, ", or before
// "below" or "above"; quoted error texts and log lines (with a ':', a "..."
// or a closing '.') are none.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DocText.h"

namespace section_references
{

std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The titles of a Markdown text's headings, without their '#'s.
std::set<std::string> Titles(const std::string& text)
{
    std::set<std::string> titles;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        const size_t marks = line.find_first_not_of('#');
        if (marks > 0 && marks != std::string::npos && line[marks] == ' ')
            titles.insert(line.substr(marks + 1));
    }
    return titles;
}

// A section a text refers to: its title, and whether it is the guide's.
struct SReference
{
    std::string title;
    bool guide;
};

std::vector<SReference> References(const std::string& text)
{
    // Line ends and the blanks of a title broken across lines as one space.
    const std::string flat = Flat(text);
    static const std::regex reference(
        R"re((see |of |INTEGRATING\.md, )"([A-Z][^"]{0,60})"|"([A-Z][^"]{0,60})",? (below|above))re");
    std::vector<SReference> found;
    for (std::sregex_iterator it(flat.begin(), flat.end(), reference), end; it != end; ++it)
    {
        const std::string title = (*it)[2].matched ? (*it)[2].str() : (*it)[3].str();
        if (title.find(':') != std::string::npos || title.find("...") != std::string::npos || title.back() == '.')
            continue;
        found.push_back({title, (*it)[1].str() == "INTEGRATING.md, "});
    }
    return found;
}

TEST(SectionReferencesTest, EveryQuotedSectionTitleIsASectionOfItsDocument)
{
    const std::string guide = ReadText(INTEGRATING_MD);
    ASSERT_FALSE(guide.empty()) << INTEGRATING_MD;
    const std::set<std::string> guideTitles = Titles(guide);
    for (const char* path : {INTEGRATING_MD, README_MD, API_MD})
    {
        SCOPED_TRACE(path);
        const std::string text = ReadText(path);
        ASSERT_FALSE(text.empty());
        const std::set<std::string> own = Titles(text);
        const std::vector<SReference> references = References(text);
        EXPECT_FALSE(references.empty()) << "no reference found: the pattern no longer reads the document";
        for (const SReference& r : references)
            EXPECT_EQ((r.guide ? guideTitles : own).count(r.title), 1u)
                << "\"" << r.title << "\" is no section of " << (r.guide ? INTEGRATING_MD : path);
    }
}

} // namespace section_references

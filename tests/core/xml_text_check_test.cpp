// The check before the MusicXML text page writes its text: a well-formed text
// passes, and for one that is not, the parser's problem is told in words of the
// language shown with the line and column where it stands.
#include "test_support.h"

#include "core/files/xml_text_check.h"
#include "core/dictionary/dictionary.h"

#include <gtest/gtest.h>

namespace {

const QString scoreHead = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<score-partwise version=\"3.1\">\n"
                                         "  <part-list/>\n");

} // namespace

// A comment and blank lines after the root element, a DOCTYPE and letters beyond ASCII must all
// pass, unlike an element or loose words after the root.
TEST(XmlTextCheck, WellFormedTextsPass)
{
    const QString cases[] = {
        scoreHead + "</score-partwise>\n",
        scoreHead + "</score-partwise>\n<!-- a comment after it -->\n\n",
        "<!DOCTYPE score-partwise>\n<score-partwise><part-list/></score-partwise>",
        QString::fromUtf8("<score-partwise><work-title>Sæterjentens søndag</work-title></score-partwise>"),
    };
    for (const QString &text : cases) {
        // Names the failing input in the test output, since the cases share one assertion.
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(xmlTextProblem(text).has_value());
    }
}

TEST(XmlTextCheck, AProblemIsToldWithItsPlace)
{
    testsupport::coreApp();
    // The language in use is kept here and restored at the end, so tests that run later see the
    // language they started with.
    const QString before = shownDictionary().language();
    shownDictionary().setDictionary("English");
    // line and column are 1-based. words is the key whose shown text the problem must carry.
    struct Case {
        const char *what;
        QString text;
        TextKey words;
        int line;
        int column;
    };
    // Worked example for the last case: in "<t>æøå</u></a>" the 'u' of the wrong end tag is the
    // ninth character. Counted in UTF-8 bytes it would be the twelfth, since each of æ, ø and å
    // takes two bytes.
    const Case cases[] = {
        // What the testers typed: an element opened after the score's end and never closed.
        {"unclosed element after the end", scoreHead + "</score-partwise>\n<oops>", TextKey::xmlProblemTagMismatch, 5,
         6},
        // A closed one the parser would take without a word.
        {"second element", scoreHead + "</score-partwise>\n<oops/>", TextKey::xmlProblemOutsideRoot, 5, 2},
        {"loose words after the end", scoreHead + "</score-partwise>\nhello", TextKey::xmlProblemOutsideRoot, 5, 1},
        {"end tag of another element", scoreHead + "  <part id=\"P1\"></measure>\n</score-partwise>",
         TextKey::xmlProblemTagMismatch, 4, 19},
        {"broken start tag", scoreHead + "  <part id=\"P1\"\n</score-partwise>", TextKey::xmlProblemBadTag, 5, 1},
        {"attribute without quotes", scoreHead + "  <part id=P1/>\n</score-partwise>", TextKey::xmlProblemBadAttribute,
         4, 12},
        {"comment never ended", scoreHead + "<!-- left open\n</score-partwise>", TextKey::xmlProblemBadMarkup, 4, 5},
        {"nothing but blanks", "  \n ", TextKey::xmlProblemNoElement, 2, 2},
        {"nothing but a comment", "<!-- only this -->", TextKey::xmlProblemNoElement, 1, 19},
        // Columns count characters as the field shows them, not bytes.
        {"after letters beyond ASCII", QString::fromUtf8("<a>\n<t>æøå</u></a>"), TextKey::xmlProblemTagMismatch, 2,
         9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<XmlTextProblem> problem = xmlTextProblem(c.text);
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->words, shownText(c.words));
        EXPECT_EQ(problem->line, c.line);
        EXPECT_EQ(problem->column, c.column);
        // Beside the translated words, the parser's own message must also be kept.
        EXPECT_FALSE(problem->parserText.isEmpty());
    }
    shownDictionary().setDictionary(before);
}

TEST(XmlTextCheck, TheProblemIsWordedInTheLanguageShown)
{
    const QString before = shownDictionary().language();
    // The same broken text as the first case above, so each language gives its tag-mismatch words.
    const QString broken = scoreHead + "</score-partwise>\n<oops>";
    // Only the opening of each translation is compared, so the rest of the wording can change
    // without breaking the test.
    const std::pair<const char *, const char *> cases[] = {
        {"English", "An end tag does not match"},
        {"Fran\u00e7ais", "Une balise de fin"},
        {"Deutsch", "Ein End-Tag passt nicht"},
        {"Norsk", "En slutt-tagg passer ikke"},
        {"Svensk", "En sluttagg passar inte"},
    };
    for (const auto &[language, start] : cases) {
        SCOPED_TRACE(language);
        shownDictionary().setDictionary(QString::fromUtf8(language));
        const std::optional<XmlTextProblem> problem = xmlTextProblem(broken);
        ASSERT_TRUE(problem.has_value());
        // On failure, prints the words actually given.
        EXPECT_TRUE(problem->words.startsWith(QString::fromUtf8(start))) << problem->words.toStdString();
    }
    shownDictionary().setDictionary(before);
}

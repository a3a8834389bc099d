#pragma once
// Small routines over the parsed MusicXML tree. Elements are matched by their
// local name (any namespace prefix ignored), exactly and case-sensitively, and
// only direct element children count as children.
#include <QString>

#include <pugixml.hpp>

#include <optional>
#include <string>

// The name of element without its namespace prefix ("" for a null node).
inline const char *xmlLocalName(pugi::xml_node element)
{
    // Element names are short and rarely prefixed; this runs for every element read.
    const char *name = element.name();
    const char *local = name;
    for (const char *p = name; *p; ++p) {
        if (*p == ':') {
            local = p + 1;
        }
    }
    return local;
}

// Whether a name equals a literal; stops at the first difference.
template <size_t N>
inline bool xmlNameIs(const char *name, const char (&literal)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (name[i] != literal[i]) {
            return false;
        }
    }
    return true;
}

// Whether element's local name equals name.
bool xmlIsNamed(pugi::xml_node element, const char *name);
// The first direct child element named name; a null node when there is none.
pugi::xml_node xmlFirstChild(pugi::xml_node element, const char *name);
// All text inside element, nested elements included, joined without separators.
QString xmlText(pugi::xml_node element);
// The same text; one-letter texts (steps, octaves) share one stored copy each.
QString xmlShortText(pugi::xml_node element);
// A QString of a UTF-8 text; the short words MusicXML repeats on every
// element (attribute names, "start", "stop", numbers) share one stored copy.
QString xmlInternedText(const char *text);
// The same text as UTF-8 bytes.
std::string xmlTextUtf8(pugi::xml_node element);
// The element written out as compact XML text (for error messages).
QString xmlToString(pugi::xml_node element);

// The integer a text spells (blanks around it allowed); nothing when it spells none or overflows.
std::optional<int> parseXmlInteger(const char *text);
std::optional<int> parseXmlInteger(const QString &text);
// The integer written at the start of text ("12a" gives 12); nothing when it starts with none.
std::optional<int> leadingXmlInteger(const QString &text);
std::optional<int> leadingXmlInteger(const char *text);

// Integer of the text of the first child named name; 0 when missing or not an integer.
int xmlIntValue(pugi::xml_node element, const char *name);
// Text of the first child named name; defaultValue when there is none.
QString xmlStringValue(pugi::xml_node element, const char *name, const QString &defaultValue = QString());
// Integer value of an attribute; defaultValue when missing or not an integer.
int xmlIntAttribute(pugi::xml_node element, const char *name, int defaultValue = 0);
// Value of an attribute; defaultValue when missing.
QString xmlStringAttribute(pugi::xml_node element, const char *name, const QString &defaultValue = QString());
// The enclosing element; raises "xmlParentElement : <name> : <error>".
pugi::xml_node xmlParentElement(pugi::xml_node element);
// The first child named part-list; raises "xmlSubElement : <name> : part-list : <error>".
pugi::xml_node xmlSubElement(pugi::xml_node element);
// The score-part of a part list with the given id; raises "xmlFindSubElement : <name> : score-part : <error>".
pugi::xml_node xmlFindSubElement(pugi::xml_node partList, const QString &id);
// The work title ("" without a work child); raises "xmlSubElementStringValue : <name> : work : work-title : <error>".
QString xmlSubElementStringValue(pugi::xml_node element);

// Iterates the direct element children of a node.
template <typename F>
void forEachChildElement(pugi::xml_node element, F &&f)
{
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) {
            f(c);
        }
    }
}

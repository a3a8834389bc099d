#pragma once
// Small routines over the parsed MusicXML tree, and the parsed document itself.
// Elements are matched by their local name (any namespace prefix ignored),
// exactly and case-sensitively, and only direct element children count as
// children. Everything goes through pugixml's public functions.
#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// Marks the small helpers that run for every element read: the compiler is
// told to put them in place rather than leave calls to them.
#if defined(__GNUC__)
#define XML_HOT_INLINE inline __attribute__((always_inline))
#else
#define XML_HOT_INLINE inline
#endif

// A score's parsed document. The text of an element is kept in the element
// itself where it is the element's first content (pugixml's embedded text, as
// child_value() and text() read it), not in a text node below it: about half
// the nodes a score would have, and one step less to each text. The helpers
// below read either way of keeping text.
class MusicXml {
public:
    // How every score text is parsed.
    static constexpr unsigned parseOptions = pugi::parse_default | pugi::parse_embed_pcdata;

    // Parses text; on a parse error logs it and keeps no root (error() tells why).
    explicit MusicXml(const QString &text);
    // Parses UTF-8 bytes in place: the document keeps them, with no copy.
    explicit MusicXml(QByteArray utf8);
    ~MusicXml();

    bool hasRoot() const { return !rootElement.empty(); }
    // The root element; raises when the text did not parse.
    pugi::xml_node root() const;
    const pugi::xml_document &document() const { return *doc; }
    QString error() const { return parseError; }

private:
    void _parsed(const pugi::xml_parse_result &result);

    QByteArray bytes; // the parsed text when the document was made from bytes
    std::unique_ptr<pugi::xml_document> doc;
    pugi::xml_node rootElement;
    QString parseError;
};

// Whether two texts are equal; compares in place, as the texts compared are a few letters long.
XML_HOT_INLINE bool xmlSameText(const char *a, const char *b)
{
    while (*a && *a == *b) {
        ++a, ++b;
    }
    return *a == *b;
}

// The name of element as written, namespace prefix included ("" for a null node).
XML_HOT_INLINE const char *xmlQualifiedName(pugi::xml_node element) { return element.name(); }

// The part of a qualified name after its last ':' (the name itself without one).
inline const char *xmlLocalPart(const char *name)
{
    const char *p = name;
    while (*p && *p != ':') {
        ++p;
    }
    if (!*p) {
        return name;
    }
    const char *local = ++p;
    for (; *p; ++p) {
        if (*p == ':') {
            local = p + 1;
        }
    }
    return local;
}

// The name of element without its namespace prefix ("" for a null node).
inline const char *xmlLocalName(pugi::xml_node element) { return xmlLocalPart(xmlQualifiedName(element)); }

// Offers element's name to match, which gives whether it knows the name (and
// must do nothing when it does not). The name as written goes first: a name
// without prefix is its own local name, and one with a prefix equals no name
// match knows, so only then is the prefix taken off and the local name offered.
// Saves looking for a prefix in every name read. False when neither was known.
template <typename F>
bool xmlMatchLocalName(pugi::xml_node element, F &&match)
{
    const char *name = xmlQualifiedName(element);
    if (match(name)) {
        return true;
    }
    const char *local = xmlLocalPart(name);
    return local != name && match(local);
}

namespace xmldetail {
template <size_t N, size_t... I>
XML_HOT_INLINE bool sameBytes(const char *name, const char (&literal)[N], std::index_sequence<I...>)
{
    return ((name[I] == literal[I]) && ...);
}
} // namespace xmldetail

// Whether a name equals a literal; stops at the first difference, so never
// reads past the end of a shorter name. Written out byte by byte (no loop):
// every element read is matched against several names.
template <size_t N>
XML_HOT_INLINE bool xmlNameIs(const char *name, const char (&literal)[N])
{
    return xmldetail::sameBytes(name, literal, std::make_index_sequence<N>{});
}

// Whether element's local name equals name.
bool xmlIsNamed(pugi::xml_node element, const char *name);
// The first direct child element named name; a null node when there is none.
pugi::xml_node xmlFirstChild(pugi::xml_node element, const char *name);
// Takes element and all it holds out of its document, freeing their memory, without
// recursion however deeply the document nests (pugixml's own removal recurses).
void xmlRemove(pugi::xml_node element);
// All text inside element, nested elements included, joined without separators.
QString xmlText(pugi::xml_node element);
// The text of element when it is one piece (its embedded text and no child,
// or no embedded text and one text child); nullptr otherwise. Nearly every
// element read holds exactly one piece of text.
XML_HOT_INLINE const char *xmlSingleText(pugi::xml_node element)
{
    // Every step through the tree is a call into pugixml: the type of a null
    // node (node_null) also tells that there is none.
    const pugi::xml_node first = element.first_child();
    const pugi::xml_node_type type = first.type();
    if (type == pugi::node_null) {
        return element.value();
    }
    if ((type == pugi::node_pcdata || type == pugi::node_cdata) && first.next_sibling().type() == pugi::node_null
        && !*element.value()) {
        return first.value();
    }
    return nullptr;
}
namespace xmldetail {
// The one stored copy of a one-letter text of an ASCII character c (below 128).
const QString &asciiLetter(unsigned char c);
} // namespace xmldetail
// The same text; one-letter texts (steps, octaves) share one stored copy each.
XML_HOT_INLINE QString xmlShortText(pugi::xml_node element)
{
    if (const char *t = xmlSingleText(element)) {
        const auto *v = reinterpret_cast<const unsigned char *>(t);
        if (v[0] && !v[1] && v[0] < 128) {
            return xmldetail::asciiLetter(v[0]);
        }
        return QString::fromUtf8(t);
    }
    return xmlText(element);
}
// A QString of a UTF-8 text; the short words MusicXML repeats on every
// element (attribute names, "start", "stop", numbers up to 9999) share one stored copy.
QString xmlInternedText(const char *text);
// The same text as UTF-8 bytes.
std::string xmlTextUtf8(pugi::xml_node element);
// The text of an element (as xmlTextUtf8) without a copy when it is one piece,
// as nearly every element read holds; valid while the object and the document live.
class XmlTextView {
public:
    XML_HOT_INLINE explicit XmlTextView(pugi::xml_node element) : text(xmlSingleText(element))
    {
        if (!text) {
            join(element);
        }
    }
    const char *c_str() const { return text; }
    bool operator==(const char *other) const { return xmlSameText(text, other); }

private:
    void join(pugi::xml_node element);
    // Only made for a text in several pieces.
    std::unique_ptr<std::string> joined;
    const char *text;
};
// The element written out as compact XML text (for error messages).
QString xmlToString(pugi::xml_node element);

namespace xmldetail {
// parseXmlInteger for any text.
std::optional<int> parseIntegerText(const char *text);
} // namespace xmldetail
// The integer a text spells (blanks around it allowed); nothing when it spells none or overflows.
XML_HOT_INLINE std::optional<int> parseXmlInteger(const char *text)
{
    // Durations, voices, numbers and alters are nearly always one or two bare digits.
    if (text && text[0] >= '0' && text[0] <= '9') {
        if (text[1] == '\0') {
            return text[0] - '0';
        }
        if (text[1] >= '0' && text[1] <= '9' && text[2] == '\0') {
            return (text[0] - '0') * 10 + (text[1] - '0');
        }
    }
    return xmldetail::parseIntegerText(text);
}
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

// The value of the attribute called name; nullptr when element has none.
inline const char *xmlAttributeValue(pugi::xml_node element, const char *name)
{
    const pugi::xml_attribute a = element.attribute(name);
    // A value that is not empty belongs to an attribute that is there.
    const char *value = a.value();
    return *value || a ? value : nullptr;
}

// Calls f(name, value) for each attribute of element, in document order.
template <typename F>
void forEachAttribute(pugi::xml_node element, F &&f)
{
    // An attribute has a name; the null attribute after the last has "".
    for (pugi::xml_attribute a = element.first_attribute();; a = a.next_attribute()) {
        const char *name = a.name();
        if (!*name) {
            break;
        }
        f(name, a.value());
    }
}

// Iterates the direct element children of a node.
template <typename F>
void forEachChildElement(pugi::xml_node element, F &&f)
{
    for (pugi::xml_node c = element.first_child();; c = c.next_sibling()) {
        const pugi::xml_node_type type = c.type();
        if (type == pugi::node_null) {
            break;
        }
        if (type == pugi::node_element) {
            f(c);
        }
    }
}

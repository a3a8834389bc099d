#include "core/files/xml_text_check.h"

#include "core/dictionary/dictionary.h"

#include <QByteArray>

#include <algorithm>
#include <cctype>

#include <pugixml.hpp>

namespace {

TextKey xmlCheckProblemKey(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_end_element_mismatch:
        return TextKey::xmlProblemTagMismatch;
    case pugi::status_unrecognized_tag:
    case pugi::status_bad_start_element:
    case pugi::status_bad_end_element:
        return TextKey::xmlProblemBadTag;
    case pugi::status_bad_attribute:
        return TextKey::xmlProblemBadAttribute;
    case pugi::status_bad_pi:
    case pugi::status_bad_comment:
    case pugi::status_bad_cdata:
    case pugi::status_bad_doctype:
    case pugi::status_bad_pcdata:
        return TextKey::xmlProblemBadMarkup;
    case pugi::status_no_document_element:
        return TextKey::xmlProblemNoElement;
    default:
        return TextKey::xmlProblemOther;
    }
}

// The line and column of a byte offset into the UTF-8 text, both from 1; the column counts
// characters as the field shows them.
XmlTextProblem xmlCheckProblemAt(const QByteArray &utf8, std::ptrdiff_t offset, TextKey key, const QString &parserText)
{
    const qsizetype end = std::clamp<qsizetype>(qsizetype(offset), 0, utf8.size());
    const QString before = QString::fromUtf8(utf8.constData(), end);
    const qsizetype lineStart = before.lastIndexOf(QLatin1Char('\n')) + 1;
    return {shownText(key), int(before.count(QLatin1Char('\n'))) + 1, int(before.size() - lineStart) + 1, parserText};
}

bool xmlCheckHasWords(const pugi::xml_node node)
{
    return !QString::fromUtf8(node.value()).trimmed().isEmpty();
}

} // namespace

std::optional<XmlTextProblem> xmlTextProblem(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    pugi::xml_document document;
    // As the page reads a score: with declaration, doctype, comments and blank text kept.
    const pugi::xml_parse_result parsed = document.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()),
                                                               pugi::parse_full, pugi::encoding_utf8);
    if (!parsed) {
        return xmlCheckProblemAt(utf8, parsed.offset, xmlCheckProblemKey(parsed.status),
                                 QString::fromUtf8(parsed.description()));
    }
    // The parser takes a second element or loose words beside the first; XML does not. Read as a
    // fragment, the loose words are kept where they can be found.
    pugi::xml_document fragment;
    if (!fragment.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()), pugi::parse_full | pugi::parse_fragment,
                              pugi::encoding_utf8)) {
        return std::nullopt; // read whole just now: cannot happen
    }
    bool element = false;
    for (const pugi::xml_node node : fragment.children()) {
        const bool loose = (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) && xmlCheckHasWords(node);
        if (loose || (node.type() == pugi::node_element && element)) {
            // Loose words are shown where they start, past the line break before them.
            std::ptrdiff_t at = node.offset_debug();
            for (const char *c = node.value(); loose && *c && std::isspace(static_cast<unsigned char>(*c)); ++c) {
                ++at;
            }
            return xmlCheckProblemAt(utf8, at, TextKey::xmlProblemOutsideRoot,
                                     QStringLiteral("content outside the document element"));
        }
        element = element || node.type() == pugi::node_element;
    }
    if (!element) {
        return xmlCheckProblemAt(utf8, std::ptrdiff_t(utf8.size()), TextKey::xmlProblemNoElement,
                                 QStringLiteral("no document element"));
    }
    return std::nullopt;
}

/*
 * Parses MusicXML text or UTF-8 bytes in place with pugixml. A failure is recorded in parseError
 * rather than thrown, and root() throws it later. The free helpers find children by local name,
 * gather text without recursion, and parse integers strictly or by leading digits. They also hand
 * out shared QStrings for common attribute words, ASCII letters and numbers 0 to 9999. Lookups
 * that find no part-list, score-part or work-title throw std::runtime_error.
 */
#include "core/reading/music_xml.h"

#include "core/base/logging.h"
#include "core/base/read_problem.h"

#include <QStringEncoder>

#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

[[noreturn]] void raiseXmlError(const QString &text) { throw std::runtime_error(text.toStdString()); }

// Walks the subtree without recursion: a hostile document may nest elements
// far deeper than the stack would allow. An element's embedded text is its
// first content, so it goes before its children's.
void appendText(pugi::xml_node element, std::string &out)
{
    out += element.value();
    pugi::xml_node c = element.first_child();
    while (c) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            out += c.value();
        } else if (c.type() == pugi::node_element) {
            out += c.value();
            if (c.first_child()) {
                c = c.first_child();
                continue;
            }
        }
        // The walk climbs until it reaches a node with a next sibling. It stops at element, so it
        // never steps into element's own siblings.
        while (c && !c.next_sibling() && c != element) {
            c = c.parent();
        }
        if (!c || c == element) {
            break;
        }
        c = c.next_sibling();
    }
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

MusicXml::MusicXml(const QString &text) : doc(std::make_unique<pugi::xml_document>())
{
    // The text is encoded straight into a buffer the document takes over and
    // parses in place: no second copy of a score of many megabytes.
    const size_t capacity = static_cast<size_t>(text.size()) * 3 + 1;
    // The buffer comes from pugixml's own allocator because load_buffer_inplace_own hands it to
    // the document, which frees it the same way.
    auto *buffer = static_cast<char *>(pugi::get_memory_allocation_function()(capacity));
    if (!buffer) {
        parseError = QStringLiteral("out of memory for a text of ") + QString::number(text.size()) + QStringLiteral(" characters");
        logLine(QStringLiteral("class MusicXml - ") + parseError);
        // rootElement stays empty, so root() throws later.
        return;
    }
    QStringEncoder encoder(QStringEncoder::Utf8);
    char *end = encoder.appendToBuffer(buffer, text);
    // The real encoded length, end - buffer, is passed rather than the capacity.
    _parsed(doc->load_buffer_inplace_own(buffer, static_cast<size_t>(end - buffer),
                                         parseOptions, pugi::encoding_utf8));
}

// Parsing in place leaves the nodes pointing into bytes, so bytes must stay alive, unchanged, as
// long as doc.
MusicXml::MusicXml(QByteArray utf8) : bytes(std::move(utf8)), doc(std::make_unique<pugi::xml_document>())
{
    // data() of bytes no one else holds: parsed where they lie.
    _parsed(doc->load_buffer_inplace(bytes.data(), static_cast<size_t>(bytes.size()),
                                     parseOptions, pugi::encoding_utf8));
}

void MusicXml::_parsed(const pugi::xml_parse_result &result)
{
    if (!result) {
        parseError = QString::fromUtf8(result.description()) + QStringLiteral(" at offset ")
                     + QString::number(result.offset);
        logLine(QStringLiteral("class MusicXml - ") + parseError);
        return;
    }
    rootElement = doc->document_element();
    // A parse can succeed without any element, and that is treated as a failure too.
    if (rootElement.empty()) {
        parseError = QStringLiteral("the document has no root element");
        logLine(QStringLiteral("class MusicXml - ") + parseError);
    }
}

MusicXml::~MusicXml() = default;

pugi::xml_node MusicXml::root() const
{
    if (rootElement.empty()) {
        // Construction never throws. The recorded parseError is reported here, on the first use of
        // the root.
        throw ReadProblemError(ReadProblem::notXml,
                               QStringLiteral("MusicXml: the text is not an XML document (") + parseError + QLatin1Char(')'));
    }
    return rootElement;
}

// The local name is compared exactly, case included.
bool xmlIsNamed(pugi::xml_node element, const char *name) { return std::strcmp(xmlLocalName(element), name) == 0; }

pugi::xml_node xmlFirstChild(pugi::xml_node element, const char *name)
{
    pugi::xml_node found;
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        // Only element children count; text and comments are skipped. The result is a null node
        // when none matches.
        if (c.type() == pugi::node_element && xmlIsNamed(c, name)) {
            return c;
        }
    }
    return found;
}

void xmlRemove(pugi::xml_node element)
{
    // A null node, or one without a parent (such as the document itself), is left alone.
    if (!element || !element.parent()) {
        return;
    }
    // Leaves first, from the last: each node is taken out once it holds nothing.
    pugi::xml_node at = element;
    // Each remove_child call takes out a node that has no children left, so no call descends into
    // a subtree, however deep. The walk then goes on from that node's parent.
    for (;;) {
        while (const pugi::xml_node last = at.last_child()) {
            at = last;
        }
        pugi::xml_node parent = at.parent();
        parent.remove_child(at);
        if (at == element) {
            return;
        }
        at = parent;
    }
}

std::string xmlTextUtf8(pugi::xml_node element)
{
    // When xmlSingleText gives a pointer, it is returned as it is. Otherwise the text of the whole
    // subtree is joined in document order.
    if (const char *t = xmlSingleText(element)) {
        return t;
    }
    std::string out;
    appendText(element, out);
    return out;
}

void XmlTextView::join(pugi::xml_node element)
{
    // text points into joined, so it stays valid only while this view keeps joined. Another join
    // replaces both.
    joined = std::make_unique<std::string>();
    appendText(element, *joined);
    text = joined->c_str();
}

QString xmlText(pugi::xml_node element)
{
    if (const char *t = xmlSingleText(element)) {
        return QString::fromUtf8(t);
    }
    std::string out;
    appendText(element, out);
    return QString::fromStdString(out);
}

const QString &xmldetail::asciiLetter(unsigned char c)
{
    // Every note carries a step and an octave of one letter: sharing them saves
    // two allocations per note when reading and when the score is dropped.
    // The copies refer to static letters without a reference count, so
    // handing them out and dropping them costs no atomic operation either.
    static constexpr std::array<char16_t, 128> letters = [] {
        // The letters are static constexpr, so the raw-data strings below point into storage that
        // lasts as long as the program.
        std::array<char16_t, 128> a{};
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = static_cast<char16_t>(i);
        }
        return a;
    }();
    static const std::array<QString, 128> table = [] {
        std::array<QString, 128> t;
        for (size_t i = 0; i < 128; ++i) {
            t[i] = QString::fromRawData(reinterpret_cast<const QChar *>(&letters[i]), 1);
        }
        return t;
    }();
    // Bytes above 127 are masked into the table: 200 gives the string for 72.
    return table[c & 127];
}

namespace {
// Each number up to 9999 has at most four digits. The length is stored beside them, so no
// terminator is kept.
constexpr size_t storedNumbers = 10000;

struct NumberLetters {
    char16_t letters[storedNumbers][4];
    unsigned char length[storedNumbers];
};

constexpr NumberLetters makeNumberLetters()
{
    NumberLetters t{};
    for (size_t n = 0; n < storedNumbers; ++n) {
        char16_t reversed[4] = {};
        size_t count = 0;
        size_t v = n;
        // A do-while, so 0 still yields the digit "0".
        do {
            reversed[count++] = static_cast<char16_t>(u'0' + v % 10);
            v /= 10;
        } while (v > 0);
        for (size_t i = 0; i < count; ++i) {
            t.letters[n][i] = reversed[count - 1 - i];
        }
        t.length[n] = static_cast<unsigned char>(count);
    }
    return t;
}

// Built at compile time into constant storage, which the raw-data QStrings in numberTexts refer
// to.
constexpr NumberLetters numberLetters = makeNumberLetters();

// "0" to "9999" as texts that refer to the constant letters above.
const std::vector<QString> &numberTexts()
{
    static const std::vector<QString> texts = [] {
        std::vector<QString> t(storedNumbers);
        for (size_t n = 0; n < storedNumbers; ++n) {
            t[n] = QString::fromRawData(reinterpret_cast<const QChar *>(numberLetters.letters[n]), numberLetters.length[n]);
        }
        return t;
    }();
    return texts;
}
} // namespace

QString xmlInternedText(const char *text)
{
    static const std::array<QString, 26> words = {
        QStringLiteral("type"),      QStringLiteral("number"),    QStringLiteral("orientation"),
        QStringLiteral("placement"), QStringLiteral("start"),     QStringLiteral("stop"),
        QStringLiteral("continue"),  QStringLiteral("1"),         QStringLiteral("2"),
        QStringLiteral("3"),         QStringLiteral("above"),     QStringLiteral("below"),
        QStringLiteral("over"),      QStringLiteral("under"),     QStringLiteral("default-x"),
        QStringLiteral("default-y"), QStringLiteral("bezier-x"),  QStringLiteral("bezier-y"),
        QStringLiteral("line-type"), QStringLiteral("solid"),     QStringLiteral("dashed"),
        QStringLiteral("let-ring"),  QStringLiteral("color"),     QStringLiteral("id"),
        QStringLiteral("slur"),      QStringLiteral("tied")};
    const size_t length = std::strlen(text);
    // Measure numbers up to 9999: texts over constant letters, so a copy costs
    // no allocation and no reference count (one per measure of every score).
    if (length >= 1 && length <= 4 && (text[0] != '0' || length == 1)) {
        size_t value = 0;
        size_t i = 0;
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
            value = value * 10 + static_cast<size_t>(text[i] - '0');
        }
        // A short text that is not all digits goes on to the word lookup.
        if (i == length) {
            return numberTexts()[value];
        }
    }
    // The words by length, as bytes: a lookup compares a few words of the
    // text's length only, without going through QString.
    static constexpr size_t longestWord = 12;
    struct Bytes {
        char text[longestWord];
        size_t index;
    };
    // Each word is stored by its byte length. The longest is "orientation" at 11 bytes, which fits
    // the 12 slots.
    static const std::array<std::vector<Bytes>, longestWord> byLength = [] {
        std::array<std::vector<Bytes>, longestWord> t;
        for (size_t i = 0; i < words.size(); ++i) {
            const QByteArray latin = words[i].toLatin1();
            Bytes b{};
            std::memcpy(b.text, latin.constData(), static_cast<size_t>(latin.size()));
            b.index = i;
            t[static_cast<size_t>(latin.size())].push_back(b);
        }
        return t;
    }();
    // Texts of 12 bytes or more cannot be one of the words and are decoded directly.
    if (length < longestWord) {
        for (const Bytes &w : byLength[length]) {
            if (w.text[0] == text[0] && std::memcmp(w.text, text, length) == 0) {
                return words[w.index];
            }
        }
    }
    // Every other text is decoded into a new QString on each call.
    return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

QString xmlToString(pugi::xml_node element)
{
    std::ostringstream out;
    // format_raw writes no indentation and no line breaks.
    element.print(out, "", pugi::format_raw);
    return QString::fromStdString(out.str());
}

std::optional<int> xmldetail::parseIntegerText(const char *text)
{
    if (!text) {
        return std::nullopt;
    }
    // Blanks are space, tab, LF and CR, at either end.
    while (isBlank(*text)) {
        ++text;
    }
    const char *p = text;
    if (*p == '+' || *p == '-') {
        ++p;
    }
    if (*p < '0' || *p > '9') {
        return std::nullopt;
    }
    long long value = 0;
    // The sign is read after the leading blanks.
    const bool negative = *text == '-';
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // The loop stops once the magnitude passes INT_MAX + 1, so the long long never overflows
        // and "-2147483648" still fits.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            return std::nullopt;
        }
    }
    while (isBlank(*p)) {
        ++p;
    }
    // Anything after the trailing blanks rejects the text: "12a" gives nothing, " 12 " gives 12.
    if (*p != '\0') {
        return std::nullopt;
    }
    if (negative) {
        value = -value;
    }
    // "2147483648" stops at INT_MAX + 1 and is refused here. With a minus sign it becomes INT_MIN
    // and is accepted.
    if (value > INT_MAX || value < INT_MIN) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<int> parseXmlInteger(const QString &text)
{
    // Numbers are short: no conversion of the whole text is needed.
    char buffer[32];
    // Texts of 32 or more units take the full UTF-8 conversion.
    if (text.size() >= static_cast<qsizetype>(sizeof buffer)) {
        return parseXmlInteger(text.toUtf8().constData());
    }
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A non-ASCII unit becomes '?', which the parser rejects.
        buffer[i] = c < 128 ? static_cast<char>(c) : '?';
    }
    buffer[i] = '\0';
    return parseXmlInteger(buffer);
}

std::optional<int> leadingXmlInteger(const char *text)
{
    while (isBlank(*text)) {
        ++text;
    }
    // Only the sign and the digits are copied, and what follows is ignored: "12px" gives 12.
    char buffer[16];
    size_t n = 0;
    if (*text == '-' || *text == '+') {
        buffer[n++] = *text++;
    }
    const size_t digits = n;
    while (*text >= '0' && *text <= '9' && n < sizeof buffer - 1) {
        buffer[n++] = *text++;
    }
    // A text with no digits, such as "-", gives nothing. So does one with more digits than the
    // 15-byte buffer holds.
    if (n == digits || (*text >= '0' && *text <= '9')) {
        return std::nullopt;
    }
    buffer[n] = '\0';
    return parseXmlInteger(buffer);
}

std::optional<int> leadingXmlInteger(const QString &text) { return leadingXmlInteger(text.toUtf8().constData()); }

int xmlIntValue(pugi::xml_node element, const char *name)
{
    pugi::xml_node child = xmlFirstChild(element, name);
    // A missing child and an unparsable text both give 0.
    if (!child) {
        return 0;
    }
    return parseXmlInteger(xmlTextUtf8(child).c_str()).value_or(0);
}

QString xmlStringValue(pugi::xml_node element, const char *name, const QString &defaultValue)
{
    pugi::xml_node child = xmlFirstChild(element, name);
    return child ? xmlText(child) : defaultValue;
}

int xmlIntAttribute(pugi::xml_node element, const char *name, int defaultValue)
{
    const char *value = xmlAttributeValue(element, name);
    // A missing attribute and a malformed number both give defaultValue.
    if (!value) {
        return defaultValue;
    }
    return parseXmlInteger(value).value_or(defaultValue);
}

QString xmlStringAttribute(pugi::xml_node element, const char *name, const QString &defaultValue)
{
    const char *value = xmlAttributeValue(element, name);
    return value ? QString::fromUtf8(value) : defaultValue;
}

pugi::xml_node xmlParentElement(pugi::xml_node element)
{
    pugi::xml_node parent = element.parent();
    // The document node itself does not count as an enclosing element.
    if (!parent || parent.type() != pugi::node_element) {
        raiseXmlError(QStringLiteral("xmlParentElement : ") + QString::fromUtf8(xmlLocalName(element))
                      + QStringLiteral(" : the element has no enclosing element"));
    }
    return parent;
}

pugi::xml_node xmlSubElement(pugi::xml_node element)
{
    pugi::xml_node list = xmlFirstChild(element, "part-list");
    if (!list) {
        raiseXmlError(QStringLiteral("xmlSubElement : ") + QString::fromUtf8(xmlLocalName(element))
                      + QStringLiteral(" : part-list : the document has no part-list"));
    }
    return list;
}

pugi::xml_node xmlFindSubElement(pugi::xml_node partList, const QString &id)
{
    const QByteArray wanted = id.toUtf8();
    for (pugi::xml_node c = partList.first_child(); c; c = c.next_sibling()) {
        // The id is compared byte for byte in UTF-8.
        if (c.type() == pugi::node_element && xmlIsNamed(c, "score-part")
            && std::strcmp(c.attribute("id").value(), wanted.constData()) == 0) {
            return c;
        }
    }
    // raiseXmlError never returns, so no node is returned after it.
    raiseXmlError(QStringLiteral("xmlFindSubElement : ") + QString::fromUtf8(xmlLocalName(partList))
                  + QStringLiteral(" : score-part : no score-part has the id \"") + id + QStringLiteral("\""));
}

QString xmlSubElementStringValue(pugi::xml_node element)
{
    pugi::xml_node work = xmlFirstChild(element, "work");
    // A missing work gives an empty string, but a work without a work-title throws.
    if (!work) {
        return QString();
    }
    pugi::xml_node title = xmlFirstChild(work, "work-title");
    if (!title) {
        raiseXmlError(QStringLiteral("xmlSubElementStringValue : ") + QString::fromUtf8(xmlLocalName(element))
                      + QStringLiteral(" : work : work-title : the work has no work-title"));
    }
    return xmlText(title);
}

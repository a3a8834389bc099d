#include "core/reading/score_bytes.h"

#include "core/base/logging.h"

#include <gcrypt.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t none = std::size_t(-1);

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool startsWith(const char *b, std::size_t n, std::size_t at, std::string_view s)
{
    return at <= n && n - at >= s.size() && std::memcmp(b + at, s.data(), s.size()) == 0;
}

// Where the first needle at or after from ends; none when there is none.
std::size_t after(const char *b, std::size_t n, std::size_t from, std::string_view needle)
{
    if (from == none || from > n) {
        return none;
    }
    const void *hit = memmem(b + from, n - from, needle.data(), needle.size());
    return hit ? std::size_t(static_cast<const char *>(hit) - b) + needle.size() : none;
}

// Where the tag or declaration that opens at b[at] ends (after its '>'), quoted values passed
// over; none when it does not end, or holds a '<' (or a '[' where brackets are not allowed).
std::size_t tagEnd(const char *b, std::size_t n, std::size_t at, bool bracketsAllowed = true)
{
    char quote = 0;
    for (std::size_t j = at + 1; j < n; ++j) {
        const char c = b[j];
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return j + 1;
        } else if (c == '<' || (c == '[' && !bracketsAllowed)) {
            return none;
        }
    }
    return none;
}

// The name of the tag that opens at b[at], namespace prefix included.
std::string_view tagName(const char *b, std::size_t n, std::size_t at)
{
    std::size_t end = at + 1;
    while (end < n && !isSpace(b[end]) && b[end] != '/' && b[end] != '>') {
        ++end;
    }
    return {b + at + 1, end - at - 1};
}

bool localNameIsPart(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return (colon == std::string_view::npos ? name : name.substr(colon + 1)) == "part";
}

// Where the element named name, whose start tag ends at from, ends: after the first end tag of
// that name. An end tag inside a comment or a nested element of the same name makes a range that
// does not parse on its own, so the whole text is parsed then: the short way is safe.
std::size_t endOfElement(const char *b, std::size_t n, std::size_t from, std::string_view name)
{
    const std::string endTag = "</" + std::string(name);
    for (std::size_t at = from;;) {
        at = after(b, n, at, endTag);
        if (at == none) {
            return none;
        }
        std::size_t e = at;
        while (e < n && isSpace(b[e])) {
            ++e;
        }
        if (e < n && b[e] == '>') {
            return e + 1;
        }
    }
}

// Skips the prolog (declarations, comments, a document type that declares nothing of its
// own); where the root's start tag opens, or none.
std::size_t rootStart(const char *b, std::size_t n)
{
    std::size_t i = startsWith(b, n, 0, "\xEF\xBB\xBF") ? 3 : 0;
    for (;;) {
        while (i < n && isSpace(b[i])) {
            ++i;
        }
        if (i >= n || b[i] != '<') {
            return none;
        }
        if (startsWith(b, n, i, "<?")) {
            i = after(b, n, i + 2, "?>");
        } else if (startsWith(b, n, i, "<!--")) {
            i = after(b, n, i + 4, "-->");
        } else if (startsWith(b, n, i, "<!DOCTYPE")) {
            i = tagEnd(b, n, i, false);
        } else if (startsWith(b, n, i, "<!")) {
            return none;
        } else {
            return i;
        }
        if (i == none) {
            return none;
        }
    }
}

// The <part> children of the root element, as byte ranges; empty when the bytes hold anything
// the scan does not vouch for (the parser then reads the whole text and judges it).
std::vector<ByteRange> findParts(const char *b, std::size_t n)
{
    std::vector<ByteRange> parts;
    const std::size_t root = rootStart(b, n);
    std::size_t j = root == none ? none : tagEnd(b, n, root);
    if (j == none || b[j - 2] == '/') {
        return {};
    }
    for (std::size_t depth = 1; depth > 0;) {
        const void *lt = std::memchr(b + j, '<', n - j);
        if (!lt) {
            return {};
        }
        const std::size_t i = std::size_t(static_cast<const char *>(lt) - b);
        if (startsWith(b, n, i, "<!--")) {
            j = after(b, n, i + 4, "-->");
        } else if (startsWith(b, n, i, "<![CDATA[")) {
            j = after(b, n, i + 9, "]]>");
        } else if (startsWith(b, n, i, "<?")) {
            j = after(b, n, i + 2, "?>");
        } else if (startsWith(b, n, i, "<!")) {
            return {};
        } else if (startsWith(b, n, i, "</")) {
            j = tagEnd(b, n, i);
            --depth;
        } else {
            j = tagEnd(b, n, i);
            if (j == none) {
                return {};
            }
            const bool empty = b[j - 2] == '/';
            const std::string_view name = tagName(b, n, i);
            if (depth == 1 && localNameIsPart(name)) {
                j = empty ? j : endOfElement(b, n, j, name);
                if (j == none) {
                    return {};
                }
                parts.push_back({i, j});
            } else if (!empty) {
                ++depth;
            }
        }
        if (j == none) {
            return {};
        }
    }
    return parts;
}

// Whether the document's root holds a <part> child.
bool holdsPart(pugi::xml_node root)
{
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && xmlIsNamed(c, "part")) {
            return true;
        }
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- a document parsed elsewhere

DocumentParts::DocumentParts(pugi::xml_node root) : rootElement(root)
{
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && xmlIsNamed(c, "part")) {
            parts.push_back(c);
        }
    }
}

void DocumentParts::release(std::size_t k)
{
    xmlRemove(parts.at(k));
    parts[k] = pugi::xml_node();
}

// ---------------------------------------------------------------- the bytes split at their parts

// The SHA-256 worked out piece by piece. libgcrypt's uses the processor's SHA instructions
// where there are any: several times Qt's own on a large score. The library is in the process
// already (the system's logging client links it).
struct ScoreBytes::HashState {
    HashState()
    {
        static const bool ready = gcry_check_version(nullptr) != nullptr;
        if (!ready || gcry_md_open(&handle, GCRY_MD_SHA256, 0) != 0) {
            throw std::runtime_error("the hashing library could not be started");
        }
    }
    ~HashState() { gcry_md_close(handle); }
    HashState(const HashState &) = delete;
    HashState &operator=(const HashState &) = delete;
    void add(const char *data, std::size_t size) { gcry_md_write(handle, data, size); }
    QString hex()
    {
        const auto *digest = reinterpret_cast<const char *>(gcry_md_read(handle, GCRY_MD_SHA256));
        return QString::fromLatin1(QByteArray::fromRawData(digest, 32).toHex());
    }
    gcry_md_hd_t handle = nullptr;
};

ScoreBytes::ScoreBytes(QByteArray utf8, std::size_t helperFrom)
    : bytes(std::move(utf8)), text(bytes.data()), byteCount(std::size_t(bytes.size()))
{
    try {
        sha = std::make_unique<HashState>();
    } catch (const std::exception &e) {
        hashError = QString::fromUtf8(e.what());
    }
    const std::size_t size = byteCount;
    if (size >= helperFrom) {
        // The hash first: it needs nothing else, and this thread scans and parses the first part
        // meanwhile.
        helper = std::thread([this] { _helperWork(); });
    } else {
        _hashOn(size);
    }
    const std::vector<ByteRange> found = findParts(text, size);
    // The skeleton: the text with every part left out.
    std::size_t from = 0;
    for (const ByteRange &r : found) {
        aroundParts.append(text + from, qsizetype(r.begin - from));
        from = r.end;
    }
    if (!found.empty()) {
        aroundParts.append(text + from, qsizetype(size - from));
    }
    // The second thread looks at the parts only once the skeleton has vouched for them.
    for (const ByteRange &r : found) {
        partSlots.push_back({r, PartState::waiting, nullptr, {}});
    }
}

ScoreBytes::~ScoreBytes() { _stopHelper(); }

void ScoreBytes::_stopHelper()
{
    {
        std::lock_guard<std::mutex> held(lock);
        stopping = true;
    }
    changed.notify_all();
    if (helper.joinable()) {
        helper.join();
    }
}

void ScoreBytes::_hashOn(std::size_t end)
{
    // In pieces, so that each part can be parsed (in place) as soon as the hash has passed it.
    constexpr std::size_t piece = std::size_t(256) << 10;
    for (std::size_t at = 0;;) {
        const std::size_t next = std::min(end, at + piece);
        if (sha) {
            sha->add(text + at, next - at);
        }
        at = next;
        std::lock_guard<std::mutex> held(lock);
        hashedUpTo = at;
        const bool done = at == end;
        if (done) {
            digest = sha ? sha->hex() : QString();
        }
        changed.notify_all();
        if (done) {
            return;
        }
    }
}

void ScoreBytes::_helperWork()
{
    // Never stopped half-way: the whole text is parsed in place only once it is all hashed.
    _hashOn(byteCount);
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        // The first part nobody parses yet, when it is the one after the part being read.
        std::size_t k = 0;
        changed.wait(held, [&] {
            if (stopping || !splitHolds) {
                return stopping;
            }
            k = 0;
            while (k < partSlots.size() && partSlots[k].state != PartState::waiting) {
                ++k;
            }
            return k == partSlots.size() || k <= reading + 1;
        });
        if (stopping || k == partSlots.size()) {
            return;
        }
        _parsePartHere(k, held);
    }
}

void ScoreBytes::_parsePartHere(std::size_t k, std::unique_lock<std::mutex> &held)
{
    PartSlot &slot = partSlots[k];
    slot.state = PartState::parsing;
    // The parse changes the bytes: the hash must have read them first.
    changed.wait(held, [&] { return hashedUpTo >= slot.range.end; });
    held.unlock();
    QString error;
    std::unique_ptr<pugi::xml_document> doc = _parsePart(k, error);
    held.lock();
    slot.state = doc ? PartState::parsed : PartState::failed;
    slot.doc = std::move(doc);
    slot.error = error;
    changed.notify_all();
}

std::unique_ptr<pugi::xml_document> ScoreBytes::_parsePart(std::size_t k, QString &error)
{
    const ByteRange r = partSlots[k].range;
    try {
        auto doc = std::make_unique<pugi::xml_document>();
        const pugi::xml_parse_result result =
            doc->load_buffer_inplace(text + r.begin, r.end - r.begin, MusicXml::parseOptions, pugi::encoding_utf8);
        if (!result) {
            error = QString::fromUtf8(result.description()) + QStringLiteral(" at offset ")
                    + QString::number(qint64(r.begin) + result.offset);
            return nullptr;
        }
        // Exactly the part element the scan found (a skeleton that parses vouches for it).
        const pugi::xml_node element = doc->first_child();
        if (element.type() != pugi::node_element || element.next_sibling() || !xmlIsNamed(element, "part")) {
            error = QStringLiteral("the part at offset ") + QString::number(r.begin) + QStringLiteral(" is no element");
            return nullptr;
        }
        return doc;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        return nullptr;
    }
}

QString ScoreBytes::hash()
{
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [&] { return hashedUpTo == byteCount; });
    if (!hashError.isEmpty()) {
        throw std::runtime_error(hashError.toStdString());
    }
    return digest;
}

DocumentParts &ScoreBytes::_wholeParts()
{
    if (!wholeXml) {
        // Once the hash is known and no part is being parsed, the bytes are free to parse in place.
        _stopHelper();
        wholeXml = std::make_unique<MusicXml>(std::move(bytes));
    }
    if (!whole) {
        whole = std::make_unique<DocumentParts>(wholeXml->root());
    }
    return *whole;
}

bool ScoreBytes::_splitHolds()
{
    if (whole || partSlots.empty()) {
        return false;
    }
    if (!skeleton) {
        skeleton = std::make_unique<MusicXml>(std::move(aroundParts));
        // A skeleton that does not parse, or still holds a part, is no split to trust.
        if (!skeleton->hasRoot() || holdsPart(skeleton->root())) {
            logLine(QStringLiteral("ScoreBytes : the parts could not be told apart; the text is read as a whole"));
            _stopHelper();
            partSlots.clear();
            return false;
        }
        // No part is parsed (in place) before this: until now the whole text might have been.
        std::lock_guard<std::mutex> held(lock);
        splitHolds = true;
        changed.notify_all();
    }
    return true;
}

pugi::xml_node ScoreBytes::root() { return _splitHolds() ? skeleton->root() : _wholeParts().root(); }

std::size_t ScoreBytes::partCount() { return _splitHolds() ? partSlots.size() : _wholeParts().partCount(); }

pugi::xml_node ScoreBytes::part(std::size_t k)
{
    if (!_splitHolds()) {
        return _wholeParts().part(k);
    }
    std::unique_lock<std::mutex> held(lock);
    PartSlot &slot = partSlots.at(k);
    reading = k;
    changed.notify_all();
    if (slot.state == PartState::waiting) {
        _parsePartHere(k, held);
    } else {
        changed.wait(held, [&] { return slot.state == PartState::parsed || slot.state == PartState::failed; });
    }
    if (slot.state == PartState::failed) {
        // Told as a parse of the whole text tells it.
        logLine(QStringLiteral("class MusicXml - ") + slot.error);
        partError = std::make_unique<ReadProblemError>(
            ReadProblem::notXml, QStringLiteral("MusicXml: the text is not an XML document (") + slot.error
                                     + QLatin1Char(')'));
        throw *partError;
    }
    return slot.doc->document_element();
}

void ScoreBytes::release(std::size_t k)
{
    if (!_splitHolds()) {
        _wholeParts().release(k);
        return;
    }
    std::lock_guard<std::mutex> held(lock);
    partSlots.at(k).doc.reset();
}

#include "core/reading/score_bytes.h"

#include "core/base/logging.h"

#include <gcrypt.h>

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

struct PartRange {
    std::size_t begin;
    std::size_t end;
};

// The <part> children of the root element, as byte ranges; empty when the bytes hold anything
// the scan does not vouch for (the parser then reads the whole text and judges it).
std::vector<PartRange> findParts(const char *b, std::size_t n)
{
    std::vector<PartRange> parts;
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

QString sha256Hex(const char *data, std::size_t size)
{
    // libgcrypt's SHA-256 uses the processor's SHA instructions where there are any: several
    // times Qt's own on a large score. The library is in the process already (the system's
    // logging client links it).
    static const bool ready = gcry_check_version(nullptr) != nullptr;
    if (!ready) {
        throw std::runtime_error("the hashing library could not be started");
    }
    unsigned char digest[32];
    gcry_md_hash_buffer(GCRY_MD_SHA256, digest, data, size);
    return QString::fromLatin1(QByteArray::fromRawData(reinterpret_cast<const char *>(digest), 32).toHex());
}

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

ScoreBytes::ScoreBytes(QByteArray utf8, std::size_t helperFrom) : bytes(std::move(utf8))
{
    const bool withHelper = std::size_t(bytes.size()) >= helperFrom;
    if (withHelper) {
        // The hash first: it needs nothing else, and the first part is parsed here meanwhile.
        helper = std::thread([this] { _helperWork(); });
    }
    const std::vector<PartRange> found = findParts(bytes.constData(), std::size_t(bytes.size()));
    // The skeleton: the text with every part left out.
    std::size_t from = 0;
    for (const PartRange &r : found) {
        aroundParts.append(bytes.constData() + from, qsizetype(r.begin - from));
        from = r.end;
    }
    if (!found.empty()) {
        aroundParts.append(bytes.constData() + from, bytes.size() - qsizetype(from));
    }
    std::lock_guard<std::mutex> held(lock);
    for (const PartRange &r : found) {
        partSlots.push_back({{r.begin, r.end}, PartState::waiting, nullptr});
    }
    scanned = true;
    changed.notify_all();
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

void ScoreBytes::_helperWork()
{
    const QString sum = sha256Hex(bytes.constData(), std::size_t(bytes.size()));
    std::unique_lock<std::mutex> held(lock);
    digest = sum;
    hashed = true;
    changed.notify_all();
    for (;;) {
        // The first part nobody parses yet, when it is the one after the part being read.
        std::size_t k = 0;
        changed.wait(held, [&] {
            if (stopping || !scanned) {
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
        partSlots[k].state = PartState::parsing;
        held.unlock();
        std::unique_ptr<pugi::xml_document> doc = _parsePart(k);
        held.lock();
        partSlots[k].state = doc ? PartState::parsed : PartState::failed;
        partSlots[k].doc = std::move(doc);
        changed.notify_all();
    }
}

std::unique_ptr<pugi::xml_document> ScoreBytes::_parsePart(std::size_t k) const
{
    try {
        // Parsed in place in a copy of its own, as the whole text would be parsed in place.
        const Range r = partSlots[k].range;
        const std::size_t size = r.end - r.begin;
        auto *buffer = static_cast<char *>(pugi::get_memory_allocation_function()(size));
        if (!buffer) {
            return nullptr;
        }
        std::memcpy(buffer, bytes.constData() + r.begin, size);
        auto doc = std::make_unique<pugi::xml_document>();
        if (!doc->load_buffer_inplace_own(buffer, size, MusicXml::parseOptions, pugi::encoding_utf8)) {
            return nullptr;
        }
        // Exactly the part element the scan found.
        const pugi::xml_node element = doc->first_child();
        if (element.type() != pugi::node_element || element.next_sibling() || !xmlIsNamed(element, "part")) {
            return nullptr;
        }
        return doc;
    } catch (const std::exception &) {
        return nullptr;
    }
}

void ScoreBytes::_hashNow()
{
    std::lock_guard<std::mutex> held(lock);
    if (!hashed) {
        digest = sha256Hex(bytes.constData(), std::size_t(bytes.size()));
        hashed = true;
    }
}

QString ScoreBytes::hash()
{
    if (!helper.joinable()) {
        _hashNow();
    }
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [&] { return hashed; });
    return digest;
}

DocumentParts &ScoreBytes::_wholeParts()
{
    if (!wholeXml) {
        // Once the hash is known and no part is being parsed, the bytes are free to parse in place.
        _stopHelper();
        _hashNow();
        wholeXml = std::make_unique<MusicXml>(std::move(bytes));
    }
    if (!whole) {
        whole = std::make_unique<DocumentParts>(wholeXml->root());
    }
    return *whole;
}

ScoreParts &ScoreBytes::wholeDocument() { return _wholeParts(); }

pugi::xml_node ScoreBytes::root()
{
    if (whole) {
        return whole->root();
    }
    if (partSlots.empty()) {
        return _wholeParts().root();
    }
    if (!skeleton) {
        skeleton = std::make_unique<MusicXml>(std::move(aroundParts));
    }
    // A skeleton that does not parse, or still holds a part, is no split to trust.
    if (!skeleton->hasRoot() || holdsPart(skeleton->root())) {
        logLine(QStringLiteral("ScoreBytes : the parts could not be told apart; the text is read as a whole"));
        return _wholeParts().root();
    }
    return skeleton->root();
}

std::size_t ScoreBytes::partCount() { return whole ? whole->partCount() : partSlots.size(); }

pugi::xml_node ScoreBytes::part(std::size_t k)
{
    if (whole) {
        return whole->part(k);
    }
    std::unique_lock<std::mutex> held(lock);
    PartSlot &slot = partSlots.at(k);
    reading = k;
    changed.notify_all();
    if (slot.state == PartState::waiting) {
        slot.state = PartState::parsing;
        held.unlock();
        std::unique_ptr<pugi::xml_document> doc = _parsePart(k);
        held.lock();
        slot.state = doc ? PartState::parsed : PartState::failed;
        slot.doc = std::move(doc);
    } else {
        changed.wait(held, [&] { return slot.state == PartState::parsed || slot.state == PartState::failed; });
    }
    if (slot.state == PartState::failed) {
        held.unlock();
        // The whole text says whether the text is at fault (raising the parser's own error);
        // when it parses, the part is read again from it with the rest.
        _wholeParts();
        failedSplit = true;
        throw std::runtime_error("part " + std::to_string(k + 1) + " does not parse on its own");
    }
    return slot.doc->document_element();
}

void ScoreBytes::release(std::size_t k)
{
    if (whole) {
        whole->release(k);
        return;
    }
    std::lock_guard<std::mutex> held(lock);
    partSlots.at(k).doc.reset();
    // Every part parsed and the hash known: nothing needs the bytes any more.
    bool allParsed = hashed;
    for (const PartSlot &s : partSlots) {
        allParsed = allParsed && s.state == PartState::parsed;
    }
    if (allParsed) {
        bytes = QByteArray();
    }
}

#pragma once
// The parsed document a score is read from, handed to the reader part by part,
// so that each part's memory can go as soon as the part is in the model.
//
// ScoreBytes parses a score's UTF-8 bytes split at the root's <part> children:
// what stands around the parts (the root, the part list, the titles) as a
// copy, one small document, and each part where it lies (in place, no copy)
// as a document of its own, parsed when the reader comes to it and dropped
// at once when it is read. On a large score a second thread works out the
// SHA-256 of the bytes (the score's identity in the practice journal)
// meanwhile, always ahead of the parse that changes the bytes, and then
// parses the next part while the reader reads this one.
//
// Whenever the split is in doubt (a prolog with declarations of its own, a
// skeleton that does not parse or still holds a part) the whole text is parsed
// as one document instead, before any part is parsed. A part's range is cut
// at the first end tag of its name: a range cut short (such a tag in a comment
// or in a nested element of that name) leaves the rest of the part, and its
// own end tag, in the skeleton, which then no longer parses. So once the
// skeleton parses, a part that does not is a fault of the text itself, told
// as the parser tells it, at its offset in the whole text.
#include "core/base/read_problem.h"
#include "core/reading/music_xml.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Where something lies in a text: bytes begin to end (not included).
struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// What the reader asks of a parsed score.
class ScoreParts {
public:
    virtual ~ScoreParts() = default;
    // The root element; raises ReadProblem::notXml when the text does not parse.
    virtual pugi::xml_node root() = 0;
    // The root's <part> children in document order.
    virtual std::size_t partCount() = 0;
    // Part k, parsed (raises ReadProblem::notXml when the text does not parse).
    virtual pugi::xml_node part(std::size_t k) = 0;
    // Part k is in the model and its element is not used again: its memory may go.
    virtual void release(std::size_t k) = 0;
};

// The parts of a document parsed elsewhere; a released part is taken out of it.
class DocumentParts : public ScoreParts {
public:
    explicit DocumentParts(pugi::xml_node root);
    pugi::xml_node root() override { return rootElement; }
    std::size_t partCount() override { return parts.size(); }
    pugi::xml_node part(std::size_t k) override { return parts.at(k); }
    void release(std::size_t k) override;

private:
    pugi::xml_node rootElement;
    std::vector<pugi::xml_node> parts;
};

class ScoreBytes : public ScoreParts {
public:
    // Bytes of at least helperFrom get the second thread; smaller ones (every real score we
    // know) are worked through on the caller's thread: a part is parsed in place only once the
    // hash has passed it, so on a score of one or two long parts the thread saves nothing.
    static constexpr std::size_t helperFromDefault = std::size_t(4) << 20;
    explicit ScoreBytes(QByteArray utf8, std::size_t helperFrom = helperFromDefault);
    ~ScoreBytes() override;
    ScoreBytes(const ScoreBytes &) = delete;
    ScoreBytes &operator=(const ScoreBytes &) = delete;

    pugi::xml_node root() override;
    std::size_t partCount() override;
    pugi::xml_node part(std::size_t k) override;
    void release(std::size_t k) override;

    // Hex SHA-256 of the bytes as given (waits for the second thread).
    QString hash();
    // Whether the parts are parsed one by one (false: the whole text is one document).
    bool isSplit() const { return !whole; }
    // The parser's error when a part did not parse (as the whole text's parse gives it), or null.
    const ReadProblemError *partParseError() const { return partError.get(); }

private:
    enum class PartState { waiting, parsing, parsed, failed };
    struct PartSlot {
        ByteRange range;
        PartState state = PartState::waiting;
        std::unique_ptr<pugi::xml_document> doc;
        QString error; // the parser's, when failed
    };

    void _helperWork();
    void _stopHelper();
    // Hashes the bytes up to end, piece by piece, moving hashedUpTo on (the lock not held).
    void _hashOn(std::size_t end);
    // Parses part k's bytes in place into a document of its own; null, with the parser's
    // error, when they are no single part element.
    std::unique_ptr<pugi::xml_document> _parsePart(std::size_t k, QString &error);
    // Parses part k in place once the hash has passed it (the lock held, released meanwhile).
    void _parsePartHere(std::size_t k, std::unique_lock<std::mutex> &held);
    // Parses the whole text (in place, once the hash is known) and reads from it from now on.
    DocumentParts &_wholeParts();
    // Whether the skeleton parses and holds no part (else the whole text is read as one document).
    bool _splitHolds();

    QByteArray bytes;
    char *text = nullptr; // bytes.data(), taken once: no thread ever makes QByteArray detach
    std::size_t byteCount = 0;
    std::vector<PartSlot> partSlots;
    QByteArray aroundParts; // the bytes without the parts, parsed as the skeleton document
    std::unique_ptr<MusicXml> skeleton;
    std::unique_ptr<MusicXml> wholeXml;
    std::unique_ptr<DocumentParts> whole;
    std::unique_ptr<ReadProblemError> partError;
    struct HashState;
    std::unique_ptr<HashState> sha;

    std::mutex lock;
    std::condition_variable changed;
    bool splitHolds = false;    // the skeleton parsed: the parts may be parsed in place
    std::size_t hashedUpTo = 0; // the bytes before this are hashed, and may be parsed in place
    bool stopping = false;
    std::size_t reading = 0; // the part the reader asked for last: the helper parses one ahead of it
    QString digest;          // once all bytes are hashed
    QString hashError;       // why there is no digest
    std::thread helper;
};

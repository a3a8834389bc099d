#pragma once
// The parsed document a score is read from, handed to the reader part by part,
// so that each part's memory can go as soon as the part is in the model.
//
// ScoreBytes parses a score's UTF-8 bytes split at the root's <part> children:
// what stands around the parts (the root, the part list, the titles) as one
// small document, and each part as a document of its own, parsed when the
// reader comes to it and dropped at once when it is read. On a large score a
// second thread works out the SHA-256 of the bytes (the score's identity in
// the practice journal) meanwhile and then parses the next part while the
// reader reads this one. The bytes themselves are never changed: whenever the
// split is in doubt (a prolog with declarations of its own, a part that does
// not parse on its own) the whole text is parsed as one document instead, as
// the parser sees it, so a split never makes a valid file fail nor hides the
// parser's own error.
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
    // Bytes of at least helperFrom get the second thread (the first part then starts at once);
    // smaller ones are worked through on the caller's thread.
    static constexpr std::size_t helperFromDefault = 256 * 1024;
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
    // Whether a part would not parse on its own although the whole text does: the
    // reading so far is to be thrown away and done again from wholeDocument().
    bool splitFailed() const { return failedSplit; }
    // Whether the whole text was parsed and is no XML document.
    bool unparsable() const { return wholeXml && !wholeXml->hasRoot(); }
    // The whole text as one document, for reading the score anew after a failed split
    // (raises ReadProblem::notXml when it does not parse).
    ScoreParts &wholeDocument();

private:
    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    enum class PartState { waiting, parsing, parsed, failed };
    struct PartSlot {
        Range range;
        PartState state = PartState::waiting;
        std::unique_ptr<pugi::xml_document> doc;
    };

    void _helperWork();
    void _stopHelper();
    void _hashNow();
    // Parses part k's bytes into a document of its own; null when they are no single part element.
    std::unique_ptr<pugi::xml_document> _parsePart(std::size_t k) const;
    // Parses the whole text (in place, once the hash is known) and reads from it from now on.
    DocumentParts &_wholeParts();

    QByteArray bytes;
    std::vector<PartSlot> partSlots;
    QByteArray aroundParts; // the bytes without the parts, parsed as the skeleton document
    std::unique_ptr<MusicXml> skeleton;
    std::unique_ptr<MusicXml> wholeXml;
    std::unique_ptr<DocumentParts> whole;
    bool failedSplit = false;

    std::mutex lock;
    std::condition_variable changed;
    bool scanned = false;   // partSlots hold the parts found (or none: whole text)
    bool hashed = false;
    bool stopping = false;
    std::size_t reading = 0; // the part the reader asked for last: the helper parses one ahead of it
    QString digest;
    std::thread helper;
};

// Hex SHA-256 of bytes.
QString sha256Hex(const char *data, std::size_t size);

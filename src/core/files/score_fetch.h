#pragma once
// The one score being fetched for the window: the singer asks for a score (the
// store, the URL field, a drop, the text page) and may go on to other pages
// while it comes. A later request replaces an earlier one still under way, and
// the singer may cancel; either way the earlier result is dropped and its
// download stopped. Pages follow it through changed() to show what is coming.
#include <QFuture>
#include <QObject>
#include <QString>

#include <memory>

class Score;

class ScoreFetch : public QObject {
    Q_OBJECT
public:
    explicit ScoreFetch(QObject *parent = nullptr);

    struct Started {
        int number = 0;
        // As readScoreFrom gives it; a stopped download fails as a request without an answer.
        QFuture<std::shared_ptr<Score>> reading;
    };
    // Starts reading location as readScoreFrom does, as the fetch under way; the one
    // still under way before is replaced (no longer current, its download stopped).
    Started start(const QString &location);
    // Whether fetch number is still wanted: neither replaced by a later one nor cancelled.
    bool isCurrent(int number) const;
    // The result of fetch number has been taken: nothing is under way any more.
    // Does nothing for a fetch that is no longer current.
    void finish(int number);
    // Drops the fetch under way (its result will not be current) and stops its download.
    // Does nothing when none is under way.
    void cancel();

    // Whether a fetch is under way, and what it reads ("" when none).
    bool running() const { return _running; }
    QString location() const { return _running ? _location : QString(); }

signals:
    // A fetch began, ended, was replaced or cancelled.
    void changed();

private:
    void _stopDownload();

    int _latest = 0;
    bool _running = false;
    bool _cancelled = false;
    QString _location;
    quint64 _tag = 0;
};

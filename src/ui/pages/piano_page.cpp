#include "ui/pages/piano_page.h"

#include "core/piano/note_range.h"
#include "core/base/logging.h"
#include "ui/pages/image_page.h"
#include "ui/piano/interactive_piano.h"

#include <QPixmap>
#include <QPixmapCache>
#include <QVBoxLayout>
#include <optional>

namespace {

// The decoded picture, kept in the toolkit's pixmap cache: the page is made anew each time it opens,
// the picture need not be decoded anew (and the toolkit frees it before it goes down itself).
const QString pictureCacheKey = QStringLiteral("PianoPage:piano2");

std::optional<QPixmap> decodedPicture()
{
    QPixmap picture;
    if (QPixmapCache::find(pictureCacheKey, &picture)) {
        return picture;
    }
    return std::nullopt;
}

QPixmap pianoPicture()
{
    if (auto cached = decodedPicture()) {
        return *cached;
    }
    const QPixmap picture(PianoPage::picturePath);
    if (picture.isNull()) {
        logLine(QStringLiteral("PianoPage: cannot load the picture %1").arg(PianoPage::picturePath));
    } else {
        QPixmapCache::insert(pictureCacheKey, picture);
    }
    return picture;
}

} // namespace

PianoPage::PianoPage(AudioEngine &engine, QWidget *parent)
    : QWidget(parent), _soundPlayer(engine, this),
      _picture(new PictureView(decodedPicture().value_or(QPixmap()))),
      _piano(new InteractivePiano(piano::NoteRange::forClefs({piano::Clef::treble})))
{
    setObjectName(QStringLiteral("pianoPage"));
    if (!engine.isInitialised()) {
        // Nothing can be sounding on an engine that is not running: starting it here cuts nothing,
        // and the keys get their samples.
        _soundPlayer.initSoundPlayer();
    }

    _picture->unsetCursor(); // the picture is not a button here
    _piano->setHighlightedNotePositions({piano::NotePosition{piano::Note::C, 3}});
    _piano->setHighlightColor(Qt::red);
    _piano->setNaturalColor(Qt::white);
    _piano->setAccidentalColor(Qt::black);
    _piano->setKeyWidth(70);
    _piano->onNotePositionTapped = [this](const piano::NotePosition &position) {
        _soundPlayer.playSingleSound(sampleIdentity(position));
    };

    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _column->addWidget(_picture, 4);
    _column->addWidget(_piano, 6);
    if (_picture->picture().isNull()) {
        // Decoding the large picture takes longer than drawing the whole page: the first time, the keys
        // come first and the picture follows right after them.
        connect(_piano, &InteractivePiano::firstPainted, this, &PianoPage::_showPicture, Qt::QueuedConnection);
    }
}

void PianoPage::_showPicture()
{
    auto *shown = new PictureView(pianoPicture());
    shown->unsetCursor();
    delete _column->replaceWidget(_picture, shown);
    delete _picture;
    _picture = shown;
    // Shown and placed at once, where the empty one was (a hidden widget would get no room).
    _picture->show();
    _column->activate();
    emit pictureShown();
}

QString PianoPage::sampleIdentity(const piano::NotePosition &position) { return position.soundIdentity(); }

void PianoPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The computer keys play at once, without a click on the keyboard first.
    _piano->setFocus(Qt::OtherFocusReason);
}

#include "ui/pages/piano_page.h"

#include "core/piano/note_range.h"
#include "core/settings/logging.h"
#include "ui/pages/image_page.h"
#include "ui/piano/interactive_piano.h"

#include <QPixmap>
#include <QVBoxLayout>

namespace {

// Decoded once: the page is made anew each time it opens, the picture need not be.
const QPixmap &pianoPicture()
{
    static const QPixmap picture = [] {
        QPixmap p(PianoPage::picturePath);
        if (p.isNull()) {
            logLine(QStringLiteral("PianoPage: cannot load the picture %1").arg(PianoPage::picturePath));
        }
        return p;
    }();
    return picture;
}

} // namespace

PianoPage::PianoPage(AudioEngine &engine, QWidget *parent)
    : QWidget(parent), _soundPlayer(engine, this), _picture(new PictureView(pianoPicture())),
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

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_picture, 4);
    column->addWidget(_piano, 6);
}

QString PianoPage::sampleIdentity(const piano::NotePosition &position) { return position.soundIdentity(); }

void PianoPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The computer keys play at once, without a click on the keyboard first.
    _piano->setFocus(Qt::OtherFocusReason);
}

#pragma once
// The page "Piano": a picture above a keyboard of two octaves from middle C,
// each key playing its piano sample the moment it goes down.
#include "core/audio/engine/soundplayer.h"
#include "core/piano/note_position.h"

#include <QWidget>

class InteractivePiano;
class PictureView;
class QVBoxLayout;

class PianoPage : public QWidget {
    Q_OBJECT
public:
    // The page's own player on the running engine: it plays the samples the program has already
    // loaded, so opening the page neither restarts the engine (which would cut a score playing) nor
    // reloads the samples. Only an engine that is not running is started here.
    explicit PianoPage(AudioEngine &engine = AudioEngine::instance(), QWidget *parent = nullptr);

    static constexpr double pictureShare = 0.4;
    static inline const QString picturePath = QStringLiteral(":/assets/images/pict/piano2.png");

    SoundPlayer &soundPlayer() { return _soundPlayer; }
    InteractivePiano *piano() const { return _piano; }
    // The picture above the keys; empty until it has been decoded (see pictureShown()).
    PictureView *pictureView() const { return _picture; }

    // The sample identity a key plays: "C4", "C4sharp".
    static QString sampleIdentity(const piano::NotePosition &position);

signals:
    // The picture has been put in place after the keys' first frame (the first page of a run only:
    // later pages have the decoded picture from the start).
    void pictureShown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _showPicture();

    SoundPlayer _soundPlayer;
    QVBoxLayout *_column;
    PictureView *_picture;
    InteractivePiano *_piano;
};

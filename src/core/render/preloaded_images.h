#pragma once
// The score images the painters stretch into place (clefs, accidentals, rests,
// brackets), loaded from the bundle once.
#include <QImage>
#include <QObject>
#include <QString>

// The nineteen score images, loaded once in the background after start.
class PreloadedCanvasElements : public QObject {
    Q_OBJECT
public:
    // Starts loading at once (not awaited) unless startLoading is false.
    explicit PreloadedCanvasElements(bool startLoading = true, QObject *parent = nullptr);

    QImage imgGrandstaff, imgCombinedStaff, imgTrebleclef, imgBaseclef, imgFlat, imgSharp, imgFlat2,
        imgSharp2, imgNatural, imgRest1, imgRest2, imgRest4, imgRest8, imgRest16, imgRest32, imgRest64,
        imgDot, imgRepeat, imgUnknown;

    // Loads the images one per event-loop turn, in table order; a failure stops the chain (logged).
    void initPreloadedCanvasElements();
    // Loads every image that is still absent now; false when one could not be loaded.
    bool loadNow();
    // True once the loading chain has ended, whether or not every image arrived.
    bool isFinished() const { return finished; }
    // The decoded first frame of an asset of the bundle; raises std::runtime_error when it fails.
    static QImage _loadImage(const QString &path);

signals:
    void imageLoaded();
    void loadingFinished(bool complete);

private:
    void _loadStep(int index);
    QImage *_slot(int index, QString *path);
    bool finished = false;
    bool loading = false;
};

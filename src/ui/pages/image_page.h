#pragma once
// The start page: a title, a subtitle and a picture that turns into the
// program's description (and back) when clicked.
#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;
class QStackedLayout;
class TextPage;

// The picture scaled to fit, centred on white; a click reports tapped().
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(const QPixmap &picture, QWidget *parent = nullptr);
    const QPixmap &picture() const { return _picture; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap _picture;
    QPixmap _scaled;
};

class ImagePage : public QWidget {
    Q_OBJECT
public:
    // picturePath is relative to the asset folder "assets/images/".
    ImagePage(const QString &picturePath, const QString &title, const QString &subtitle, const QString &text,
              QWidget *parent = nullptr);

    const QString picturePath;
    const QString title;
    const QString subtitle;
    const QString text;

    bool showText() const { return _showText; }
    // Shows the description instead of the picture, or the picture again.
    void switchImageAndText();

    PictureView *pictureView() const { return _picture; }
    TextPage *textPage() const { return _text; }
    QLabel *titleLabel() const { return _title; }
    QLabel *subtitleLabel() const { return _subtitle; }

private:
    bool _showText = false;
    QLabel *_title;
    QLabel *_subtitle;
    QStackedLayout *_area;
    PictureView *_picture;
    TextPage *_text;
};

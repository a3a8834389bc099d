/*
 * Builds the start page as a column with a title line, a subtitle line and a white area that
 * stacks the picture above the description. The picture is loaded from the resource tree.
 * PictureView paints it scaled and centred, and keeps one scaled copy for each size. A left click
 * released on either the picture or the text page reaches switchImageAndText, which flips the flag
 * and the face the stack shows.
 */
#include "ui/pages/image_page.h"

#include "core/base/logging.h"
#include "ui/kit/text_page.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Makes a centred label at the given pixel size. Plain text format keeps any markup in a title
// from being rendered.
QLabel *line(const QString &text, int pixelSize)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setTextFormat(Qt::PlainText);
    // An empty subtitle keeps its line, so the picture does not move.
    label->setMinimumHeight(label->fontMetrics().height());
    return label;
}

// Looks under assets/images in the Qt resource tree. A failed load is logged and the null pixmap
// is still returned, which PictureView then leaves unpainted.
QPixmap loadPicture(const QString &picturePath)
{
    const QString resource = QStringLiteral(":/assets/images/") + picturePath;
    QPixmap picture(resource);
    if (picture.isNull()) {
        logLine(QStringLiteral("ImagePage: cannot load the picture %1").arg(resource));
    }
    return picture;
}

} // namespace

PictureView::PictureView(const QPixmap &picture, QWidget *parent) : QWidget(parent), _picture(picture)
{
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(1, 1);
}

void PictureView::paintEvent(QPaintEvent *)
{
    if (_picture.isNull()) {
        return;
    }
    // Fits the picture inside the widget and keeps its aspect: a 400x200 picture in a 300x300
    // widget becomes 300x150.
    const QSize target = _picture.size().scaled(size(), Qt::KeepAspectRatio);
    if (target.isEmpty()) {
        return;
    }
    // The copy is scaled in device pixels so it stays sharp on dense screens. At ratio 2 the
    // 300x150 target becomes 600x300.
    const qreal ratio = devicePixelRatioF();
    // Scaling a large picture is slow; it is done once per size, not per paint.
    if (_scaled.size() != target * ratio) {
        _scaled = _picture.scaled(target * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        _scaled.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    // Centring uses the logical size, so the 600x300 copy at ratio 2 counts as 300x150 and sits 75
    // pixels from the top of a 300x300 widget.
    const QSize shown = _scaled.deviceIndependentSize().toSize();
    painter.drawPixmap(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), _scaled);
}

void PictureView::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left release still inside the widget counts, so dragging off the picture before
    // letting go does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit tapped();
    }
}

ImagePage::ImagePage(const QString &picturePath, const QString &title, const QString &subtitle, const QString &text,
                     QWidget *parent)
    : QWidget(parent), picturePath(picturePath), title(title), subtitle(subtitle), text(text),
      _title(line(title, 35)), _subtitle(line(subtitle, 20)), _area(new QStackedLayout),
      _picture(new PictureView(loadPicture(picturePath))), _text(new TextPage(text))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(20);
    column->addWidget(_title);
    column->addWidget(_subtitle);
    column->addSpacing(10);

    auto *area = new QWidget;
    area->setAutoFillBackground(true);
    QPalette white = area->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    area->setPalette(white);
    // The text page gets the same white palette, so both faces of the area look alike.
    _text->setPalette(white);
    area->setLayout(_area);
    _area->addWidget(_picture);
    _area->addWidget(_text);
    column->addWidget(area, 1);

    connect(_picture, &PictureView::tapped, this, &ImagePage::switchImageAndText);
    connect(_text, &TextPage::tapped, this, &ImagePage::switchImageAndText);
}

void ImagePage::switchImageAndText()
{
    // The flag is the only record of which face is shown. The stack starts on the picture because
    // the picture was added first.
    _showText = !_showText;
    _area->setCurrentWidget(_showText ? static_cast<QWidget *>(_text) : _picture);
}

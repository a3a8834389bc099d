#include "ui/kit/dropdown_and_pictures.h"

#include "ui/kit/pictures.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The frame of the pictures starts this far below the top; the label box
// sits across its top edge.
constexpr int frameTop = 30;
constexpr int outerMargin = 8;
constexpr int innerMargin = 4;
constexpr int pictureMargin = 8;
constexpr int chosenBorder = 3;
constexpr int labelIndent = 16;

// One picture of the row; a press chooses it.
class PictureTile : public QFrame {
public:
    PictureTile(std::function<void()> onTap, QWidget *parent) : QFrame(parent), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

    void setChosen(bool chosen)
    {
        if (chosen != _chosen) {
            _chosen = chosen;
            setProperty("chosen", chosen);
            update();
        }
    }
    bool chosen() const { return _chosen; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            event->accept();
            if (_onTap) {
                _onTap();
            }
            return;
        }
        QFrame::mousePressEvent(event);
    }

    // Black and 3 px wide round the chosen picture; the others have an
    // invisible 1 px border, so nothing moves when the choice changes.
    void paintEvent(QPaintEvent *event) override
    {
        QFrame::paintEvent(event);
        if (!_chosen) {
            return;
        }
        QPainter painter(this);
        painter.setPen(QPen(Qt::black, chosenBorder, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        const qreal half = chosenBorder / 2.0;
        painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
    }

private:
    std::function<void()> _onTap;
    bool _chosen = false;
};

} // namespace

DropdownAndPictures::DropdownAndPictures(const DropdownAndPicturesModel &model, QWidget *parent)
    : QWidget(parent), _model(model)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(outerMargin, frameTop, outerMargin, outerMargin);
    layout->setSpacing(0);

    _empty = new QLabel(QStringLiteral("Ingen mapper funnet"), this);
    _empty->setObjectName(QStringLiteral("emptyText"));
    layout->addWidget(_empty);

    _frame = new QFrame(this);
    _frame->setObjectName(QStringLiteral("picturesFrame"));
    _frame->setStyleSheet(QStringLiteral("#picturesFrame { border: 1px solid grey; border-radius: 8px; }"));
    auto *frameLayout = new QVBoxLayout(_frame);
    // Room above the pictures for the lower half of the label box.
    frameLayout->setContentsMargins(innerMargin, innerMargin + 14, innerMargin, innerMargin);
    _scroll = new QScrollArea(_frame);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setWidgetResizable(true);
    _row = new QWidget;
    _rowLayout = new QHBoxLayout(_row);
    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(0);
    _rowLayout->addStretch(1);
    _scroll->setWidget(_row);
    const int tile = int(_model.pictureSize) + 2 * (pictureMargin + chosenBorder);
    _scroll->setFixedHeight(tile + _scroll->horizontalScrollBar()->sizeHint().height());
    frameLayout->addWidget(_scroll);
    layout->addWidget(_frame);

    _labelBox = new QWidget(this);
    _labelBox->setObjectName(QStringLiteral("labelBox"));
    _labelBox->setAttribute(Qt::WA_StyledBackground);
    _labelBox->setStyleSheet(QStringLiteral("#labelBox { background: white; border-radius: 8px; }"));
    auto *boxLayout = new QHBoxLayout(_labelBox);
    boxLayout->setContentsMargins(4, 1, 4, 1);
    boxLayout->setSpacing(4);
    _label = new QLabel(_labelBox);
    _label->setStyleSheet(QStringLiteral("color: black; font-size: 16px;"));
    boxLayout->addWidget(_label);
    _dropDown = new QComboBox(_labelBox);
    _dropDown->setFrame(false);
    _dropDown->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    _label->setBuddy(_dropDown);
    boxLayout->addWidget(_dropDown);
    connect(_dropDown, &QComboBox::activated, this, [this](int index) { select(index); });

    _rebuild();
}

QWidget *DropdownAndPictures::showDropdownAndPictures(int position, std::function<void(int)> callback)
{
    _onSelect = std::move(callback);
    _index = position >= 0 && position < _model.items.size() ? position : (_model.items.isEmpty() ? -1 : 0);
    _showSelection();
    return this;
}

void DropdownAndPictures::setModel(const DropdownAndPicturesModel &model)
{
    _model = model;
    if (_index < 0 || _index >= _model.items.size()) {
        _index = _model.items.isEmpty() ? -1 : 0;
    }
    _rebuild();
}

QWidget *DropdownAndPictures::picture(int index) const
{
    return index >= 0 && index < _pictures.size() ? _pictures.at(index) : nullptr;
}

void DropdownAndPictures::select(int index)
{
    if (index < 0 || index >= _model.items.size()) {
        return;
    }
    _index = index;
    _showSelection();
    emit selected(index);
    if (_onSelect) {
        _onSelect(index);
    }
}

void DropdownAndPictures::_rebuild()
{
    // A tile may be the one whose press brought us here: it goes later.
    for (QFrame *old : std::as_const(_pictures)) {
        old->hide();
        _rowLayout->removeWidget(old);
        old->deleteLater();
    }
    _pictures.clear();

    const bool empty = _model.items.isEmpty();
    _empty->setVisible(empty);
    _frame->setVisible(!empty);
    _labelBox->setVisible(!empty);
    _label->setText(_model.label);

    _dropDown->blockSignals(true);
    _dropDown->clear();
    const int size = int(_model.pictureSize);
    for (int i = 0; i < _model.items.size(); ++i) {
        const ListItem &item = _model.items.at(i);
        _dropDown->addItem(item.label);
        auto *tile = new PictureTile([this, i] { select(i); }, _row);
        tile->setObjectName(QStringLiteral("picture%1").arg(i));
        tile->setToolTip(item.label);
        auto *tileLayout = new QVBoxLayout(tile);
        tileLayout->setContentsMargins(chosenBorder, chosenBorder, chosenBorder, chosenBorder);
        QLabel *image = fetchImage(item.filePath, tile);
        image->setFixedSize(size, size);
        tileLayout->addWidget(image);
        tile->setFixedSize(size + 2 * chosenBorder, size + 2 * chosenBorder);
        _rowLayout->insertWidget(i, tile);
        _rowLayout->setAlignment(tile, Qt::AlignVCenter);
        _pictures << tile;
    }
    // The pictures keep their margin from each other and from the ends.
    _rowLayout->setContentsMargins(pictureMargin, pictureMargin, pictureMargin, pictureMargin);
    _rowLayout->setSpacing(2 * pictureMargin);
    _dropDown->blockSignals(false);
    _showSelection();
    _placeLabelBox();
}

void DropdownAndPictures::_showSelection()
{
    for (int i = 0; i < _pictures.size(); ++i) {
        static_cast<PictureTile *>(_pictures.at(i))->setChosen(i == _index);
    }
    if (_index >= 0 && _index < _dropDown->count() && _dropDown->currentIndex() != _index) {
        _dropDown->blockSignals(true);
        _dropDown->setCurrentIndex(_index);
        _dropDown->blockSignals(false);
    }
    _labelBox->adjustSize();
    _placeLabelBox();
    if (QWidget *chosen = picture(_index)) {
        // Once laid out, the chosen picture is brought into view.
        QTimer::singleShot(0, _scroll, [scroll = _scroll, chosen] { scroll->ensureWidgetVisible(chosen, 8, 0); });
    }
}

void DropdownAndPictures::_placeLabelBox()
{
    _labelBox->adjustSize();
    _labelBox->move(outerMargin + labelIndent, frameTop - _labelBox->height() / 2);
    _labelBox->raise();
}

void DropdownAndPictures::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeLabelBox();
}

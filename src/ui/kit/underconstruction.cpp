/*
 * Builds formatted notices from trees of TextSpan and shows them in a popup dialog. Each span
 * renders to HTML recursively, its own escaped text first and then its children. It is wrapped in
 * a styled span only when it sets a size, weight or colour; the rtf helpers fix the sizes for
 * headings, body text and paragraph gaps. RtfDialog lays out a bold title, a large icon, the HTML
 * in a scrolling word-wrapped label and an OK button, and deletes itself on close.
 * showUnderConstructionDialog opens it without blocking and ties a future to its closing.
 */
#include "ui/kit/underconstruction.h"

#include "core/render/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

// ---------------------------------------------------------------- text spans

QString TextSpan::toHtml() const
{
    QStringList style;
    // Styles are gathered as CSS declarations; a span that sets none adds no markup, so it
    // inherits its parent's style.
    if (fontSize) {
        style << QStringLiteral("font-size:%1px").arg(*fontSize);
    }
    if (bold) {
        style << QStringLiteral("font-weight:bold");
    }
    if (color) {
        style << QStringLiteral("color:%1").arg(color->name());
    }
    // Escaping first keeps any '<' or '&' in the text literal; newlines become <br> only
    // afterwards, so the inserted tags survive.
    QString inner = text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    for (const TextSpan &child : children) {
        inner += child.toHtml();
    }
    if (style.isEmpty()) {
        return inner;
    }
    // Size 24 and bold give <span style="font-size:24px;font-weight:bold">Title</span>.
    return QStringLiteral("<span style=\"%1\">%2</span>").arg(style.join(QLatin1Char(';')), inner);
}

QString TextSpan::toPlainText() const
{
    // Style fields are ignored; text and children are joined depth-first, so the gap spans of
    // rtfNewParagraph contribute their two newlines.
    QString out = text;
    for (const TextSpan &child : children) {
        out += child.toPlainText();
    }
    return out;
}

namespace {

TextSpan span(const QString &text, int fontSize, bool bold = false)
{
    TextSpan out;
    out.text = text;
    out.fontSize = fontSize;
    out.bold = bold;
    return out;
}

} // namespace

TextSpan rtfHeading(const QString &text) { return span(text, 24, true); }

TextSpan rtfNormal(const QString &text) { return span(text, 16); }

TextSpan rtfNewParagraph(const QString &text)
{
    TextSpan out;
    // The 8 px size keeps the blank lines between paragraphs short; the body text is a sibling, so
    // it keeps its own 16 px.
    out.children = {span(QStringLiteral("\n\n"), 8), rtfNormal(text)};
    return out;
}

TextSpan rtfFotoUnderConstruction()
{
    TextSpan notice;
    // Black on the outer span applies to every child here, since none of them sets a colour.
    notice.color = QColor(Qt::black);
    notice.children = {
        rtfHeading(QStringLiteral("Fotografering av noter")),
        rtfNewParagraph(QString::fromUtf8(
            "Planen er at du skal kunne ta bilder av trykte noter og få dem gjort om til MusicXML.")),
        rtfNewParagraph(QString::fromUtf8(
            "Sammen med siden for redigering av MusicXML, som trengs fordi automatisk gjenkjenning ofte tar "
            "feil, skal dette gjøre det enkelt for brukerne å digitalisere notene sine.")),
        rtfNewParagraph(QString::fromUtf8(
            "Brukerne vil neppe kunne laste opp noter selv. Tanken er i stedet at koret skal få en "
            "nettkatalog med godkjente noter. Digitaliserte noter kan sendes til den som har ansvaret for "
            "korets noter, og som legger dem ut der koret har rettighetene til dem.")),
        rtfNewParagraph(QString::fromUtf8(
            "Inntil dette er på plass, kan testbrukere be om å få lagt ut de notene de ønsker på nettet. "
            "De vil bli skaffet så langt det lar seg gjøre.")),
    };
    return notice;
}

// ---------------------------------------------------------------- RtfDialog

RtfDialog::RtfDialog(const QString &title, char16_t icon, const TextSpan &content, QWidget *parent)
    // A popup closes by itself on a click outside it, as the notice should.
    : QDialog(parent, Qt::Popup), _ok(new QPushButton(QStringLiteral("OK"))), _content(new QLabel)
{
    // This object name is what the style sheet at the end of the constructor selects.
    setObjectName(QStringLiteral("rtfDialog"));
    // Closing deletes the dialog; showUnderConstructionDialog relies on its destroyed signal.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);

    auto *heading = new QLabel(title);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPixelSize(22);
    heading->setFont(headingFont);

    auto *picture = new QLabel;
    picture->setPixmap(materialPixmap(icon, QColor(0xff, 0x98, 0x00), 80));
    picture->setAlignment(Qt::AlignCenter);

    // RichText makes the label read the string as HTML instead of guessing its format.
    _content->setTextFormat(Qt::RichText);
    _content->setWordWrap(true);
    _content->setText(content.toHtml());
    _content->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 8, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(picture);
    columnLayout->addSpacing(16);
    columnLayout->addWidget(_content);
    columnLayout->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // With a resizable widget and horizontal scrolling off, the column follows the viewport width,
    // so the label wraps instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_ok);
    connect(_ok, &QPushButton::clicked, this, &QDialog::accept);
    // As the default button, OK is what Enter triggers.
    _ok->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    layout->addWidget(heading);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);

    // A popup has no window frame of its own.
    column->setObjectName(QStringLiteral("rtfColumn"));
    scroll->viewport()->setObjectName(QStringLiteral("rtfViewport"));
    setStyleSheet(QStringLiteral("QDialog#rtfDialog { background: white; border: 1px solid #b0b0b0; }"
                                 "QWidget#rtfColumn, QWidget#rtfViewport { background: white; }"));
    // Starting size; showEvent shrinks it to fit the owning window.
    resize(480, 520);
}

void RtfDialog::showEvent(QShowEvent *event)
{
    // Centred over the window it belongs to, and never larger than it.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect area = owner->geometry();
        // Each side becomes at most the owner's size less 40 px, but no less than 240 by 200: in a
        // 400x500 window, 480x520 becomes 360x460.
        resize(std::min(width(), std::max(240, area.width() - 40)), std::min(height(), std::max(200, area.height() - 40)));
        // For a top-level owner the geometry is in screen coordinates, which is what move() uses
        // for a popup.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    _ok->setFocus();
    QDialog::showEvent(event);
}

QFuture<void> showUnderConstructionDialog(QWidget *context, const TextSpan &content)
{
    // The shared pointer keeps the promise alive for both connections, whichever fires last.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto *dialog = new RtfDialog(QStringLiteral("Under Construction"), constructionIcon, content, context);
    auto finish = [promise] {
        // A normal close emits both finished and destroyed; this check keeps the promise from
        // being finished twice.
        if (!promise->future().isFinished()) {
            promise->finish();
        }
    };
    // With the dialog as context object, this connection is dropped when the dialog is deleted.
    QObject::connect(dialog, &QDialog::finished, dialog, finish);
    // However the dialog ends, its deletion (it deletes itself on close) ends the wait.
    QObject::connect(dialog, &QObject::destroyed, finish);
    // show(), not exec(): the call returns at once, and the caller waits on the future instead.
    dialog->show();
    return promise->future();
}

#pragma once
// Notices about parts of the program that are still being built: formatted
// text spans, the dialog that shows them, and the one notice that exists
// (taking pictures of printed scores).
#include <QColor>
#include <QDialog>
#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

class QLabel;
class QPushButton;

// A piece of formatted text: its own text, then its children, in its style unless they set their own.
struct TextSpan {
    QString text;
    std::optional<int> fontSize; // pixels
    bool bold = false;
    std::optional<QColor> color;
    QList<TextSpan> children;

    // Rich text for a QLabel; line breaks become <br>.
    QString toHtml() const;
    // The words alone, line breaks kept.
    QString toPlainText() const;
};

// The text at font size 24, bold.
TextSpan rtfHeading(const QString &text);
// The text at font size 16.
TextSpan rtfNormal(const QString &text);
// A small gap (two line breaks at font size 8), then rtfNormal of the text.
TextSpan rtfNewParagraph(const QString &text);
// The Norwegian notice about taking pictures of scores.
TextSpan rtfFotoUnderConstruction();

// The construction icon (Material "construction").
inline constexpr char16_t constructionIcon = 0xea3c;

// A notice with a bold title, the construction icon and formatted text; "OK",
// Escape and a click outside it close it.
class RtfDialog : public QDialog {
    Q_OBJECT
public:
    RtfDialog(const QString &title, char16_t icon, const TextSpan &content, QWidget *parent = nullptr);
    QPushButton *okButton() const { return _ok; }
    QLabel *contentLabel() const { return _content; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *_ok;
    QLabel *_content;
};

// Opens the "Under Construction" notice over context's window; finishes when it has closed.
QFuture<void> showUnderConstructionDialog(QWidget *context, const TextSpan &content);

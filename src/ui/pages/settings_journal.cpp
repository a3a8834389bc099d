/*
 * Builds the journal row of the settings page: a check box bound to the keepPracticeJournal
 * setting, a button that leads to forgetting the history, and a status label hidden until a forget
 * has run. A click goes to askToForget, which waits on a confirmation pop-up and calls forgetNow
 * only on yes; forgetNow shows the outcome in the label and emits forgetDone.
 */
#include "ui/pages/settings_journal.h"

#include "core/journal/practice_journal.h"
#include "core/settings/settings.h"
#include "ui/kit/dialogs.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

JournalSettingsRow::JournalSettingsRow(UserSettings &userSettings, QWidget *parent)
    : QWidget(parent), _userSettings(userSettings)
{
    setObjectName(QStringLiteral("journalSettings"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    _keep = new QCheckBox(shownText(TextKey::keepJournal), this);
    _keep->setObjectName(QStringLiteral("keepJournal"));
    _keep->setChecked(_userSettings.settingsOrDefaults().keepPracticeJournal);
    connect(_keep, &QCheckBox::toggled, this, [this](bool on) {
        // The change goes into whatever settingsOrDefaults returns, but is saved only when
        // settings exist.
        _userSettings.settingsOrDefaults().keepPracticeJournal = on;
        if (_userSettings.settings) {
            _userSettings.saveSettings(); // not waited for
        }
    });
    row->addWidget(_keep, 1);
    _forget = new QPushButton(shownText(TextKey::forgetHistory), this);
    _forget->setObjectName(QStringLiteral("forgetHistory"));
    connect(_forget, &QPushButton::clicked, this, &JournalSettingsRow::askToForget);
    row->addWidget(_forget);
    column->addLayout(row);
    _status = new QLabel(this);
    _status->setObjectName(QStringLiteral("journalStatus"));
    _status->setWordWrap(true);
    _status->hide();
    column->addWidget(_status);
}

void JournalSettingsRow::askToForget()
{
    // The row may be destroyed while the pop-up is open; the guarded pointer lets the continuation
    // skip forgetNow then.
    const QPointer<JournalSettingsRow> self(this);
    popUpConfirm(this, shownText(TextKey::forgetHistoryTitle), shownText(TextKey::forgetHistoryQuestion))
        .then(this, [self](bool yes) {
            if (self && yes) {
                self->forgetNow();
            }
        });
}

QString JournalSettingsRow::forgetNow()
{
    QString why;
    // A journal never begun has nothing to forget (and is not made by forgetting).
    if (QFileInfo::exists(PracticeJournal::defaultPath())) {
        PracticeJournal journal;
        // A journal that fails to open reports its own error; otherwise forgetAll's result, empty
        // on success, is the reason.
        why = journal.isOpen() ? journal.forgetAll() : journal.error();
        if (const QString kept = takeJournalKeptNotice(); !kept.isEmpty()) {
            // What could not be read was kept aside, not forgotten: the singer is told where it is.
            why = journalKeptSentence(kept);
        }
    }
    // With no journal file, why stays empty, so the status reads as forgotten.
    _status->setText(why.isEmpty() ? shownText(TextKey::historyForgotten)
                                   : shownText(TextKey::historyNotForgotten).arg(why));
    _status->show();
    // Emitted after failures too.
    emit forgetDone();
    return why;
}

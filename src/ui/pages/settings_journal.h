#pragma once
// The practice journal's place on the settings page: the switch that keeps a
// journal of the sung runs (or none at all), and "Forget my practice history…",
// which asks first and then removes every kept run from this computer.
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class UserSettings;

class JournalSettingsRow : public QWidget {
    Q_OBJECT
public:
    JournalSettingsRow(UserSettings &userSettings, QWidget *parent = nullptr);

    // Asks whether to forget the history; forgets it once confirmed (the status says how it went).
    void askToForget();
    // Forgets every kept run now, without asking; "" when done, else why not (also in the status).
    QString forgetNow();

    QCheckBox *keepSwitch() const { return _keep; }
    QPushButton *forgetButton() const { return _forget; }
    QLabel *status() const { return _status; }

signals:
    // The history has been forgotten (or could not be: the status says so).
    void forgetDone();

private:
    UserSettings &_userSettings;
    QCheckBox *_keep = nullptr;
    QPushButton *_forget = nullptr;
    QLabel *_status = nullptr;
};

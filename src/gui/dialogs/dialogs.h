/*
 * Separates the code that needs an answer from the way the question is shown. Callers hold a
 * Dialogs and read cancelling from an empty result, while QtDialogs supplies the real windows. The
 * calls are synchronous: each hands its answer back as a return value, so a command can ask one
 * question after another in plain order.
 */
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

// Every dialog and message box of the application goes through this seam, so tests can
// script the answers. The product uses Qt's dialogs (QtDialogs): the static convenience
// functions, and a dialog object for saving, whose name follows the chosen filter.
class Dialogs {
public:
    // Lets an implementation be destroyed through a Dialogs pointer.
    virtual ~Dialogs() = default;

    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
    // Returns the button that was pressed. Callers should test for the button that permits the
    // action, so that dismissing the box changes nothing.
    virtual QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton default_button) = 0;

    // An empty result means cancelled. selected_filter may be null; otherwise a non-empty value
    // preselects that filter, and an accepted dialog overwrites it with the label in use.
    virtual QString get_save_file_name(QWidget* parent, const QString& caption, const QString& start,
                                       const QString& filter, QString* selected_filter) = 0;
    // An empty result means cancelled, and callers stop there. start is the place where the dialog
    // opens.
    virtual QString get_open_file_name(QWidget* parent, const QString& caption, const QString& start,
                                       const QString& filter) = 0;
    // Cancelling gives an empty list, not a list holding an empty string.
    virtual QStringList get_open_file_names(QWidget* parent, const QString& caption, const QString& start,
                                            const QString& filter) = 0;
    virtual QString get_existing_directory(QWidget* parent, const QString& caption, const QString& start) = 0;
};

// Holds no state of its own, so one instance can serve several windows; the parent comes with each
// call.
class QtDialogs final : public Dialogs {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void critical(QWidget* parent, const QString& title, const QString& text) override;
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) override;
    QString get_save_file_name(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                               QString* selected_filter) override;
    QString get_open_file_name(QWidget* parent, const QString& caption, const QString& start,
                               const QString& filter) override;
    QStringList get_open_file_names(QWidget* parent, const QString& caption, const QString& start,
                                    const QString& filter) override;
    QString get_existing_directory(QWidget* parent, const QString& caption, const QString& start) override;
};

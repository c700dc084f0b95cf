/*
 * Implements the Dialogs calls with Qt's modal boxes and file dialogs, each blocking until the
 * user answers. The file and folder choosers return an empty result on cancel, which callers such
 * as plan_extract take as the end of the command. Saving alone builds its own dialog object,
 * because the name must follow the filter.
 */
#include "dialogs/dialogs.h"

#include "dialogs/save_name.h"

#include <QFileDialog>
#include <QLineEdit>

void QtDialogs::information(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text);
}

void QtDialogs::warning(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text);
}

void QtDialogs::critical(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::critical(parent, title, text);
}

QMessageBox::StandardButton QtDialogs::question(QWidget* parent, const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton default_button)
{
    return QMessageBox::question(parent, title, text, buttons, default_button);
}

QString QtDialogs::get_save_file_name(QWidget* parent, const QString& caption, const QString& start,
                                      const QString& filter, QString* selected_filter)
{
    // As QFileDialog::getSaveFileName, with an object to follow filter changes.
    QFileDialog dialog(parent, caption, start, filter);
    // AnyFile lets the user name a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Selected before follow_filter_extension connects to the filter list, so presetting a filter
    // does not rename the starting name through it.
    if (selected_filter && !selected_filter->isEmpty())
        dialog.selectNameFilter(*selected_filter);
    follow_filter_extension(dialog);
    // Returning here leaves the caller's selected_filter as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // Hands back the full label, which filter_for_selection compares exactly.
    if (selected_filter)
        *selected_filter = dialog.selectedNameFilter();
    const QString chosen = dialog.selectedFiles().constFirst();
    // Qt's own dialog has a name field, which follow_filter_extension kept right; the system's
    // dialog changed the name's suffix by its own rule, mended here.
    if (dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        return chosen;
    // With "*.tar.gz" chosen, a returned "one.gz" loses ".gz" and gains ".tar.gz", giving
    // "one.tar.gz".
    return native_save_name(chosen, filter_extension(dialog.selectedNameFilter()));
}

QString QtDialogs::get_open_file_name(QWidget* parent, const QString& caption, const QString& start,
                                      const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

QStringList QtDialogs::get_open_file_names(QWidget* parent, const QString& caption, const QString& start,
                                           const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, start, filter);
}

QString QtDialogs::get_existing_directory(QWidget* parent, const QString& caption, const QString& start)
{
    // The folder must already exist; plan_extract builds its new output folder's path inside it.
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

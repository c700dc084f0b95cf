#include "dialogs/dialogs.h"

#include <QFileDialog>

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
    return QFileDialog::getSaveFileName(parent, caption, start, filter, selected_filter);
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
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

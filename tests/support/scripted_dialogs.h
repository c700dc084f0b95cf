/*
 * Stands in for the real dialogs, so code that asks the user something runs through without a
 * window. Each override first passes a DialogCall to record(), which appends it to calls and runs
 * on_call; those that return a value then take the front of their own answer queue. The queues are
 * independent, so a test fills each in the order its kind of dialog opens, and reads calls for the
 * order across kinds.
 */
#pragma once

// Dialog seam for tests: records every dialog the product opens and returns scripted answers
// (an unscripted dialog answers as if cancelled).

#include "dialogs/dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

struct DialogCall {
    QString kind;  // information, warning, critical, question, save, open, open_many, directory
    QString title;
    QString text;  // message text, or the start path of a file dialog
    QString filter;
    // Not owned: the record can outlive the widget, so compare the pointer rather than follow it
    // once the window is gone.
    QWidget* parent = nullptr;
};

class ScriptedDialogs : public Dialogs {
public:
    QList<DialogCall> calls;
    QQueue<QPair<QString, QString>> save_answers;  // file name, selected filter
    QQueue<QString> open_answers;
    QQueue<QStringList> open_many_answers;
    QQueue<QString> directory_answers;
    QQueue<QMessageBox::StandardButton> question_answers;
    // Runs before the answer is taken, so it can still queue the answer for the very dialog it is
    // told about.
    std::function<void(const DialogCall&)> on_call;  // runs inside the "modal" dialog

    // For comparing a whole sequence at once: a save followed by a notice gives {"save",
    // "information"}.
    QStringList kinds() const
    {
        QStringList result;
        for (const DialogCall& call : calls)
            result << call.kind;
        return result;
    }

    void information(QWidget* parent, const QString& title, const QString& text) override
    {
        record({"information", title, text, {}, parent});
    }
    void warning(QWidget* parent, const QString& title, const QString& text) override
    {
        record({"warning", title, text, {}, parent});
    }
    void critical(QWidget* parent, const QString& title, const QString& text) override
    {
        record({"critical", title, text, {}, parent});
    }

    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton default_button) override
    {
        record({"question", title, text, {}, parent});
        // With nothing queued the caller's default button comes back, which need not be a refusal.
        return question_answers.isEmpty() ? default_button : question_answers.dequeue();
    }

    QString get_save_file_name(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                               QString* selected_filter) override
    {
        record({"save", caption, start, filter, parent});
        // Returns before selected_filter is touched, so the caller's initial filter survives an
        // unscripted save.
        if (save_answers.isEmpty())
            return {};
        const auto [name, chosen_filter] = save_answers.dequeue();
        if (selected_filter)
            *selected_filter = chosen_filter;
        return name;
    }

    QString get_open_file_name(QWidget* parent, const QString& caption, const QString& start,
                               const QString& filter) override
    {
        record({"open", caption, start, filter, parent});
        return open_answers.isEmpty() ? QString() : open_answers.dequeue();
    }

    QStringList get_open_file_names(QWidget* parent, const QString& caption, const QString& start,
                                    const QString& filter) override
    {
        record({"open_many", caption, start, filter, parent});
        return open_many_answers.isEmpty() ? QStringList() : open_many_answers.dequeue();
    }

    QString get_existing_directory(QWidget* parent, const QString& caption, const QString& start) override
    {
        record({"directory", caption, start, {}, parent});
        return directory_answers.isEmpty() ? QString() : directory_answers.dequeue();
    }

private:
    void record(const DialogCall& call)
    {
        // Appended before the callback, so on_call finds this dialog last in calls, and dialogs
        // opened from inside it are listed after it.
        calls << call;
        if (on_call)
            on_call(call);
    }
};

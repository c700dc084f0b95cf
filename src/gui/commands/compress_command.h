#pragma once

#include "commands/job_plan.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Dialogs;
class QWidget;

// One row of the save dialog: filter label, format key for the archive service, name in texts.
struct ArchiveFilter {
    QString label;
    QString format_key;
    QString format_name;
};

// The creatable formats in the archive service's order, as the save dialog offers them.
QList<ArchiveFilter> compress_filters();

// The labels joined by ";;".
QString compress_filter_string();

// The row whose label equals the selected filter exactly; the first row (ZIP) otherwise.
ArchiveFilter filter_for_selection(const QString& selected_filter);

// The proposed target in ~/Downloads: one entry gives its name (a folder whole, a file
// its stem), anything else "MorvaneArchive"; always with ".zip".
QString default_archive_path(const QStringList& entries);

// Asks for the target (and, where the extension fix picked another existing file, whether
// to replace it); nothing when the list is empty, the user cancelled or the name failed.
std::optional<JobPlan> plan_compress(const QStringList& items, Dialogs& dialogs, QWidget* parent);

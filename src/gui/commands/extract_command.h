#pragma once

#include "commands/job_plan.h"

#include <QString>

#include <optional>

class Dialogs;
class QWidget;

// The open dialog's filters, derived from the archive service's format table.
QString extract_filter();

// The folder name to suggest for an archive: its derived name, made unique beside it.
QString suggested_extract_name(const QString& archive_path);

// Takes the archive from archive_path (the command line) or, when that is empty, from the
// open dialog, then asks for the folder to unpack into; nothing when the user cancelled or
// the archive is missing (after a warning).
std::optional<JobPlan> plan_extract(const QString& archive_path, Dialogs& dialogs, QWidget* parent);

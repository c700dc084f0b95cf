#pragma once

#include "system_integration/host.h"

#include <QSettings>

#include <functional>
#include <memory>

class Dialogs;
class QWidget;

// On Windows, offers once per user to register the application for archive types; the
// flag is set before the question shows, so the offer never comes back. The question and
// the answers go through dialogs, over parent.
void offer_windows_default_app_setup(Dialogs& dialogs, QWidget* parent);

// The same with the host and the settings store given (tests use a scratch store).
// open_settings is called only on Windows.
void offer_default_app_setup(Dialogs& dialogs, QWidget* parent, const system_integration::SystemHost& host,
                             const std::function<std::unique_ptr<QSettings>()>& open_settings);

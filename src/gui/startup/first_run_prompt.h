#pragma once

#include "system_integration/host.h"

#include <QSettings>

#include <functional>
#include <memory>

class MainWindow;

// On Windows, offers once per user to register the application for archive types; the
// flag is set before the question shows, so the offer never comes back.
void offer_windows_default_app_setup(MainWindow* window);

// The same with the host and the settings store given (tests use a scratch store).
// open_settings is called only on Windows.
void offer_default_app_setup(MainWindow* window, const system_integration::SystemHost& host,
                             const std::function<std::unique_ptr<QSettings>()>& open_settings);

#pragma once

class MainWindow;

// On Windows, offers once per user to register the application for archive types.
void offer_windows_default_app_setup(MainWindow* window);

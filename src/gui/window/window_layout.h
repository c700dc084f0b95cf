#pragma once

// The window's widgets, built in code: sidebar on the left, content area on the right.

class DropArea;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QWidget;
struct Resources;

// The widgets that later code touches; all others belong to their parent widgets.
struct WindowWidgets {
    QPushButton* compress_nav = nullptr;
    QPushButton* extract_nav = nullptr;
    QPushButton* add_files_button = nullptr;
    QPushButton* add_folder_button = nullptr;
    QPushButton* remove_button = nullptr;
    QPushButton* clear_button = nullptr;
    DropArea* drop_area = nullptr;
    QLabel* count_label = nullptr;
    QTableWidget* path_table = nullptr;
    QLabel* status_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* percent_label = nullptr;
    QPushButton* cancel_button = nullptr;
};

// Lays out both panes inside central.
WindowWidgets build_window_widgets(QWidget* central, const Resources& resources);

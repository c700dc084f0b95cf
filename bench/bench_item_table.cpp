// How long the window is frozen when a list of many items changes: the call, plus the work it
// leaves to the event loop (layout, column widths, painting, deleting the old rows' widgets),
// timed until the loop is idle again. Runs offscreen with the product's style; prints the
// median and the slowest run of each operation; never fails on the figures.
// Usage: bench_item_table [ITEMS] [REPS]   (defaults: 1000, 15)

#include "dialogs/dialogs.h"
#include "window/resources.h"
#include "styles/styles.h"
#include "window/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Everything the change left queued, as the event loop would run it before the next input.
void settle()
{
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

double timed_ms(const std::function<void()>& change)
{
    settle();
    QElapsedTimer clock;
    clock.start();
    change();
    settle();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void print_row(const char* name, std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    std::printf("%-44s %10.1f %10.1f\n", name, runs[runs.size() / 2], runs.back());
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    styles::apply_light_palette(app);
    app.setStyleSheet(styles::APP_STYLE);
    const QStringList arguments = QApplication::arguments();
    const int items = arguments.size() > 1 ? arguments.at(1).toInt() : 1000;
    const int reps = arguments.size() > 2 ? arguments.at(2).toInt() : 15;

    // Files with long names in a few folders, and some folders among them, as a user's
    // selection of a download folder looks.
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < items; ++i) {
        const QString folder = dir.filePath(QStringLiteral("폴더 %1").arg(i % 7));
        QDir().mkpath(folder);
        const QString path = i % 10 == 0 ? folder + QStringLiteral("/하위 폴더 %1").arg(i)
                                         : folder + QStringLiteral("/보고서 %1 - 2026년 정리본 최종.pdf").arg(i);
        if (i % 10 == 0) {
            QDir().mkpath(path);
        } else {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            file.write(QByteArray(i * 37, 'x'));
        }
        paths << path;
    }

    MainWindow window(Resources {dir.path()}, std::make_shared<QtDialogs>());
    window.show();
    settle();
    auto* table = window.findChild<QTableWidget*>(QStringLiteral("pathTable"));

    std::printf("%d items, %d runs each; milliseconds until the event loop is idle again\n", items, reps);
    std::printf("%-44s %10s %10s\n", "operation", "median", "slowest");
    std::vector<double> add, remove_one, remove_button, remove_selection, clear;
    for (int rep = 0; rep < reps; ++rep) {
        add.push_back(timed_ms([&] { window.add_paths(paths); }));
        // A row in the middle, through its "×" button as a user removes it.
        remove_button.push_back(
            timed_ms([&] { qobject_cast<QPushButton*>(table->cellWidget(table->rowCount() / 2, 4))->click(); }));
        remove_one.push_back(timed_ms([&] { window.remove_path(window.paths().at(window.paths().size() / 3)); }));
        remove_selection.push_back(timed_ms([&] {
            table->selectRow(5);
            table->selectionModel()->select(table->model()->index(9, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
            window.remove_selected();
        }));
        clear.push_back(timed_ms([&] { window.clear_paths(); }));
    }
    print_row("add all to an empty list", add);
    print_row("remove one row with its button", remove_button);
    print_row("remove one entry (remove_path)", remove_one);
    print_row("remove two selected rows", remove_selection);
    print_row("clear the list (전체 비우기)", clear);
    return 0;
}

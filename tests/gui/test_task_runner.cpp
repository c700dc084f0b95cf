// The task runner: progress mirrored and clamped, success and failure boxes, one job at
// a time, which widgets stay usable, and the order in which the worker's signals arrive.

#include "window/drop_area.h"
#include "support/gui.h"
#include "window/main_window.h"
#include "support/scripted_dialogs.h"

#include "zip_service/errors.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace test_support;

namespace {

QList<QPushButton*> sidebar_buttons(MainWindow* window)
{
    return {parts(window).compress_nav,     parts(window).extract_nav,   parts(window).add_files_button,
            parts(window).add_folder_button, parts(window).remove_button, parts(window).clear_button};
}

bool all_enabled(MainWindow* window, bool enabled)
{
    for (QPushButton* button : sidebar_buttons(window)) {
        if (button->isEnabled() != enabled)
            return false;
    }
    return true;
}

}  // namespace

class TestTaskRunner : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void progress_is_clamped();
    void failure_keeps_the_last_progress();
    void success_without_progress_jumps_to_full();
    void second_request_while_running_is_dropped();
    void only_sidebar_buttons_are_disabled_while_running();
    void signals_arrive_in_order_on_the_gui_thread();
    void request_while_finishing_is_dropped();
    void closing_while_running_is_refused();

private:
    QTemporaryDir* _dir = nullptr;
    std::shared_ptr<ScriptedDialogs> _dialogs;
    MainWindow* _window = nullptr;
};

void TestTaskRunner::init()
{
    _dir = new QTemporaryDir;
    _dialogs = std::make_shared<ScriptedDialogs>();
    _window = new MainWindow(Resources{_dir->path()}, _dialogs);
}

void TestTaskRunner::cleanup()
{
    QTRY_VERIFY(!_window->is_busy());
    delete _window;
    delete _dir;
}

void TestTaskRunner::progress_is_clamped()
{
    QSemaphore step;
    _window->start_task(
        [&step](const zip_service::ProgressCallback& report) {
            report(50);
            step.acquire();
            report(-5);
            step.acquire();
            report(250);
            step.acquire();
            return QStringLiteral("/out");
        },
        "running", "title", "message");
    QTRY_COMPARE(parts(_window).percent_label->text(), QStringLiteral("50%"));
    step.release();
    QTRY_COMPARE(parts(_window).percent_label->text(), QStringLiteral("0%"));
    QCOMPARE(parts(_window).progress_bar->value(), 0);
    step.release();
    QTRY_COMPARE(parts(_window).percent_label->text(), QStringLiteral("100%"));
    QCOMPARE(parts(_window).progress_bar->value(), 100);
    QCOMPARE(parts(_window).status_label->text(), QStringLiteral("running"));
    step.release();
    QTRY_COMPARE(parts(_window).status_label->text(), QStringLiteral("완료"));
}

void TestTaskRunner::failure_keeps_the_last_progress()
{
    _window->start_task(
        [](const zip_service::ProgressCallback& report) -> QString {
            report(40);
            throw zip_service::InvalidInputError(QStringLiteral("안전하지 않은 압축 경로입니다:\n../x"));
        },
        "running", "title", "message");
    QTRY_COMPARE(parts(_window).status_label->text(), QStringLiteral("작업 실패"));
    QCOMPARE(parts(_window).progress_bar->value(), 40);
    QCOMPARE(parts(_window).percent_label->text(), QStringLiteral("40%"));
    QCOMPARE(_dialogs->kinds(), QStringList{"critical"});
    QCOMPARE(_dialogs->calls.first().title, QStringLiteral("작업 실패"));
    QCOMPARE(_dialogs->calls.first().text, QStringLiteral("안전하지 않은 압축 경로입니다:\n../x"));
    QVERIFY(all_enabled(_window, true));
}

void TestTaskRunner::success_without_progress_jumps_to_full()
{
    QSignalSpy values(parts(_window).progress_bar, &QProgressBar::valueChanged);
    parts(_window).progress_bar->setValue(30);
    _window->start_task([](const zip_service::ProgressCallback&) { return QStringLiteral("/home/u/a.zip"); },
                        "ZIP 압축 진행 중...", "압축 완료", "ZIP 압축 파일을 만들었습니다.");
    QTRY_COMPARE(parts(_window).status_label->text(), QStringLiteral("완료"));
    QCOMPARE(parts(_window).progress_bar->value(), 100);
    QCOMPARE(parts(_window).percent_label->text(), QStringLiteral("100%"));
    QCOMPARE(values.size(), 3);  // 30 by hand, 0 at the start, 100 at the end
    QCOMPARE(values.at(1).first().toInt(), 0);
    QCOMPARE(_dialogs->kinds(), QStringList{"information"});
    QCOMPARE(_dialogs->calls.first().title, QStringLiteral("압축 완료"));
    QCOMPARE(_dialogs->calls.first().text, QStringLiteral("ZIP 압축 파일을 만들었습니다.\n\n저장 위치:\n/home/u/a.zip"));
}

void TestTaskRunner::second_request_while_running_is_dropped()
{
    QSemaphore gate;
    std::atomic<bool> second_ran{false};
    _window->start_task(
        [&gate](const zip_service::ProgressCallback&) {
            gate.acquire();
            return QStringLiteral("first");
        },
        "first running", "first", "first message");
    _window->start_task(
        [&second_ran](const zip_service::ProgressCallback&) {
            second_ran = true;
            return QStringLiteral("second");
        },
        "second running", "second", "second message");
    QCOMPARE(parts(_window).status_label->text(), QStringLiteral("first running"));
    QCOMPARE(_window->findChildren<QThread*>().size(), 1);
    gate.release();
    QTRY_COMPARE(parts(_window).status_label->text(), QStringLiteral("완료"));
    QTRY_VERIFY(!_window->is_busy());
    QVERIFY(!second_ran);
    QCOMPARE(_dialogs->calls.size(), 1);
    QCOMPARE(_dialogs->calls.first().title, QStringLiteral("first"));
}

void TestTaskRunner::only_sidebar_buttons_are_disabled_while_running()
{
    QFile file(_dir->filePath("a.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QFile other(_dir->filePath("b.txt"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    _window->add_paths({file.fileName(), other.fileName()});

    QSemaphore gate;
    _window->start_task(
        [&gate](const zip_service::ProgressCallback&) {
            gate.acquire();
            return QStringLiteral("done");
        },
        "running", "title", "message");
    QVERIFY(all_enabled(_window, false));
    QVERIFY(parts(_window).drop_area->isEnabled());
    QVERIFY(parts(_window).path_table->isEnabled());
    auto* row_remove = qobject_cast<QPushButton*>(parts(_window).path_table->cellWidget(0, 4));
    QVERIFY(row_remove->isEnabled());
    row_remove->click();
    QCOMPARE(_window->paths().size(), 1);
    QCOMPARE(parts(_window).status_label->text(), QStringLiteral("1개 항목이 남았습니다."));
    QVERIFY(!_window->findChild<QPushButton*>("cancelButton")->isEnabled());

    gate.release();
    QTRY_VERIFY(!_window->is_busy());
    QVERIFY(all_enabled(_window, true));
    QVERIFY(!_window->findChild<QPushButton*>("cancelButton")->isEnabled());
}

void TestTaskRunner::signals_arrive_in_order_on_the_gui_thread()
{
    QList<int> seen;
    QList<bool> on_gui_thread;
    connect(parts(_window).progress_bar, &QProgressBar::valueChanged, this, [&](int value) {
        seen << value;
        on_gui_thread << (QThread::currentThread() == qApp->thread());
    });
    QList<int> at_finish;
    _dialogs->on_call = [&](const DialogCall&) {
        at_finish = seen;
        on_gui_thread << (QThread::currentThread() == qApp->thread());
    };
    _window->start_task(
        [](const zip_service::ProgressCallback& report) {
            for (int percent = 1; percent <= 99; ++percent)
                report(percent);
            return QStringLiteral("done");
        },
        "running", "title", "message");
    QTRY_VERIFY(!_window->is_busy());
    QList<int> expected;  // the bar already stood at 0, so the start sends no change
    for (int percent = 1; percent <= 99; ++percent)
        expected << percent;
    expected << 100;
    QCOMPARE(at_finish, expected);  // every value shown before the finish handler ran
    QVERIFY(!on_gui_thread.contains(false));
}

void TestTaskRunner::request_while_finishing_is_dropped()
{
    std::atomic<bool> second_ran{false};
    bool busy_in_box = false;
    bool enabled_in_box = false;
    _dialogs->on_call = [&](const DialogCall&) {
        busy_in_box = _window->is_busy();
        enabled_in_box = all_enabled(_window, true);
        _window->start_task(
            [&second_ran](const zip_service::ProgressCallback&) {
                second_ran = true;
                return QStringLiteral("second");
            },
            "second running", "second", "second");
    };
    _window->start_task([](const zip_service::ProgressCallback&) { return QStringLiteral("first"); }, "running",
                        "title", "message");
    QTRY_VERIFY(!_window->is_busy());
    QTest::qWait(50);
    QVERIFY(busy_in_box);
    QVERIFY(enabled_in_box);
    QVERIFY(!second_ran);
    QCOMPARE(parts(_window).status_label->text(), QStringLiteral("완료"));
}

void TestTaskRunner::closing_while_running_is_refused()
{
    QSemaphore gate;
    _window->show();
    _window->start_task(
        [&gate](const zip_service::ProgressCallback&) {
            gate.acquire();
            return QStringLiteral("done");
        },
        "running", "title", "message");
    QVERIFY(!_window->close());
    QVERIFY(_window->isVisible());
    QCOMPARE(_dialogs->kinds(), QStringList{"information"});
    gate.release();
    QTRY_VERIFY(!_window->is_busy());
    QVERIFY(_window->close());
}

QTEST_MAIN(TestTaskRunner)
#include "test_task_runner.moc"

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

// Runs small jobs through MainWindow's start_task and checks the widgets and the recorded dialogs.
// A fresh window with scripted dialogs is built before a test and deleted after it, once the
// window is idle. The jobs run on a worker thread, so several tests hold them at a semaphore while
// the GUI thread looks at the window. The QTRY macros keep the event loop turning while they wait,
// which lets the worker's progress and finish signals arrive. A job that captures a test's locals
// must be over before that test returns.
QList<QPushButton*> sidebar_buttons(MainWindow* window)
{
    return {parts(window).compress_nav,      parts(window).extract_nav,   parts(window).add_files_button,
            parts(window).add_folder_button, parts(window).remove_button, parts(window).clear_button};
}

// A mixture of enabled and disabled buttons gives false for either value of enabled, so
// all_enabled(w, false) is not the opposite of all_enabled(w, true).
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
    QTemporaryDir* dir_ = nullptr;
    // Shared with the window, so a test can read the recorded calls or set on_call while the
    // window uses the same object.
    std::shared_ptr<ScriptedDialogs> dialogs_;
    MainWindow* window_ = nullptr;
};

void TestTaskRunner::init()
{
    dir_ = new QTemporaryDir;
    dialogs_ = std::make_shared<ScriptedDialogs>();
    window_ = new MainWindow(Resources {dir_->path()}, dialogs_);
}

void TestTaskRunner::cleanup()
{
    // A job may still be winding down when its test ends, since some tests return as soon as the
    // status text changes. The window must not be deleted under a running worker.
    QTRY_VERIFY(!window_->is_busy());
    // The window goes first, while the folder its Resources name still exists.
    delete window_;
    delete dir_;
}

void TestTaskRunner::progress_is_clamped()
{
    // Starts with no permits, so the job stops after a report until the test has seen that value.
    // Without the stops, 50 and 0 could be overwritten before the label was read.
    QSemaphore step;
    window_->start_task(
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
    // Reports of 50, -5 and 250 must show as 50, 0 and 100: values outside 0 to 100 are moved to
    // the nearer end.
    QTRY_COMPARE(parts(window_).percent_label->text(), QStringLiteral("50%"));
    step.release();
    QTRY_COMPARE(parts(window_).percent_label->text(), QStringLiteral("0%"));
    // Compared without waiting: once the label shows the new value, the bar must show it too.
    QCOMPARE(parts(window_).progress_bar->value(), 0);
    step.release();
    QTRY_COMPARE(parts(window_).percent_label->text(), QStringLiteral("100%"));
    QCOMPARE(parts(window_).progress_bar->value(), 100);
    // At 100 % the job is still held at its third acquire, so the status must not yet say that it
    // is finished.
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("running"));
    // The last permit lets the job return. Waiting for the final status afterwards keeps step
    // alive until the worker has finished with it.
    step.release();
    QTRY_COMPARE(parts(window_).status_label->text(), QStringLiteral("완료"));
}

void TestTaskRunner::failure_keeps_the_last_progress()
{
    // The return type is written out because the body only throws; it would otherwise be deduced
    // as void, and the job has to give a QString.
    window_->start_task(
        [](const zip_service::ProgressCallback& report) -> QString {
            report(40);
            throw zip_service::InvalidInputError(QStringLiteral("안전하지 않은 압축 경로입니다:\n../x"));
        },
        "running", "title", "message");
    QTRY_COMPARE(parts(window_).status_label->text(), QStringLiteral("작업 실패"));
    // A failure leaves the bar at the 40 reported before the throw, neither set back to 0 nor
    // filled to 100.
    QCOMPARE(parts(window_).progress_bar->value(), 40);
    QCOMPARE(parts(window_).percent_label->text(), QStringLiteral("40%"));
    QCOMPARE(dialogs_->kinds(), QStringList {"critical"});
    QCOMPARE(dialogs_->calls.first().title, QStringLiteral("작업 실패"));
    // The exception's text reaches the box unchanged, line break included, although it was thrown
    // on the worker thread.
    QCOMPARE(dialogs_->calls.first().text, QStringLiteral("안전하지 않은 압축 경로입니다:\n../x"));
    QVERIFY(all_enabled(window_, true));
}

void TestTaskRunner::success_without_progress_jumps_to_full()
{
    QSignalSpy values(parts(window_).progress_bar, &QProgressBar::valueChanged);
    // QProgressBar signals only real changes. A fresh bar stands at 0, so without this value the
    // reset at the start of the job would leave no trace in the spy.
    parts(window_).progress_bar->setValue(30);
    window_->start_task([](const zip_service::ProgressCallback&) { return QStringLiteral("/home/u/a.zip"); },
                        "ZIP 압축 진행 중...", "압축 완료", "ZIP 압축 파일을 만들었습니다.");
    QTRY_COMPARE(parts(window_).status_label->text(), QStringLiteral("완료"));
    QCOMPARE(parts(window_).progress_bar->value(), 100);
    QCOMPARE(parts(window_).percent_label->text(), QStringLiteral("100%"));
    QCOMPARE(values.size(), 3);  // 30 by hand, 0 at the start, 100 at the end
    QCOMPARE(values.at(1).first().toInt(), 0);
    QCOMPARE(dialogs_->kinds(), QStringList {"information"});
    QCOMPARE(dialogs_->calls.first().title, QStringLiteral("압축 완료"));
    // The box joins the message given to start_task with the string the job returned, here the
    // path of the archive.
    QCOMPARE(dialogs_->calls.first().text,
             QStringLiteral("ZIP 압축 파일을 만들었습니다.\n\n저장 위치:\n/home/u/a.zip"));
}

void TestTaskRunner::second_request_while_running_is_dropped()
{
    QSemaphore gate;
    // Atomic because the second job would set it on a worker thread while the GUI thread reads it.
    std::atomic<bool> second_ran {false};
    window_->start_task(
        [&gate](const zip_service::ProgressCallback&) {
            gate.acquire();
            return QStringLiteral("first");
        },
        "first running", "first", "first message");
    // The first job is held at the gate, so this call is certain to meet a running one. It has to
    // return at once, or the release below would not be reached.
    window_->start_task(
        [&second_ran](const zip_service::ProgressCallback&) {
            second_ran = true;
            return QStringLiteral("second");
        },
        "second running", "second", "second message");
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("first running"));
    // The worker thread is a child of the window; a second one would mean that the dropped request
    // had still set up a thread.
    QCOMPARE(window_->findChildren<QThread*>().size(), 1);
    gate.release();
    QTRY_COMPARE(parts(window_).status_label->text(), QStringLiteral("완료"));
    QTRY_VERIFY(!window_->is_busy());
    // Looked at only when the window is idle, so a request kept back until the first job ended has
    // had some chance to show itself.
    QVERIFY(!second_ran);
    QCOMPARE(dialogs_->calls.size(), 1);
    QCOMPARE(dialogs_->calls.first().title, QStringLiteral("first"));
}

void TestTaskRunner::only_sidebar_buttons_are_disabled_while_running()
{
    QFile file(dir_->filePath("a.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QFile other(dir_->filePath("b.txt"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    // Two rows, so that removing one during the job leaves a count of 1 for the status text to
    // report.
    window_->add_paths({file.fileName(), other.fileName()});

    QSemaphore gate;
    window_->start_task(
        [&gate](const zip_service::ProgressCallback&) {
            gate.acquire();
            return QStringLiteral("done");
        },
        "running", "title", "message");
    QVERIFY(all_enabled(window_, false));
    QVERIFY(parts(window_).drop_area->isEnabled());
    QVERIFY(parts(window_).path_table->isEnabled());
    // Column 4 of a row holds its own remove button as a cell widget; it is not among the sidebar
    // buttons.
    auto* row_remove = qobject_cast<QPushButton*>(parts(window_).path_table->cellWidget(0, 4));
    QVERIFY(row_remove->isEnabled());
    row_remove->click();
    QCOMPARE(window_->paths().size(), 1);
    // Editing the list is allowed during a job, and its message replaces the job's "running" text.
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("1개 항목이 남았습니다."));
    QVERIFY(!window_->findChild<QPushButton*>("cancelButton")->isEnabled());

    gate.release();
    QTRY_VERIFY(!window_->is_busy());
    QVERIFY(all_enabled(window_, true));
    QVERIFY(!window_->findChild<QPushButton*>("cancelButton")->isEnabled());
}

void TestTaskRunner::signals_arrive_in_order_on_the_gui_thread()
{
    QList<int> seen;
    QList<bool> on_gui_thread;
    connect(parts(window_).progress_bar, &QProgressBar::valueChanged, this, [&](int value) {
        seen << value;
        on_gui_thread << (QThread::currentThread() == qApp->thread());
    });
    QList<int> at_finish;
    // The box opens from the finish handler, so a copy of seen taken here shows which values had
    // arrived by then.
    dialogs_->on_call = [&](const DialogCall&) {
        at_finish = seen;
        on_gui_thread << (QThread::currentThread() == qApp->thread());
    };
    window_->start_task(
        [](const zip_service::ProgressCallback& report) {
            // Starts at 1 because a report of 0 would not change the bar and so would send no
            // signal.
            for (int percent = 1; percent <= 99; ++percent)
                report(percent);
            return QStringLiteral("done");
        },
        "running", "title", "message");
    QTRY_VERIFY(!window_->is_busy());
    QList<int> expected;  // the bar already stood at 0, so the start sends no change
    for (int percent = 1; percent <= 99; ++percent)
        expected << percent;
    expected << 100;
    // The list holds 1 to 99 and then 100, so a lost, merged or late report would show, as would a
    // box opened before the bar was full.
    QCOMPARE(at_finish, expected);  // every value shown before the finish handler ran
    QVERIFY(!on_gui_thread.contains(false));
}

void TestTaskRunner::request_while_finishing_is_dropped()
{
    std::atomic<bool> second_ran {false};
    bool busy_in_box = false;
    bool enabled_in_box = false;
    // Runs inside the finish handler, at the point where a real box would wait for the user. The
    // buttons are enabled again by then but the window still counts as busy, so it is the busy
    // state that turns the new request away.
    dialogs_->on_call = [&](const DialogCall&) {
        busy_in_box = window_->is_busy();
        enabled_in_box = all_enabled(window_, true);
        window_->start_task(
            [&second_ran](const zip_service::ProgressCallback&) {
                second_ran = true;
                return QStringLiteral("second");
            },
            "second running", "second", "second");
    };
    window_->start_task([](const zip_service::ProgressCallback&) { return QStringLiteral("first"); }, "running",
                        "title", "message");
    QTRY_VERIFY(!window_->is_busy());
    // Leaves time for a second job that was wrongly started or queued to run and set second_ran.
    QTest::qWait(50);
    QVERIFY(busy_in_box);
    QVERIFY(enabled_in_box);
    QVERIFY(!second_ran);
    QCOMPARE(parts(window_).status_label->text(), QStringLiteral("완료"));
}

void TestTaskRunner::closing_while_running_is_refused()
{
    QSemaphore gate;
    // Shown first, so that isVisible after the refused close has something to prove.
    window_->show();
    window_->start_task(
        [&gate](const zip_service::ProgressCallback&) {
            gate.acquire();
            return QStringLiteral("done");
        },
        "running", "title", "message");
    QVERIFY(!window_->close());
    QVERIFY(window_->isVisible());
    // The job is still at the gate, so this one box can only come from the refused close.
    QCOMPARE(dialogs_->kinds(), QStringList {"information"});
    gate.release();
    QTRY_VERIFY(!window_->is_busy());
    QVERIFY(window_->close());
}

QTEST_MAIN(TestTaskRunner)
#include "test_task_runner.moc"

// The window ends cleanly when the session ends: a real window process (window_job, the
// application's start-up with scripted dialogs) gets the signal a desktop sends at logout
// while it packs files, and leaves no part file and no archive behind; idle, it just ends.

#include "commands/compress_command.h"
#include "support/files.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestSessionEnd : public QObject {
    Q_OBJECT

private slots:
    void running_job_stops_and_cleans_up_data();
    void running_job_stops_and_cleans_up();
    void idle_window_ends();

private:
    static bool start_window(QProcess& process, const QStringList& arguments);
};

bool TestSessionEnd::start_window(QProcess& process, const QStringList& arguments)
{
    QStringList environment = QProcess::systemEnvironment();
    environment << "QT_QPA_PLATFORM=offscreen";
    process.setEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(WINDOW_JOB_PATH), arguments);
    // "started": the handlers are in place and the event loop runs.
    return process.waitForStarted() && process.waitForReadyRead(60000) && process.readLine() == "started\n";
}

void TestSessionEnd::running_job_stops_and_cleans_up_data()
{
    QTest::addColumn<int>("signal_number");
    QTest::newRow("terminate (logging out)") << int(SIGTERM);
    QTest::newRow("hang-up (terminal closed)") << int(SIGHUP);
    QTest::newRow("Ctrl+C") << int(SIGINT);
}

// The job stops at its next entry: the part file is removed, no archive appears, no message
// box waits for an answer, and the process ends as the signal says.
void TestSessionEnd::running_job_stops_and_cleans_up()
{
    QFETCH(int, signal_number);
    QTemporaryDir dir;
    for (int i = 0; i < 60; ++i)
        test_support::write_file(dir.filePath(QStringLiteral("큰자료/%1.bin").arg(i)), test_support::noise(400000, unsigned(i)));
    const QString output = dir.filePath("큰자료.tar.bz2");
    const QString part = output + ".part";
    QProcess window;
    QVERIFY(start_window(window, {"compress", compress_filters().at(5).label, output, dir.filePath("큰자료")}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(part), 30000);
    QVERIFY2(window.state() == QProcess::Running, "the job ended before the signal came");

    ::kill(static_cast<pid_t>(window.processId()), signal_number);
    QVERIFY2(window.waitForFinished(60000), "the window did not end");
    QCOMPARE(window.exitStatus(), QProcess::CrashExit);
    QVERIFY(!QFile::exists(part));
    QVERIFY(!QFile::exists(output));
}

void TestSessionEnd::idle_window_ends()
{
    QProcess window;
    QVERIFY(start_window(window, {"idle"}));
    ::kill(static_cast<pid_t>(window.processId()), SIGTERM);
    QVERIFY2(window.waitForFinished(30000), "the window did not end");
    QCOMPARE(window.exitStatus(), QProcess::CrashExit);
}

QTEST_GUILESS_MAIN(TestSessionEnd)
#include "test_session_end.moc"

// The window ends cleanly when the session ends: a real window process (window_job, the
// application's start-up with scripted dialogs) gets the signal a desktop sends at logout
// while it packs files, and leaves no part file and no archive behind; idle, it just ends.

#include "commands/compress_command.h"
#include "support/files.h"

#include <QDir>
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
    QTest::addColumn<QString>("extension");  // of the format chosen in the save dialog
    QTest::addColumn<bool>("one_large_file");
    QTest::newRow("terminate (logging out)") << int(SIGTERM) << ".tar.bz2" << false;
    QTest::newRow("hang-up (terminal closed)") << int(SIGHUP) << ".tar.bz2" << false;
    QTest::newRow("Ctrl+C") << int(SIGINT) << ".zip" << false;
    QTest::newRow("logging out inside one large file") << int(SIGTERM) << ".tar.gz" << true;
}

// The job stops at its next entry, or between two pieces of a long file: the part file is
// removed, no archive appears, no message box waits for an answer, and the process ends as
// the signal says.
void TestSessionEnd::running_job_stops_and_cleans_up()
{
    QFETCH(int, signal_number);
    QFETCH(QString, extension);
    QFETCH(bool, one_large_file);
    QTemporaryDir dir;
    test_support::write_busy_source(dir.filePath("큰자료"), one_large_file);
    QString filter;
    for (const ArchiveFilter& candidate : compress_filters()) {
        if (candidate.label.endsWith("(*" + extension + ")"))
            filter = candidate.label;
    }
    const QString output = dir.filePath("큰자료" + extension);
    const QString part = output + ".part";
    QProcess window;
    QVERIFY(start_window(window, {"compress", filter, output, dir.filePath("큰자료")}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(part), 30000);
    if (one_large_file)
        QTest::qWait(1000);  // well inside the file's data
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

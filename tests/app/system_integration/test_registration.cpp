// File-association registration: the Windows plan and its failure handling, the macOS
// bundle walk and LaunchServices tool, and the refusal on other systems.

#include "fake_windows_shell.h"

#include "system_integration/registration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace system_integration;

namespace {

// The space in "Program Files" makes the quotes in the expected commands matter.
const QString kExe = QStringLiteral("C:\\Program Files\\MorvaneZIP\\MorvaneZIP.exe");

// The caller keeps its own reference to the shell, so a test can read the recorded writes after
// registration.
SystemHost windows_host(std::shared_ptr<FakeWindowsShell> shell, const QString& exe = kExe)
{
    SystemHost host;
    host.os = OperatingSystem::Windows;
    host.executable_path = exe;
    host.windows_shell = std::move(shell);
    return host;
}

// The executable lies inside a bundle, so registration gets past the bundle check and on to the
// tools given here.
SystemHost mac_host(const QStringList& tools)
{
    SystemHost host;
    host.os = OperatingSystem::MacOS;
    host.executable_path = "/Applications/MorvaneZIP.app/Contents/MacOS/MorvaneZIP";
    host.lsregister_paths = tools;
    return host;
}

// A fake tool: a shell script that prints and exits as told, and records its arguments.
QString write_tool(const QTemporaryDir& dir, const QString& name, const QString& body)
{
    // The script writes its arguments to a file named after itself plus ".args", so that file
    // exists only if the tool ran. echo joins the arguments with spaces, which hides where one
    // ends and the next begins. An empty path comes back if the script cannot be created.
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\necho \"$@\" > \"$0.args\"\n" + body.toUtf8() + "\n");
    // Closed before anyone starts it: Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Gives the recorded arguments without echo's line end, or an empty string if the tool never ran.
// Its callers are compiled out on Windows, hence maybe_unused.
[[maybe_unused]] QString read_args(const QString& tool)
{
    QFile file(tool + ".args");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is no test
// itself: it fills the table of the slot it is named after, which then runs once per row.
class TestRegistration : public QObject {
    Q_OBJECT

private slots:
    void windows_plan_rows_data();
    void windows_plan_rows();
    void windows_plan_covers_every_extension_in_order();
    void windows_registration_succeeds_and_refreshes_icons();
    void windows_failure_stops_at_the_failing_write();
    void new_executable_name_adds_a_second_application_entry();

    void mac_bundle_walk_data();
    void mac_bundle_walk();
    void mac_without_bundle_looks_for_no_tool();
    void mac_uses_the_first_tool_that_exists();
    void mac_tool_outcomes_data();
    void mac_tool_outcomes();
    void mac_tool_that_cannot_start();
    void mac_opens_system_preferences();

    void other_systems_are_refused();
};

// Row numbers count from 1. Rows 1 to 10 do not depend on an extension, rows 11 to 26 are pairs
// for eight extensions, and row 27 closes the plan. The extension at index i has rows 11 + 2i and
// 12 + 2i: ".tar.gz" at index 4 starts at 19, and ".tar.bz2" at index 7 ends at 26.
void TestRegistration::windows_plan_rows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // Windows puts the chosen file in place of %1. The quotes around both parts keep a path with
    // spaces as one argument.
    const QString command = "\"" + kExe + "\" \"%1\"";
    QTest::newRow("1 type name") << 1 << "Software\\Classes\\MorvaneZIP.Archive"
                                 << ""
                                 << "압축 파일";
    // An empty name means the key's default value. Here the path is quoted and followed by icon
    // index 0, while row 5 expects the bare path.
    QTest::newRow("2 icon") << 2 << "Software\\Classes\\MorvaneZIP.Archive\\DefaultIcon"
                            << ""
                            << "\"" + kExe + "\",0";
    QTest::newRow("3 open") << 3 << "Software\\Classes\\MorvaneZIP.Archive\\shell\\open\\command"
                            << "" << command;
    QTest::newRow("4 verb caption") << 4 << "Software\\Classes\\MorvaneZIP.Archive\\shell\\extract"
                                    << "MUIVerb"
                                    << "MorvaneZIP으로 압축 해제";
    QTest::newRow("5 bare verb icon") << 5 << "Software\\Classes\\MorvaneZIP.Archive\\shell\\extract"
                                      << "Icon" << kExe;
    QTest::newRow("6 extract") << 6 << "Software\\Classes\\MorvaneZIP.Archive\\shell\\extract\\command"
                               << "" << command;
    QTest::newRow("7 application") << 7 << "Software\\Classes\\Applications\\MorvaneZIP.exe"
                                   << "FriendlyAppName"
                                   << "MorvaneZIP";
    QTest::newRow("8 application open") << 8 << "Software\\Classes\\Applications\\MorvaneZIP.exe\\shell\\open\\command"
                                        << "" << command;
    QTest::newRow("9 capabilities") << 9 << "Software\\MorvaneZIP\\Capabilities"
                                    << "ApplicationName"
                                    << "MorvaneZIP";
    QTest::newRow("10 description") << 10 << "Software\\MorvaneZIP\\Capabilities"
                                    << "ApplicationDescription"
                                    << "압축 파일 생성 및 해제 프로그램";
    // Under OpenWithProgids the value's name carries the ProgID and its data stays empty; in the
    // capability row that follows, the name is the extension and the data is the ProgID.
    QTest::newRow("11 zip open-with") << 11 << "Software\\Classes\\.zip\\OpenWithProgids"
                                      << "MorvaneZIP.Archive"
                                      << "";
    QTest::newRow("12 zip capability") << 12 << "Software\\MorvaneZIP\\Capabilities\\FileAssociations"
                                       << ".zip"
                                       << "MorvaneZIP.Archive";
    QTest::newRow("19 tar.gz whole") << 19 << "Software\\Classes\\.tar.gz\\OpenWithProgids"
                                     << "MorvaneZIP.Archive"
                                     << "";
    QTest::newRow("26 tar.bz2 capability") << 26 << "Software\\MorvaneZIP\\Capabilities\\FileAssociations"
                                           << ".tar.bz2"
                                           << "MorvaneZIP.Archive";
    // This value points to the capabilities key, so it comes last, after everything under that key
    // is written.
    QTest::newRow("27 registered") << 27 << "Software\\RegisteredApplications"
                                   << "MorvaneZIP"
                                   << "Software\\MorvaneZIP\\Capabilities";
}

void TestRegistration::windows_plan_rows()
{
    QFETCH(int, row);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, value);
    const auto plan = windows_registration_plan(kExe.toStdWString());
    // Checked first, so a plan of the wrong length fails here with both sizes shown.
    QCOMPARE(plan.size(), std::size_t(27));
    // The table counts from 1, the vector from 0.
    const RegistryWrite& write = plan.at(static_cast<std::size_t>(row - 1));
    QCOMPARE(QString::fromStdWString(write.key_path), key);
    QCOMPARE(QString::fromStdWString(write.name), name);
    QCOMPARE(QString::fromStdWString(write.value), value);
}

void TestRegistration::windows_plan_covers_every_extension_in_order()
{
    const auto plan = windows_registration_plan(kExe.toStdWString());
    QStringList extensions;
    // Steps through the extension pairs by 0-based index: 10 and 11 for ".zip", up to 24 and 25
    // for ".tar.bz2".
    for (std::size_t row = 10; row < 26; row += 2) {
        const QString key = QString::fromStdWString(plan[row].key_path);
        QVERIFY(key.endsWith("\\OpenWithProgids"));
        extensions << QString::fromStdWString(plan[row + 1].name);
        // Ties the pair together: the key of the first write must hold the same extension that the
        // second write has as its name.
        QCOMPARE(key, "Software\\Classes\\" + extensions.last() + "\\OpenWithProgids");
    }
    QCOMPARE(extensions, QStringList({".zip", ".jar", ".tar", ".tgz", ".tar.gz", ".tbz", ".tbz2", ".tar.bz2"}));
    // No write touches an extension key's own default value.
    for (const RegistryWrite& write : plan)
        QVERIFY(!(QString::fromStdWString(write.key_path).startsWith("Software\\Classes\\.") && write.name.empty()));
}

void TestRegistration::windows_registration_succeeds_and_refreshes_icons()
{
    auto shell = std::make_shared<FakeWindowsShell>();
    const RegistrationResult result = register_file_associations(windows_host(shell));
    QVERIFY(result.success);
    QCOMPARE(result.message,
             QStringLiteral("우클릭 메뉴와 ‘연결 프로그램’ 목록에 등록했습니다.\n\n"
                            "Windows 보안 정책상 기본 앱은 사용자가 최종 선택해야 합니다. "
                            "이어서 열리는 기본 앱 설정에서 MorvaneZIP을 선택하세요."));
    // Compares whole vectors, so an extra, missing or reordered write fails too.
    QCOMPARE(shell->writes, windows_registration_plan(kExe.toStdWString()));
    QCOMPARE(shell->icon_refreshes, 1);
    // Registering alone must not open the settings page; that takes the separate call at the end
    // of this test.
    QCOMPARE(shell->settings_pages, 0);

    // A second registration makes the same writes again.
    register_file_associations(windows_host(shell));
    // Twice 27 writes. The size check returns from the test on a mismatch, so the comparison of
    // the two halves below stays within the vector.
    QCOMPARE(shell->writes.size(), std::size_t(54));
    QVERIFY(std::equal(shell->writes.begin(), shell->writes.begin() + 27, shell->writes.begin() + 27));

    open_default_apps_settings(windows_host(shell));
    QCOMPARE(shell->settings_pages, 1);
}

void TestRegistration::windows_failure_stops_at_the_failing_write()
{
    auto shell = std::make_shared<FakeWindowsShell>();
    // Indexes 0 to 9 are the general writes and 10 to 15 the pairs for ".zip", ".jar" and ".tar",
    // so 16 opens the next pair. A change in the extension order moves this number.
    shell->fail_at = 16;  // the first write for ".tgz"
    const RegistrationResult result = register_file_associations(windows_host(shell));
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("Windows 연결 프로그램 등록에 실패했습니다.\nAccess is denied."));
    QCOMPARE(shell->writes.size(), std::size_t(16));
    // The last write made is the capability row of ".tar", whose name is the extension.
    QCOMPARE(QString::fromStdWString(shell->writes.back().name), QStringLiteral(".tar"));
    // The entry that announces the application is the plan's last write, so a run that stops early
    // must not have made it.
    for (const RegistryWrite& write : shell->writes)
        QVERIFY(write.key_path != L"Software\\RegisteredApplications");
    // Icons are refreshed only after a complete plan.
    QCOMPARE(shell->icon_refreshes, 0);
}

void TestRegistration::new_executable_name_adds_a_second_application_entry()
{
    // Both the folder and the file name differ. Only the file name goes into the key at index 6,
    // while the command at index 2 holds the full path.
    const auto before = windows_registration_plan(L"C:\\Apps\\MorvaneZIP.exe");
    const auto after = windows_registration_plan(L"D:\\New Place\\MZip2.exe");
    QCOMPARE(QString::fromStdWString(before[6].key_path),
             QStringLiteral("Software\\Classes\\Applications\\MorvaneZIP.exe"));
    QCOMPARE(QString::fromStdWString(after[6].key_path), QStringLiteral("Software\\Classes\\Applications\\MZip2.exe"));
    QCOMPARE(QString::fromStdWString(after[2].value), QStringLiteral("\"D:\\New Place\\MZip2.exe\" \"%1\""));
    QCOMPARE(before[0], after[0]);  // the shared ProgID rows are overwritten in place
}

// An empty expected bundle stands for "none found".
void TestRegistration::mac_bundle_walk_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("bundle");
    QTest::newRow("Contents/MacOS") << "/Applications/MorvaneZIP.app/Contents/MacOS/MorvaneZIP"
                                    << "/Applications/MorvaneZIP.app";
    // The search goes upward from the executable, so the nearest bundle wins over the one around
    // it.
    QTest::newRow("nested: innermost") << "/Apps/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/x"
                                       << "/Apps/Outer.app/Contents/Helpers/Inner.app";
    QTest::newRow("capitals count") << "/Apps/Morvane.APP/Contents/MacOS/x"
                                    << "/Apps/Morvane.APP";
    // A folder named just ".app" has nothing before the suffix and is passed over.
    QTest::newRow("bare .app does not count") << "/Apps/.app/Contents/MacOS/x"
                                              << "";
    // The path itself is tested as well, not only the folders above it.
    QTest::newRow("executable itself") << "/Apps/tool.app"
                                       << "/Apps/tool.app";
    QTest::newRow("no bundle") << "/usr/local/bin/morvanezip"
                               << "";
    // The suffix has to end the path component; ".application" merely begins with the same
    // letters.
    QTest::newRow("app inside a name") << "/Apps/x.application/bin/y"
                                       << "";
}

void TestRegistration::mac_bundle_walk()
{
    QFETCH(QString, executable);
    QFETCH(QString, bundle);
    // A missing result is turned into an empty string, which is how the table writes "no bundle".
    QCOMPARE(_mac_app_bundle(executable).value_or(QString()), bundle);
}

void TestRegistration::mac_without_bundle_looks_for_no_tool()
{
    QTemporaryDir dir;
    // The tool exists and would succeed, so the failure can come only from the missing bundle. No
    // script is started, so this test needs no skip on Windows.
    const QString tool = write_tool(dir, "lsregister", "exit 0");
    SystemHost host;
    host.os = OperatingSystem::MacOS;
    host.executable_path = "/usr/local/bin/morvanezip";
    host.lsregister_paths = {tool};
    const RegistrationResult result = register_file_associations(host);
    QVERIFY(!result.success);
    QCOMPARE(result.message,
             QStringLiteral("설치된 .app에서 실행한 뒤 다시 눌러주세요. "
                            "개발 실행 상태에서는 연결 프로그램 등록이 불가능합니다."));
    // No argument file means the tool was never started.
    QVERIFY(!QFile::exists(tool + ".args"));
}

void TestRegistration::mac_uses_the_first_tool_that_exists()
{
#ifdef _WIN32
    QSKIP("the stand-in tools are shell scripts, which Windows cannot start");
#else
    QTemporaryDir dir;
    const QString first = write_tool(dir, "first", "exit 0");
    const QString second = write_tool(dir, "second", "exit 0");
    // The missing path is skipped, the first existing tool runs, and the second must stay
    // untouched although it would work as well.
    SystemHost host = mac_host({dir.filePath("missing"), first, second});
    const RegistrationResult result = register_file_associations(host);
    QVERIFY(result.success);
    QVERIFY(
        result.message.startsWith(QStringLiteral("압축 파일의 ‘연결 프로그램’ 목록에 등록했습니다.\n\nFinder에서")));
    // The tool is given the bundle's path, not that of the executable inside it.
    QCOMPARE(read_args(first), QStringLiteral("-f /Applications/MorvaneZIP.app"));
    QVERIFY(!QFile::exists(second + ".args"));

    // The same host with only missing paths: the bundle is still found, so this reaches the
    // message about the missing tool.
    host.lsregister_paths = {dir.filePath("missing"), dir.filePath("also-missing")};
    const RegistrationResult missing = register_file_associations(host);
    QVERIFY(!missing.success);
    QCOMPARE(missing.message, QStringLiteral("macOS LaunchServices 등록 도구를 찾지 못했습니다."));
#endif
}

// Each body runs after the line that records the arguments. The exit status alone decides success.
// On failure the detail is the trimmed error output, then standard output if that is blank, then a
// fixed text if both are.
void TestRegistration::mac_tool_outcomes_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("detail");
    QTest::newRow("stdout word, empty stderr") << "echo word; exit 1" << false << "word";
    QTest::newRow("stderr wins, trimmed") << "echo out; echo '  denied  ' >&2; exit 3" << false << "denied";
    QTest::newRow("both blank") << "echo '   '; exit 1" << false << "알 수 없는 오류";
    // Output on standard error does not turn status 0 into a failure. The detail stays empty
    // because it is compared only for failures.
    QTest::newRow("status 0 with noise") << "echo warning >&2; exit 0" << true << "";
}

void TestRegistration::mac_tool_outcomes()
{
#ifdef _WIN32
    QSKIP("the stand-in tools are shell scripts, which Windows cannot start");
#else
    QFETCH(QString, body);
    QFETCH(bool, success);
    QFETCH(QString, detail);
    QTemporaryDir dir;
    const SystemHost host = mac_host({write_tool(dir, "lsregister", body)});
    const RegistrationResult result = register_file_associations(host);
    QCOMPARE(result.success, success);
    if (!success)
        QCOMPARE(result.message, QStringLiteral("연결 프로그램 등록에 실패했습니다.\n") + detail);
#endif
}

// The file passes the check for an existing tool, so the failure comes from starting it and has
// its own message, apart from the one for a missing tool.
void TestRegistration::mac_tool_that_cannot_start()
{
    QTemporaryDir dir;
    const QString tool = dir.filePath("lsregister");
    QFile file(tool);
    QVERIFY(file.open(QIODevice::WriteOnly));  // exists, but is not executable
    file.close();
    const RegistrationResult result = register_file_associations(mac_host({tool}));
    QVERIFY(!result.success);
    // Only the first line is fixed here; the text after the line break is left open.
    QVERIFY(result.message.startsWith(QStringLiteral("연결 프로그램 등록 도구를 실행하지 못했습니다.\n")));
}

void TestRegistration::mac_opens_system_preferences()
{
#ifdef _WIN32
    QSKIP("the stand-in tools are shell scripts, which Windows cannot start");
#else
    QTemporaryDir dir;
    SystemHost host;
    host.os = OperatingSystem::MacOS;
    // The script fails on purpose: the call returns no result, and the test looks only at what was
    // passed to the tool.
    host.open_program = write_tool(dir, "open", "exit 1");
    open_default_apps_settings(host);
    // This read works only if the script has already run by the time the call returns.
    QCOMPARE(read_args(host.open_program), QStringLiteral("-b com.apple.systempreferences"));
#endif
}

// Everything macOS registration needs is in place, a bundle path and working scripts, so the
// refusal can rest only on the operating system value.
void TestRegistration::other_systems_are_refused()
{
    QTemporaryDir dir;
    SystemHost host;
    host.os = OperatingSystem::Other;
    host.executable_path = "/Applications/MorvaneZIP.app/Contents/MacOS/MorvaneZIP";
    host.open_program = write_tool(dir, "open", "exit 0");
    host.lsregister_paths = {write_tool(dir, "lsregister", "exit 0")};
    const RegistrationResult result = register_file_associations(host);
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("현재 운영체제에서는 자동 등록을 지원하지 않습니다."));
    open_default_apps_settings(host);
    // Neither script left an argument file: both calls did nothing outside the process.
    QVERIFY(!QFile::exists(host.open_program + ".args"));
    QVERIFY(!QFile::exists(host.lsregister_paths.first() + ".args"));
#if !defined(_WIN32) && !defined(__APPLE__)
    // Built for neither Windows nor macOS, the real host must report Other, so the refusal tested
    // above is what such a system gets.
    QCOMPARE(native_host().os, OperatingSystem::Other);
#endif
}

// Supplies main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestRegistration)
#include "test_registration.moc"

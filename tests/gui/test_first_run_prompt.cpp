// The first-run offer: asked once per user on Windows only, the flag set before the
// question, and the settings page opened only after a successful registration's box.

#include "startup/first_run_prompt.h"
#include "window/main_window.h"
#include "support/scripted_dialogs.h"

#include "../app/system_integration/fake_windows_shell.h"

#include <QTemporaryDir>
#include <QTest>

using system_integration::OperatingSystem;
using system_integration::SystemHost;

class TestFirstRunPrompt : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void other_systems_see_nothing_and_store_nothing();
    void answering_no_sets_the_flag_and_nothing_else();
    void second_start_asks_nothing();
    void yes_registers_then_opens_settings_after_the_box();
    void failed_registration_warns_and_opens_no_settings();

private:
    void offer(const SystemHost& host);
    SystemHost windows_host() const;
    bool flag() const;

    QTemporaryDir* _dir = nullptr;
    std::shared_ptr<ScriptedDialogs> _dialogs;
    std::shared_ptr<FakeWindowsShell> _shell;
    MainWindow* _window = nullptr;
    int _settings_opened = 0;
};

void TestFirstRunPrompt::init()
{
    _dir = new QTemporaryDir;
    _dialogs = std::make_shared<ScriptedDialogs>();
    _shell = std::make_shared<FakeWindowsShell>();
    _window = new MainWindow(Resources{_dir->path()}, _dialogs);
    _settings_opened = 0;
}

void TestFirstRunPrompt::cleanup()
{
    delete _window;
    delete _dir;
}

void TestFirstRunPrompt::offer(const SystemHost& host)
{
    offer_default_app_setup(_window, host, [this] {
        ++_settings_opened;
        return std::make_unique<QSettings>(_dir->filePath("settings.ini"), QSettings::IniFormat);
    });
}

SystemHost TestFirstRunPrompt::windows_host() const
{
    SystemHost host;
    host.os = OperatingSystem::Windows;
    host.executable_path = "C:\\Apps\\MorvaneZIP.exe";
    host.windows_shell = _shell;
    return host;
}

bool TestFirstRunPrompt::flag() const
{
    return QSettings(_dir->filePath("settings.ini"), QSettings::IniFormat).value("default_app_prompt_shown", false).toBool();
}

void TestFirstRunPrompt::other_systems_see_nothing_and_store_nothing()
{
    for (const OperatingSystem os : {OperatingSystem::MacOS, OperatingSystem::Other}) {
        SystemHost host;
        host.os = os;
        offer(host);
    }
    QVERIFY(_dialogs->calls.isEmpty());
    QCOMPARE(_settings_opened, 0);
    QVERIFY(!QFile::exists(_dir->filePath("settings.ini")));
}

void TestFirstRunPrompt::answering_no_sets_the_flag_and_nothing_else()
{
    bool flag_when_asked = false;
    _dialogs->on_call = [&](const DialogCall&) { flag_when_asked = flag(); };
    _dialogs->question_answers.enqueue(QMessageBox::No);
    offer(windows_host());
    QCOMPARE(_dialogs->kinds(), QStringList{"question"});
    QCOMPARE(_dialogs->calls.first().title, QStringLiteral("기본 프로그램 설정"));
    QCOMPARE(_dialogs->calls.first().text,
             QStringLiteral("MorvaneZIP을 압축 파일의 연결 프로그램으로 등록하시겠습니까?\n\n"
                            "등록 후 Windows 기본 앱 설정 화면에서 최종 선택할 수 있습니다."));
    QVERIFY(flag_when_asked);
    QVERIFY(_shell->writes.empty());
    QCOMPARE(_shell->settings_pages, 0);
}

void TestFirstRunPrompt::second_start_asks_nothing()
{
    _dialogs->question_answers.enqueue(QMessageBox::No);
    offer(windows_host());
    offer(windows_host());
    QCOMPARE(_dialogs->kinds(), QStringList{"question"});
}

void TestFirstRunPrompt::yes_registers_then_opens_settings_after_the_box()
{
    int pages_when_box_shown = -1;
    _dialogs->on_call = [&](const DialogCall& call) {
        if (call.kind == "information")
            pages_when_box_shown = _shell->settings_pages;
    };
    // No scripted answer: the default button, Yes, answers.
    offer(windows_host());
    QCOMPARE(_dialogs->kinds(), QStringList({"question", "information"}));
    QCOMPARE(_dialogs->calls.at(1).title, QStringLiteral("연결 프로그램 등록 완료"));
    QVERIFY(_dialogs->calls.at(1).text.startsWith(QStringLiteral("우클릭 메뉴와")));
    QCOMPARE(_shell->writes.size(), std::size_t(27));
    QCOMPARE(pages_when_box_shown, 0);
    QCOMPARE(_shell->settings_pages, 1);
    QVERIFY(flag());
}

void TestFirstRunPrompt::failed_registration_warns_and_opens_no_settings()
{
    _shell->fail_at = 0;
    _dialogs->question_answers.enqueue(QMessageBox::Yes);
    offer(windows_host());
    QCOMPARE(_dialogs->kinds(), QStringList({"question", "warning"}));
    QCOMPARE(_dialogs->calls.at(1).title, QStringLiteral("연결 프로그램 등록 실패"));
    QCOMPARE(_dialogs->calls.at(1).text, QStringLiteral("Windows 연결 프로그램 등록에 실패했습니다.\nAccess is denied."));
    QCOMPARE(_shell->settings_pages, 0);
    offer(windows_host());
    QCOMPARE(_dialogs->calls.size(), 2);
}

QTEST_MAIN(TestFirstRunPrompt)
#include "test_first_run_prompt.moc"

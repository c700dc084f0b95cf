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

// Each test builds a SystemHost, passes it through offer() and checks three records: the dialogs
// shown, what reached the fake shell, and the settings file in the temporary directory. With the
// system and the shell both supplied by the host, the Windows path can be tested on any platform.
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

    QTemporaryDir* dir_ = nullptr;
    std::shared_ptr<ScriptedDialogs> dialogs_;
    std::shared_ptr<FakeWindowsShell> shell_;
    MainWindow* window_ = nullptr;
    // Counts how often the settings factory was called, which shows whether settings were touched
    // even if nothing was written.
    int settings_opened_ = 0;
};

void TestFirstRunPrompt::init()
{
    dir_ = new QTemporaryDir;
    dialogs_ = std::make_shared<ScriptedDialogs>();
    shell_ = std::make_shared<FakeWindowsShell>();
    window_ = new MainWindow(Resources {dir_->path()}, dialogs_);
    settings_opened_ = 0;
}

void TestFirstRunPrompt::cleanup()
{
    delete window_;
    delete dir_;
}

void TestFirstRunPrompt::offer(const SystemHost& host)
{
    // The settings come from a factory and not a ready object, so a host that gets no offer need
    // not open them. Each call makes a new QSettings on the same file that flag() reads.
    offer_default_app_setup(*dialogs_, window_, host, [this] {
        ++settings_opened_;
        return std::make_unique<QSettings>(dir_->filePath("settings.ini"), QSettings::IniFormat);
    });
}

SystemHost TestFirstRunPrompt::windows_host() const
{
    SystemHost host;
    host.os = OperatingSystem::Windows;
    host.executable_path = "C:\\Apps\\MorvaneZIP.exe";
    host.windows_shell = shell_;
    return host;
}

bool TestFirstRunPrompt::flag() const
{
    // A missing file or key reads as false, so a user who was never asked and a flag never stored
    // look the same.
    return QSettings(dir_->filePath("settings.ini"), QSettings::IniFormat)
        .value("default_app_prompt_shown", false)
        .toBool();
}

void TestFirstRunPrompt::other_systems_see_nothing_and_store_nothing()
{
    // Neither host has a shell set, so the offer has to return before it needs one.
    for (const OperatingSystem os : {OperatingSystem::MacOS, OperatingSystem::Other}) {
        SystemHost host;
        host.os = os;
        offer(host);
    }
    QVERIFY(dialogs_->calls.isEmpty());
    QCOMPARE(settings_opened_, 0);
    QVERIFY(!QFile::exists(dir_->filePath("settings.ini")));
}

void TestFirstRunPrompt::answering_no_sets_the_flag_and_nothing_else()
{
    bool flag_when_asked = false;
    // The callback runs while the question is being handled, so it catches the flag as it stands
    // at that moment. Reading it after offer() could not tell whether it was stored before or
    // after the answer.
    dialogs_->on_call = [&](const DialogCall&) { flag_when_asked = flag(); };
    dialogs_->question_answers.enqueue(QMessageBox::No);
    offer(windows_host());
    QCOMPARE(dialogs_->kinds(), QStringList {"question"});
    QCOMPARE(dialogs_->calls.first().title, QStringLiteral("기본 프로그램 설정"));
    QCOMPARE(dialogs_->calls.first().text,
             QStringLiteral("MorvaneZIP을 압축 파일의 연결 프로그램으로 등록하시겠습니까?\n\n"
                            "등록 후 Windows 기본 앱 설정 화면에서 최종 선택할 수 있습니다."));
    QVERIFY(flag_when_asked);
    QVERIFY(shell_->writes.empty());
    QCOMPARE(shell_->settings_pages, 0);
}

void TestFirstRunPrompt::second_start_asks_nothing()
{
    dialogs_->question_answers.enqueue(QMessageBox::No);
    offer(windows_host());
    // The one queued answer was used up by the first offer. The flag stored then stops this one,
    // so the list still holds a single question.
    offer(windows_host());
    QCOMPARE(dialogs_->kinds(), QStringList {"question"});
}

void TestFirstRunPrompt::yes_registers_then_opens_settings_after_the_box()
{
    // Starts at -1 so that a box that never appeared can't pass for one shown while the page count
    // was 0.
    int pages_when_box_shown = -1;
    dialogs_->on_call = [&](const DialogCall& call) {
        if (call.kind == "information")
            pages_when_box_shown = shell_->settings_pages;
    };
    // No scripted answer: the default button, Yes, answers.
    offer(windows_host());
    QCOMPARE(dialogs_->kinds(), QStringList({"question", "information"}));
    QCOMPARE(dialogs_->calls.at(1).title, QStringLiteral("연결 프로그램 등록 완료"));
    QVERIFY(dialogs_->calls.at(1).text.startsWith(QStringLiteral("우클릭 메뉴와")));
    QCOMPARE(shell_->writes.size(), std::size_t(27));
    // No page was open while the box was up, and one is afterwards: the settings page follows the
    // box and doesn't cover it.
    QCOMPARE(pages_when_box_shown, 0);
    QCOMPARE(shell_->settings_pages, 1);
    QVERIFY(flag());
}

void TestFirstRunPrompt::failed_registration_warns_and_opens_no_settings()
{
    shell_->fail_at = 0;
    dialogs_->question_answers.enqueue(QMessageBox::Yes);
    offer(windows_host());
    QCOMPARE(dialogs_->kinds(), QStringList({"question", "warning"}));
    QCOMPARE(dialogs_->calls.at(1).title, QStringLiteral("연결 프로그램 등록 실패"));
    QCOMPARE(dialogs_->calls.at(1).text,
             QStringLiteral("Windows 연결 프로그램 등록에 실패했습니다.\nAccess is denied."));
    QCOMPARE(shell_->settings_pages, 0);
    // The flag is stored before the question, so a failed registration is not offered again: the
    // two calls from the first run stay the only ones.
    offer(windows_host());
    QCOMPARE(dialogs_->calls.size(), 2);
}

// Q_OBJECT in a .cpp file needs the generated .moc included at the end, after the class is
// complete.
QTEST_MAIN(TestFirstRunPrompt)
#include "test_first_run_prompt.moc"

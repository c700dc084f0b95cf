/*
 * Asks the user once about file associations and, on a yes, registers them and leads on to the
 * system's default-app settings. The first function only supplies the native host and a per-user
 * settings store; the second holds the whole flow.
 */
#include "startup/first_run_prompt.h"

#include "dialogs/dialogs.h"

#include "system_integration/registration.h"

namespace {

const QString kPromptShownKey = QStringLiteral("default_app_prompt_shown");

}  // namespace

void offer_windows_default_app_setup(Dialogs& dialogs, QWidget* parent)
{
    const system_integration::SystemHost host = system_integration::native_host();
    offer_default_app_setup(dialogs, parent, host, [] {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Morvane"),
                                           QStringLiteral("MorvaneZIP"));
    });
}

void offer_default_app_setup(Dialogs& dialogs, QWidget* parent, const system_integration::SystemHost& host,
                             const std::function<std::unique_ptr<QSettings>()>& open_settings)
{
    if (host.os != system_integration::OperatingSystem::Windows)
        return;
    {
        // The block closes the store before the question opens. A missing flag reads as false, so
        // a first run goes on.
        const std::unique_ptr<QSettings> settings = open_settings();
        if (settings->value(kPromptShownKey, false).toBool())
            return;
        settings->setValue(kPromptShownKey, true);
        // Written out at once, so a process that ends while the question is open still leaves the
        // flag stored.
        settings->sync();
    }

    const auto answer =
        dialogs.question(parent, QStringLiteral("기본 프로그램 설정"),
                         QStringLiteral("MorvaneZIP을 압축 파일의 연결 프로그램으로 등록하시겠습니까?\n\n"
                                        "등록 후 Windows 기본 앱 설정 화면에서 최종 선택할 수 있습니다."),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // Any answer but Yes ends here, with the flag already set.
    if (answer != QMessageBox::Yes)
        return;

    const system_integration::RegistrationResult result = system_integration::register_file_associations(host);
    if (result.success) {
        dialogs.information(parent, QStringLiteral("연결 프로그램 등록 완료"), result.message);
        system_integration::open_default_apps_settings(host);
    } else {
        dialogs.warning(parent, QStringLiteral("연결 프로그램 등록 실패"), result.message);
    }
}

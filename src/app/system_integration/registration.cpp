/*
 * Registers the program as an archive handler and opens the default-apps settings, choosing the
 * branch by the host's os field. On Windows the executable path becomes a plan of registry writes,
 * which the host's shell carries out. On macOS the bundle around the executable is found first,
 * then passed to the first lsregister candidate that exists. Both branches report a flag and a
 * message for the user.
 */
#include "system_integration/registration.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace system_integration {

RegistrationResult register_file_associations(const SystemHost& host)
{
    switch (host.os) {
    case OperatingSystem::Windows:
        return _register_windows(host);
    case OperatingSystem::MacOS:
        return _register_macos(host);
    case OperatingSystem::Other:
        break;
    }
    return {false, QStringLiteral("현재 운영체제에서는 자동 등록을 지원하지 않습니다.")};
}

void open_default_apps_settings(const SystemHost& host)
{
    switch (host.os) {
    case OperatingSystem::Windows:
        if (host.windows_shell)
            host.windows_shell->open_default_apps_page();
        return;
    case OperatingSystem::MacOS: {
        QProcess open;
        open.setProcessChannelMode(QProcess::ForwardedChannels);
        open.start(host.open_program, {QStringLiteral("-b"), QStringLiteral("com.apple.systempreferences")});
        // Waits without a time limit. Leaving the scope earlier would destroy the QProcess, which
        // kills a program still running.
        open.waitForFinished(-1);
        return;
    }
    case OperatingSystem::Other:
        return;
    }
}

RegistrationResult _register_windows(const SystemHost& host)
{
    const auto plan = windows_registration_plan(host.executable_path.toStdWString());
    const WindowsRegistrationOutcome outcome = apply_windows_registration(plan, *host.windows_shell);
    if (!outcome.ok)
        return {false,
                QStringLiteral("Windows 연결 프로그램 등록에 실패했습니다.\n") +
                    QString::fromStdWString(outcome.error_description)};
    return {true,
            QStringLiteral("우클릭 메뉴와 ‘연결 프로그램’ 목록에 등록했습니다.\n\n"
                           "Windows 보안 정책상 기본 앱은 사용자가 최종 선택해야 합니다. "
                           "이어서 열리는 기본 앱 설정에서 MorvaneZIP을 선택하세요.")};
}

std::optional<QString> _mac_app_bundle(const QString& executable_path)
{
    const QString suffix = QStringLiteral(".app");
    QString current = QDir::cleanPath(executable_path);
    // Climbs one folder at a time: /Applications/Foo.app/Contents/MacOS/Foo is tested as Foo,
    // MacOS, Contents and then Foo.app, which is returned with its full path. Going upwards makes
    // the innermost bundle win.
    while (!current.isEmpty()) {
        const QString name = QFileInfo(current).fileName();
        // No letter outside ASCII folds to one of ".app", so comparing without case is all
        // that full case folding would do here.
        if (name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive))
            return current;
        const QString parent = QFileInfo(current).path();
        // A root folder is its own parent, so without this test the loop would not end.
        if (parent == current)
            break;
        current = parent;
    }
    return std::nullopt;
}

RegistrationResult _register_macos(const SystemHost& host)
{
    const std::optional<QString> bundle = _mac_app_bundle(host.executable_path);
    if (!bundle)
        return {false,
                QStringLiteral("설치된 .app에서 실행한 뒤 다시 눌러주세요. "
                               "개발 실행 상태에서는 연결 프로그램 등록이 불가능합니다.")};
    QString tool;
    for (const QString& candidate : host.lsregister_paths) {
        if (QFileInfo::exists(candidate)) {
            tool = candidate;
            break;
        }
    }
    if (tool.isEmpty())
        return {false, QStringLiteral("macOS LaunchServices 등록 도구를 찾지 못했습니다.")};

    QProcess process;
    // The arguments go as a list with no command shell between, so a bundle path with blanks stays
    // one argument.
    process.start(tool, {QStringLiteral("-f"), *bundle});
    const bool finished = process.waitForFinished(-1);
    // Only a failed start is handled here; a tool that ran and then failed is judged by its exit
    // status below.
    if (!finished && process.error() == QProcess::FailedToStart)
        return {false, QStringLiteral("연결 프로그램 등록 도구를 실행하지 못했습니다.\n") + process.errorString()};
    const QString error_output = QString::fromUtf8(process.readAllStandardError()).trimmed();
    const QString standard_output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    // After a crash the exit code means nothing, so the exit status has to be checked as well.
    const bool failed = process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0;
    if (failed) {
        // The tool's error text is preferred, then its normal output, then a fixed text, so the
        // message is not left without a detail.
        QString detail = !error_output.isEmpty() ? error_output : standard_output;
        if (detail.isEmpty())
            detail = QStringLiteral("알 수 없는 오류");
        return {false, QStringLiteral("연결 프로그램 등록에 실패했습니다.\n") + detail};
    }
    return {true,
            QStringLiteral("압축 파일의 ‘연결 프로그램’ 목록에 등록했습니다.\n\n"
                           "Finder에서 압축 파일을 우클릭 → 연결 프로그램 → MorvaneZIP을 선택하세요. "
                           "항상 이 앱으로 열려면 ‘정보 가져오기’의 ‘다음으로 열기’에서 선택 후 "
                           "‘모두 변경’을 누르세요.")};
}

}  // namespace system_integration

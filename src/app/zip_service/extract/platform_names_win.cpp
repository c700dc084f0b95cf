#include "extract/windows_names.h"

#include "zip_service/errors.h"

namespace zip_service {

// Never written to a device or a stream, and never under a name Windows would change: the
// entry is refused, naming it, before anything of it is written.
void check_platform_names(const QStringList& components, const QString& member_name)
{
    for (const QString& component : components) {
        switch (windows_name_problem(component)) {
        case WindowsNameProblem::None:
            break;
        case WindowsNameProblem::Device:
            throw InvalidInputError(
                QStringLiteral("보안을 위해 Windows 장치 이름(CON, NUL, COM1 등)인 항목은 해제하지 않습니다.\n항목: ") +
                member_name);
        case WindowsNameProblem::Stream:
            throw InvalidInputError(
                QStringLiteral("보안을 위해 대체 데이터 스트림(:)을 가리키는 항목은 해제하지 않습니다.\n항목: ") +
                member_name);
        case WindowsNameProblem::Invalid:
            throw InvalidInputError(QStringLiteral("Windows 파일 이름으로 쓸 수 없는 이름(< > \" | ? * 또는 끝의 "
                                                   "점·공백)이 포함된 항목은 해제할 수 없습니다.\n항목: ") +
                                    member_name);
        }
    }
}

}  // namespace zip_service

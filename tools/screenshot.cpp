// Renders the main window with a few items to a PNG, to look at the style as a person does.
// Usage: screenshot OUTPUT.png [PATH...]

#include "dialogs.h"
#include "main_window.h"
#include "resources.h"
#include "styles.h"

#include "zip_service/utf8_locale.h"

#include <QApplication>
#include <QStyleFactory>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    zip_service::ensure_utf8_locale();
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    styles::apply_light_palette(app);
    app.setStyleSheet(qEnvironmentVariableIsSet("STYLE_OVERRIDE") ? qEnvironmentVariable("STYLE_OVERRIDE") : styles::APP_STYLE);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2)
        return 2;
    MainWindow window(locate_resources(QStringLiteral("/nonexistent")), std::make_shared<QtDialogs>());
    window.add_paths(arguments.mid(2));
    window.show();
    QTimer::singleShot(300, &window, [&] {
        window.grab().save(arguments.at(1));
        app.quit();
    });
    return QApplication::exec();
}

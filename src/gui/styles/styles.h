#pragma once

class QApplication;
class QString;

namespace styles {

// The application-wide style sheet: the main window's widgets by object name, then
// white backgrounds and dark text for dialogs, inputs, item views, headers and menus.
extern const QString APP_STYLE;

// Fixed light colours for thirteen palette roles in every colour group, so a dark
// system scheme never gives light text on the light style sheet.
void apply_light_palette(QApplication& app);

}  // namespace styles

#pragma once

// What mzip says about itself: the usage line of each command and the help texts.

#include "command_line.h"

#include <QString>

namespace mzip {

// "usage: mzip ..." lines: of every command for None, of one command otherwise.
QString usage_text(Command command);

// The whole help: every command and every option (None), or one command's.
QString help_text(Command command);

}  // namespace mzip

#pragma once

// The archive service: naming rules, creation and safe extraction.
#include "paths.h"
#include "casefold.h"
#include "create.h"
#include "errors.h"
#include "extract.h"
#include "formats.h"
#include "utf8_locale.h"
#include "names.h"
#include "progress.h"

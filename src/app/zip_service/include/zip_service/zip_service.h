#pragma once

// The archive service: naming rules, creation and safe extraction.
#include "zip_service/paths.h"
#include "zip_service/casefold.h"
#include "zip_service/create.h"
#include "zip_service/errors.h"
#include "zip_service/extract.h"
#include "zip_service/formats.h"
#include "zip_service/contents.h"
#include "zip_service/utf8_locale.h"
#include "zip_service/names.h"
#include "zip_service/progress.h"

#include "system_integration.h"

#include "first_run_prompt.h"

// Placeholder until the association registration exists: nothing is offered yet.
void offer_windows_default_app_setup(MainWindow*) {}

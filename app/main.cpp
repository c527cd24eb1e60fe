/*
 * Generates the program's entry point, which hands control to ConfiguratorApp::OnInit.
 */
#include "app/configurator_app.h"

wxIMPLEMENT_APP(ConfiguratorApp);

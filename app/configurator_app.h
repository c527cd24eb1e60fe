// The application object: opens the transport, shows the main window, and
// closes the transport when the window is gone.
#pragma once

#include <wx/app.h>

class ConfiguratorApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;
};

// Placeholder until the main window lands.
#include <wx/wx.h>

class PlaceholderApp : public wxApp {
public:
    bool OnInit() override
    {
        (new wxFrame(nullptr, wxID_ANY, "trnetcfg"))->Show();
        return true;
    }
};

wxIMPLEMENT_APP(PlaceholderApp);

// What the GUI tests share: the running application's main window, its
// device list with Search and a simulated device's row, and a way to see
// what a message box would have shown without showing it.
#pragma once

#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "app/device_list_view.h"
#include "app/main_frame.h"
#include "support/simulator.h"

// The main window that ConfiguratorApp::OnInit made.
MainFrame *main_frame();

// The main window's list of devices (the global device_list holds their records).
inline wxListCtrl *device_list_ctrl()
{
    return static_cast<wxListCtrl *>(main_frame()->FindWindow("listCtrl"));
}

inline wxString cell(long row, int column)
{
    return device_list_ctrl()->GetItemText(row, column);
}

// The Search command, as the menu starts it.
inline void search()
{
    wxCommandEvent command(wxEVT_MENU, ID_SEARCH);
    main_frame()->ProcessWindowEvent(command);
}

// Selects the row of the simulated device with this MAC; its index, or -1.
inline long select_device(const SimMac &mac)
{
    const wxString text = sim_mac_text(mac.data());
    for (long row = 0; row < device_list_ctrl()->GetItemCount(); ++row)
        if (device_list_ctrl()->GetItemText(row, 4) == text) {
            device_list_ctrl()->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            return row;
        }
    ADD_FAILURE() << "no row for " << text;
    return -1;
}

// The tests' texts are UTF-8 (Polish letters included).
inline wxString utf8(const char *text)
{
    return wxString::FromUTF8(text);
}

// What one message box showed.
struct ShownMessage {
    bool shown = false;
    wxString caption;
    wxString message;
    long style = 0;
    wxWindow *parent = nullptr;
    // What the main window looked like while the box was up.
    wxString status_text;
    int rows = -1;
    bool busy = false;
};

// Expects a message box, records it into *shown and closes it with OK.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    explicit ExpectMessage(ShownMessage *shown) : shown_(shown) {}

protected:
    int OnInvoked(wxMessageDialog *dialog) const override;

private:
    ShownMessage *shown_;
};

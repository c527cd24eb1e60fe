// What the GUI tests share: the running application's main window, its
// device list with Search and a simulated device's row, and a way to see
// what a message box would have shown without showing it.
#pragma once

#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/time.h>
#include <wx/utils.h>

#include "app/device_list_view.h"
#include "app/main_frame.h"
#include "support/simulator.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "plan/audit_log.h"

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

// Selects the row of the simulated device with this MAC alone, as a click
// does; its index, or -1.
inline long select_device(const SimMac &mac)
{
    const wxString text = sim_mac_text(mac.data());
    for (long row = 0; row < device_list_ctrl()->GetItemCount(); ++row)
        device_list_ctrl()->SetItemState(row, 0, wxLIST_STATE_SELECTED);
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

// Types a path into a file dialog. The toolkit's chooser takes the name
// once it has read the folder, so the path is waited for.
inline void type_path(wxFileDialog *dialog, const wxString &path)
{
    dialog->SetPath(path);
    const wxLongLong give_up = wxGetLocalTimeMillis() + 10000;
    while (dialog->GetPath() != path && wxGetLocalTimeMillis() < give_up) {
        wxYield();
        wxMilliSleep(5);
    }
    EXPECT_EQ(dialog->GetPath(), path);
}

// A dialog the test plays: shown as ShowModal shows it (which runs its load
// step), the action plays the user, and the dialog ends with the code the
// action returns.
template <typename Dialog>
class ExpectShown : public wxExpectModalBase<Dialog, ExpectShown<Dialog>> {
public:
    using Action = std::function<int(Dialog *)>;
    explicit ExpectShown(Action action) : action_(std::move(action)) {}

protected:
    int OnInvoked(Dialog *dialog) const override
    {
        dialog->Show();
        const int code = action_(dialog);
        dialog->Hide();
        return code;
    }

private:
    Action action_;
};

// Types a path into the file dialog, after noting its style.
class ChoosePath : public wxExpectModalBase<wxFileDialog, ChoosePath> {
public:
    explicit ChoosePath(const std::string &path, long *style = nullptr)
        : path_(wxString::FromUTF8(path)), style_(style)
    {}

protected:
    int OnInvoked(wxFileDialog *dialog) const override
    {
        if (style_ != nullptr)
            *style_ = dialog->GetWindowStyle();
        type_path(dialog, path_);
        return wxID_OK;
    }

private:
    wxString path_;
    long *style_;
};

// Every line of the change log the window wrote so far, oldest first.
inline std::vector<nlohmann::json> change_log()
{
    std::ifstream file(audit_log_path());
    std::stringstream text;
    text << file.rdbuf();
    const AuditEntries read = read_audit_log(text.str(), "");
    EXPECT_EQ(read.damaged, 0u);
    return read.entries;
}

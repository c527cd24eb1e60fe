// What the tests of the configuration dialog share: an expectation that
// plays the user in the modal dialog, the dialog shown without the modal
// loop, the user's actions on its controls, and the Configure command.
#pragma once

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "app/config/dialog_conf.h"
#include "gui_test.h"

// Expects the configuration dialog and plays the user in it.
using ExpectDialogConf = ExpectShown<DialogConf>;

// A control of the dialog by its window name ("ip_address", "new_password", ...).
template <typename Control>
Control *control(wxWindow *dialog, const char *name)
{
    Control *found = dynamic_cast<Control *>(dialog->FindWindow(name));
    EXPECT_NE(found, nullptr) << "no control " << name;
    return found;
}

inline wxTextCtrl *field(wxWindow *dialog, const char *name)
{
    return control<wxTextCtrl>(dialog, name);
}

inline void type_text(wxWindow *dialog, const char *name, const char *utf8_text)
{
    field(dialog, name)->SetValue(wxString::FromUTF8(utf8_text));
}

// A click on a check box: its new state and the event its handler gets.
inline void click_check(wxWindow *dialog, const char *name, bool ticked)
{
    wxCheckBox *box = control<wxCheckBox>(dialog, name);
    box->SetValue(ticked);
    wxCommandEvent clicked(wxEVT_CHECKBOX, box->GetId());
    clicked.SetEventObject(box);
    clicked.SetInt(ticked);
    box->ProcessWindowEvent(clicked);
}

inline void select_radio(wxWindow *dialog, const char *name, int selection)
{
    wxRadioBox *radio = control<wxRadioBox>(dialog, name);
    radio->SetSelection(selection);
    wxCommandEvent selected(wxEVT_RADIOBOX, radio->GetId());
    selected.SetEventObject(radio);
    selected.SetInt(selection);
    radio->ProcessWindowEvent(selected);
}

// A click on OK; true when the dialog accepted it and closed.
inline bool press_ok(DialogConf *dialog)
{
    wxWindow *ok = dialog->FindWindow(wxID_OK);
    wxCommandEvent clicked(wxEVT_BUTTON, wxID_OK);
    clicked.SetEventObject(ok);
    ok->ProcessWindowEvent(clicked);
    return !dialog->IsShown();
}

inline wxString tab_title(DialogConf *dialog, int page)
{
    return dialog->GetBookCtrl()->GetPageText(page);
}

inline wxString current_tab(DialogConf *dialog)
{
    wxBookCtrlBase *book = dialog->GetBookCtrl();
    return book->GetSelection() == wxNOT_FOUND ? wxString() : book->GetPageText(book->GetSelection());
}

// The dialog as the Configure command shows it, without the modal loop.
class ShownDialog {
public:
    explicit ShownDialog(DeviceRecord *record) : dialog(main_frame(), record)
    {
        dialog.Show();
        dialog.Raise();
        wxYield();
    }
    ~ShownDialog() { dialog.Hide(); }
    DialogConf dialog;
};

// OK with a value the dialog refuses: the one message box it shows.
inline ShownMessage press_ok_refused(DialogConf *dialog)
{
    ShownMessage shown;
    bool closed = true;
    wxTEST_DIALOG(closed = press_ok(dialog), ExpectMessage(&shown));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(shown.shown);
    EXPECT_EQ(shown.caption, utf8("Błąd"));
    EXPECT_EQ(shown.style & (wxICON_MASK | wxOK | wxCANCEL | wxYES_NO), wxOK | wxICON_ERROR);
    return shown;
}

inline bool is_focused(wxWindow *window)
{
    return window != nullptr && wxWindow::FindFocus() == window;
}

// The Configure command, as the menu starts it.
inline void configure()
{
    wxCommandEvent command(wxEVT_MENU, ID_CONFIGURE);
    main_frame()->ProcessWindowEvent(command);
}

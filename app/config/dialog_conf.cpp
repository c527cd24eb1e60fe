#include "app/config/dialog_conf.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <vector>

#include "rules/port_rules.h"

wxIMPLEMENT_CLASS(DialogConf, wxPropertySheetDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(DialogConf, wxPropertySheetDialog)
    EVT_CHECKBOX(ID_NEW_PASSWORD_CHECK, DialogConf::on_new_password_toggled)
    EVT_RADIOBOX(ID_ADDRESS_MODE_RADIO, DialogConf::on_address_mode_changed)
    EVT_CHECKBOX(ID_RESTRICT_CHECK, DialogConf::on_restrict_toggled)
    EVT_CHECKBOX(ID_RECEIVER_CHECK, DialogConf::on_receiver_toggled)
    EVT_CHAR_HOOK(DialogConf::on_char_hook)
wxEND_EVENT_TABLE()
// clang-format on

DialogConf::DialogConf(wxWindow *parent, DeviceRecord *record) : record(record)
{
    // The toolkit's transfers and checks then reach the controls inside the pages.
    SetExtraStyle(wxWS_EX_VALIDATE_RECURSIVELY);
    Create(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE, wxS("dialog"));
    CreateButtons(wxOK | wxCANCEL);
    SetTitle(dialog_title(*record));

    wxBookCtrlBase *book = GetBookCtrl();
    // The first page added is the one the dialog opens on.
    for (const ConfigPage page : config_pages(*record)) {
        wxWindow *panel = nullptr;
        switch (page) {
        case ConfigPage::password:
            panel = build_password_page(book);
            break;
        case ConfigPage::name:
            panel = build_name_page(book);
            break;
        case ConfigPage::network:
            panel = build_network_page(book);
            break;
        case ConfigPage::io_ports:
            panel = build_io_ports_page(book);
            break;
        case ConfigPage::converter_ports:
            panel = build_converter_ports_page(book);
            break;
        case ConfigPage::io_inputs:
            panel = build_inputs_page(book);
            break;
        }
        book->AddPage(panel, translated(page_title(page)));
    }

    // Laid out and centred on the screen, not on the main window.
    LayoutDialog(0);
    CentreOnScreen(wxBOTH);
}

bool DialogConf::TransferDataToWindow()
{
    if (name_field != nullptr)
        load_name_page();
    load_network_page();
    if (record->model == MODEL_IO_MODULE) {
        load_io_ports_page();
        load_inputs_page();
    } else if (record->model == MODEL_CONVERTER) {
        load_converter_ports_page();
    }

    // Moves the selections just set into their choices and radio boxes.
    const bool transferred = wxPropertySheetDialog::TransferDataToWindow();

    // Every control starts with the enabled state its check box or radio box implies.
    wxCommandEvent none;
    if (new_password_check != nullptr)
        on_new_password_toggled(none);
    on_restrict_toggled(none);
    on_address_mode_changed(none);
    on_receiver_toggled(none);

    if (current_password_field != nullptr)
        current_password_field->SetFocus();
    return transferred;
}

bool DialogConf::TransferDataFromWindow()
{
    // Moves every choice's and radio box's selection into its integer.
    if (!wxPropertySheetDialog::TransferDataFromWindow())
        return false;

    DeviceRecord copy = *record;
    clear_passwords(&copy);
    if (new_password_check != nullptr && !store_password_page(&copy))
        return false;
    store_name_page(&copy);
    if (!store_network_page(&copy))
        return false;
    if (record->model == MODEL_IO_MODULE) {
        if (!store_io_ports_page(&copy))
            return false;
        store_inputs_page(&copy);
    } else if (record->model == MODEL_CONVERTER && !store_converter_ports_page(&copy)) {
        return false;
    }

    *record = copy;
    return true;
}

void DialogConf::on_char_hook(wxKeyEvent &event)
{
    const int key = event.GetKeyCode();
    wxWindow *focus = FindFocus();
    // Escape and the rest go on to the dialog's own handling, and Return on
    // a button presses that button.
    if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || event.HasAnyModifiers() ||
        dynamic_cast<wxButton *>(focus) != nullptr) {
        event.Skip();
        return;
    }
    // GTK would take Return on a check box, radio button or choice to the
    // default button, OK, and send the settings unasked: a check box ticks
    // or clears as with Space, and the others keep their selection.
    if (wxCheckBox *check = dynamic_cast<wxCheckBox *>(focus)) {
        check->SetValue(!check->GetValue());
        wxCommandEvent clicked(wxEVT_CHECKBOX, check->GetId());
        clicked.SetEventObject(check);
        clicked.SetInt(check->GetValue());
        check->ProcessWindowEvent(clicked);
        return;
    }
    if (dynamic_cast<wxRadioButton *>(focus) != nullptr ||
        dynamic_cast<wxRadioBox *>(focus) != nullptr || dynamic_cast<wxChoice *>(focus) != nullptr)
        return;
    // Anywhere else, a text field above all, which does not pass Return on
    // to the default button, Return is OK.
    wxWindow *ok = FindWindow(wxID_OK);
    wxCommandEvent pressed(wxEVT_BUTTON, wxID_OK);
    pressed.SetEventObject(ok);
    ok->ProcessWindowEvent(pressed);
}

bool DialogConf::parse_ip_text(const wxTextCtrl *field, uint8_t (&address)[4]) const
{
    return ::parse_ip_text(field->GetValue(), address);
}

bool DialogConf::refuse_field(wxWindow *field, const char *message, const wxString &subject)
{
    wxBookCtrlBase *book = GetBookCtrl();
    wxWindow *page = field;
    while (page != nullptr && page->GetParent() != book)
        page = page->GetParent();
    const int index = page != nullptr ? book->FindPage(page) : wxNOT_FOUND;
    if (index != wxNOT_FOUND)
        book->SetSelection(index);
    field->SetFocus();
    wxMessageBox(translated(message, subject), translated(TEXT_ERROR_CAPTION), wxOK | wxICON_ERROR,
                 nullptr);
    return false;
}

// The page "Hasło": the device's current password when it is protected, and
// a new password (empty removes the protection), typed twice.
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/config/dialog_conf.h"

namespace {

// The style masks what is typed. The field starts empty, and nothing from the record is ever put
// into it.
wxTextCtrl *password_field(wxWindow *parent, const wxString &name)
{
    return new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                          wxTE_PASSWORD, wxDefaultValidator, name);
}

}  // namespace

// The page has no load step: its fields start empty and the box unticked. The dialog takes a
// non-null new_password_check as the sign that this page was built, and calls the page's store and
// toggle functions only then.
wxWindow *DialogConf::build_password_page(wxBookCtrlBase *book)
{
    wxPanel *page = new wxPanel(book);
    wxBoxSizer *sizer = new wxBoxSizer(wxVERTICAL);
    const wxSizerFlags item = wxSizerFlags(0).Expand().Border(wxALL, 5);

    wxStaticBoxSizer *current =
        new wxStaticBoxSizer(wxVERTICAL, page, translated("Aktualne hasło"));
    wxStaticBox *current_box = current->GetStaticBox();
    // For an unprotected device current_password_field stays null; the store step and the dialog's
    // initial focus both test for that.
    if (record->password_protected) {
        wxStaticText *notice = new wxStaticText(
            current_box, wxID_ANY, translated("Dostęp do zmiany ustawień jest zabezpieczony hasem."));
        // The dialog keeps the font so that it lives as long as the text.
        notice_font = notice->GetFont().Bold();
        notice->SetFont(notice_font);
        current->Add(notice, item);
        current->Add(new wxStaticText(current_box, wxID_ANY, translated("Podaj aktualne hasło:")),
                     item);
        current_password_field = password_field(current_box, wxS("current_password"));
        current->Add(current_password_field, item);
    } else {
        current->Add(new wxStaticText(current_box, wxID_ANY,
                                      translated("Dostęp do zmiany ustawień aktualnie nie jest\n"
                                                 "zabezpieczony hasem.")),
                     item);
    }
    sizer->Add(current, item);

    wxStaticBoxSizer *fresh = new wxStaticBoxSizer(wxVERTICAL, page, translated("Nowe hasło"));
    wxStaticBox *fresh_box = fresh->GetStaticBox();
    // The id connects the box to on_new_password_toggled through the dialog's event table.
    new_password_check = new wxCheckBox(fresh_box, ID_NEW_PASSWORD_CHECK,
                                        translated("Ustaw nowe hasło"), wxDefaultPosition,
                                        wxDefaultSize, 0, wxDefaultValidator, wxS("new_password_check"));
    fresh->Add(new_password_check, item);
    // This label and the note below have ids of their own because no member points to them: the
    // toggle handler finds them by id.
    fresh->Add(new wxStaticText(fresh_box, ID_NEW_PASSWORD_LABEL,
                                translated("Podaj dwukrotnie nowe hasło:")),
               item);
    new_password_field = password_field(fresh_box, wxS("new_password"));
    fresh->Add(new_password_field, item);
    repeat_password_field = password_field(fresh_box, wxS("repeat_password"));
    fresh->Add(repeat_password_field, item);
    fresh->Add(new wxStaticText(fresh_box, ID_NEW_PASSWORD_NOTE,
                                translated("Podanie pustego hasła\nskutkuje usunięciem hasła.\n\n"
                                           "Długość hasła - max 8 znaków.")),
               item);
    sizer->Add(fresh, item);

    page->SetSizerAndFit(sizer);
    return page;
}

// Gathers the typed texts and lets apply_password_values judge them and write to the working copy.
// The current password is passed on whether or not a new one is being set. The dialog clears the
// copy's passwords before this call, and a refusal ends its store step before the record is
// replaced.
bool DialogConf::store_password_page(DeviceRecord *copy)
{
    PasswordValues values;
    if (current_password_field != nullptr)
        values.current_password = current_password_field->GetValue();
    values.set_new_password = new_password_check->IsChecked();
    values.new_password = new_password_field->GetValue();
    values.repeat_password = repeat_password_field->GetValue();

    const StoreResult<PasswordField> refused = apply_password_values(values, copy);
    if (!refused)
        return true;
    // Only a refusal of the current password leaves the new ones in place. Any other refusal
    // empties both new fields and puts the focus in the first, since masked text cannot be checked
    // by eye.
    if (refused->field == PasswordField::current_password)
        return refuse_field(current_password_field, refused->message, refused->subject);
    // A new password is typed again from the start.
    new_password_field->Clear();
    repeat_password_field->Clear();
    return refuse_field(new_password_field, refused->message, refused->subject);
}

// Also called by the load step with an empty event, so the new-password fields start disabled
// while the box is unticked.
void DialogConf::on_new_password_toggled(wxCommandEvent &)
{
    const bool enabled = new_password_check->IsChecked();
    // FindWindow searches the dialog's descendants at any depth, so it reaches labels inside the
    // page's static box. Each id must stay unique within the dialog, or another control could be
    // found instead.
    FindWindow(ID_NEW_PASSWORD_LABEL)->Enable(enabled);
    FindWindow(ID_NEW_PASSWORD_NOTE)->Enable(enabled);
    new_password_field->Enable(enabled);
    repeat_password_field->Enable(enabled);
}

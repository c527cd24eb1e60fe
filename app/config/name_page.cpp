// The page "Nazwa": the device's name, the free text the device list shows.
#include <wx/bookctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/config/dialog_conf.h"

wxWindow *DialogConf::build_name_page(wxBookCtrlBase *book)
{
    wxPanel *page = new wxPanel(book);
    wxBoxSizer *sizer = new wxBoxSizer(wxVERTICAL);
    const wxSizerFlags item = wxSizerFlags(0).Expand().Border(wxALL, 5);

    wxStaticBoxSizer *name = new wxStaticBoxSizer(wxVERTICAL, page, translated("Nazwa urządzenia"));
    wxStaticBox *box = name->GetStaticBox();
    // The hint is all there is: first-generation devices keep 16 bytes of
    // the name, second-generation ones all of it.
    name_field = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, wxS("name"));
    name->Add(name_field, item);
    name->Add(new wxStaticText(box, wxID_ANY, translated("(maksimum 16 znaków)")), item);
    sizer->Add(name, item);

    page->SetSizerAndFit(sizer);
    return page;
}

void DialogConf::load_name_page()
{
    loaded_name = name_field_text(*record);
    name_field->ChangeValue(loaded_name);
}

void DialogConf::store_name_page(DeviceRecord *copy)
{
    const bool page_present = name_field != nullptr;
    apply_name_value(page_present, page_present ? name_field->GetValue() : wxString(), loaded_name,
                     copy);
}

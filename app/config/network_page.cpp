// The page "Sieć": the Ethernet link mode, how the device gets its IPv4
// settings, its static addresses, and the one peer it may be restricted to.
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "app/config/dialog_conf.h"

namespace {

// Builds, fills and reads the network page and keeps its address fields enabled or disabled to
// match the selections. The link mode and address mode pass through integers bound by validators,
// the rest is copied directly between controls and NetworkValues. After a load the dialog runs its
// base transfer and then both handlers, in that order, because the handlers read the controls and
// not the integers.
constexpr int ADDRESS_FIELD_WIDTH_DLU = 75;

}  // namespace

wxWindow *DialogConf::build_network_page(wxBookCtrlBase *book)
{
    wxPanel *page = new wxPanel(book);
    wxBoxSizer *sizer = new wxBoxSizer(wxVERTICAL);
    const wxSizerFlags expanded = wxSizerFlags(0).Expand().Border(wxALL, 5);
    const wxSizerFlags field_flags = wxSizerFlags(0).Border(wxALL, 5);
    const wxSizerFlags label_flags = wxSizerFlags(0).Expand().Border(wxLEFT | wxRIGHT | wxTOP, 5);

    wxStaticBoxSizer *link =
        new wxStaticBoxSizer(wxVERTICAL, page, translated("Tryb pracy portu ethernet"));
    wxArrayString link_items;
    // The items depend on the device's generation, so ethernet_mode_index has a meaning only
    // together with this list.
    for (const char *text : ethernet_mode_items(record->generation))
        link_items.Add(translated(text));
    wxChoice *link_choice = new wxChoice(link->GetStaticBox(), wxID_ANY, wxDefaultPosition,
                                         wxDefaultSize, link_items, 0,
                                         wxGenericValidator(&ethernet_mode_index), wxS("ethernet_mode"));
    link->Add(link_choice, field_flags);
    sizer->Add(link, expanded);

    // The order is fixed by the code that uses the index: 0 is static, 1 BOOTP and 2 DHCP, and
    // on_address_mode_changed tests for 0.
    const wxString address_modes[] = {translated("statyczna"), translated("BOOTP"),
                                      translated("DHCP")};
    address_mode_radio = new wxRadioBox(
        page, ID_ADDRESS_MODE_RADIO, translated("Konfiguracja sieciowa"), wxDefaultPosition,
        wxDefaultSize, WXSIZEOF(address_modes), address_modes, 1, wxRA_SPECIFY_COLS,
        wxGenericValidator(&address_mode_index), wxS("address_mode"));
    sizer->Add(address_mode_radio, expanded);

    wxStaticBoxSizer *addresses = new wxStaticBoxSizer(wxVERTICAL, page, translated("Adresy"));
    wxStaticBox *box = addresses->GetStaticBox();
    const wxSize field_size(page->ConvertDialogToPixels(wxSize(ADDRESS_FIELD_WIDTH_DLU, 0)).x, -1);
    // Creates a field and adds it to the sizer at once, so the order of the calls is the order on
    // the page, and each label must be added just before its field.
    auto address_field = [&](const char *name) {
        wxTextCtrl *field = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                           field_size, 0, wxDefaultValidator, wxASCII_STR(name));
        addresses->Add(field, field_flags);
        return field;
    };
    // The three address labels have ids of their own because no member points to them;
    // on_address_mode_changed finds them by id.
    addresses->Add(new wxStaticText(box, ID_IP_ADDRESS_LABEL, translated("Adres IP:")),
                   label_flags);
    ip_address_field = address_field("ip_address");
    addresses->Add(new wxStaticText(box, ID_SUBNET_MASK_LABEL, translated("Maska podsieci:")),
                   label_flags);
    subnet_mask_field = address_field("subnet_mask");
    addresses->Add(new wxStaticText(box, ID_GATEWAY_LABEL, translated("Domyślna brama:")),
                   label_flags);
    gateway_field = address_field("gateway");
    restrict_check = new wxCheckBox(box, ID_RESTRICT_CHECK,
                                    translated("Ogranicz komunikację do zadanego IP"),
                                    wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                    wxS("restrict_check"));
    addresses->Add(restrict_check, expanded);
    restrict_ip_field = address_field("restrict_ip");
    sizer->Add(addresses, expanded);

    page->SetSizerAndFit(sizer);
    return page;
}

// Needs the page to be built already, as the fields are used without a null test.
void DialogConf::load_network_page()
{
    const NetworkValues values = network_values(*record);
    ethernet_mode_index = values.ethernet_mode_index;
    address_mode_index = values.address_mode_index;
    ip_address_field->ChangeValue(values.ip_address);
    subnet_mask_field->ChangeValue(values.subnet_mask);
    gateway_field->ChangeValue(values.gateway);
    // No event comes from SetValue, so the restriction field gets its enabled state from the
    // dialog's later call of on_restrict_toggled.
    restrict_check->SetValue(values.restrict_ip);
    // With no restriction in the record the field is left as it was built, empty.
    if (values.restrict_ip)
        restrict_ip_field->ChangeValue(values.restrict_address);
}

// Hands all values to the rules, those of disabled fields included, together with the two mode
// selections that tell which of them matter. Changes go to the working copy, and the record is
// replaced only after the remaining pages pass too.
bool DialogConf::store_network_page(DeviceRecord *copy)
{
    NetworkValues values;
    values.ethernet_mode_index = ethernet_mode_index;
    values.address_mode_index = address_mode_index;
    values.ip_address = ip_address_field->GetValue();
    values.subnet_mask = subnet_mask_field->GetValue();
    values.gateway = gateway_field->GetValue();
    values.restrict_ip = restrict_check->IsChecked();
    values.restrict_address = restrict_ip_field->GetValue();

    const StoreResult<NetworkField> refused = apply_network_values(values, copy);
    if (!refused)
        return true;
    // Each refused field is matched to its control, so that the user lands on the value to
    // correct.
    switch (refused->field) {
    case NetworkField::ip_address:
        return refuse_field(ip_address_field, refused->message);
    case NetworkField::subnet_mask:
        return refuse_field(subnet_mask_field, refused->message);
    case NetworkField::gateway:
        return refuse_field(gateway_field, refused->message);
    case NetworkField::restrict_ip:
        return refuse_field(restrict_ip_field, refused->message);
    }
    return false;
}

void DialogConf::on_address_mode_changed(wxCommandEvent &)
{
    // The radio box is asked directly because address_mode_index changes only in a transfer: after
    // a click from static to DHCP the selection is 2 while the integer still holds 0.
    const bool enabled = address_mode_radio->GetSelection() == 0;
    FindWindow(ID_IP_ADDRESS_LABEL)->Enable(enabled);
    ip_address_field->Enable(enabled);
    FindWindow(ID_SUBNET_MASK_LABEL)->Enable(enabled);
    subnet_mask_field->Enable(enabled);
    FindWindow(ID_GATEWAY_LABEL)->Enable(enabled);
    gateway_field->Enable(enabled);
}

void DialogConf::on_restrict_toggled(wxCommandEvent &)
{
    // The text stays in the disabled field and returns to use when the box is ticked again.
    restrict_ip_field->Enable(restrict_check->IsChecked());
}

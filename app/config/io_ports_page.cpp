// The page "Porty" of model 615, the I/O module: its MODBUS slave address
// and what is attached to each of its two serial ports.
#include <wx/bookctrl.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "app/config/dialog_conf.h"
#include "rules/port_rules.h"

namespace {

// Builds, fills and reads the ports page of the I/O module. The address is copied straight to and
// from its text field, while the two port types pass through port1_index and port2_index, which
// validators tie to the choices. The load sets these integers before the dialog's base transfer to
// the window, and the store reads them after the transfer back.
constexpr int MODBUS_FIELD_WIDTH_DLU = 30;

}  // namespace

wxWindow *DialogConf::build_io_ports_page(wxBookCtrlBase *book)
{
    wxPanel *page = new wxPanel(book);
    wxBoxSizer *sizer = new wxBoxSizer(wxVERTICAL);
    const wxSizerFlags expanded = wxSizerFlags(0).Expand().Border(wxALL, 5);
    const wxSizerFlags field_flags = wxSizerFlags(0).Border(wxALL, 5);

    wxStaticBoxSizer *modbus = new wxStaticBoxSizer(wxVERTICAL, page, translated("MODBUS"));
    wxStaticBox *modbus_box = modbus->GetStaticBox();
    modbus->Add(new wxStaticText(modbus_box, wxID_ANY, translated("Adres (1-247):")), expanded);
    const wxSize modbus_size(page->ConvertDialogToPixels(wxSize(MODBUS_FIELD_WIDTH_DLU, 0)).x, -1);
    // The converter's page uses this same member, so code that reads it must first know which
    // model the dialog shows.
    modbus_address_text = new wxTextCtrl(modbus_box, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                         modbus_size, 0, wxDefaultValidator, wxS("modbus_address"));
    modbus->Add(modbus_address_text, field_flags);
    sizer->Add(modbus, expanded);

    wxStaticBoxSizer *ports = new wxStaticBoxSizer(wxVERTICAL, page, translated("Porty"));
    wxStaticBox *ports_box = ports->GetStaticBox();
    // Both choices are filled from this one list, so an index stands for the same type on either
    // port.
    wxArrayString items;
    for (const char *item : IO_PORT_TYPE_ITEMS)
        items.Add(translated(item));
    ports->Add(new wxStaticText(ports_box, wxID_ANY, translated("Typ portu #1:")), expanded);
    ports->Add(new wxChoice(ports_box, wxID_ANY, wxDefaultPosition, wxDefaultSize, items, 0,
                            wxGenericValidator(&port1_index), wxS("port1_type")),
               field_flags);
    ports->Add(new wxStaticText(ports_box, wxID_ANY, translated("Typ portu #2:")), expanded);
    ports->Add(new wxChoice(ports_box, wxID_ANY, wxDefaultPosition, wxDefaultSize, items, 0,
                            wxGenericValidator(&port2_index), wxS("port2_type")),
               field_flags);
    sizer->Add(ports, expanded);

    page->SetSizerAndFit(sizer);
    return page;
}

// Port selections become visible only with the base transfer that follows.
void DialogConf::load_io_ports_page()
{
    const IoPortsValues values = io_ports_values(*record);
    modbus_address_text->ChangeValue(values.modbus_address);
    port1_index = values.port1_index;
    port2_index = values.port2_index;
}

bool DialogConf::store_io_ports_page(DeviceRecord *copy)
{
    IoPortsValues values;
    values.modbus_address = modbus_address_text->GetValue();
    values.port1_index = port1_index;
    values.port2_index = port2_index;
    const PortsResult refused = apply_io_ports_values(values, copy);
    // An empty result gives true at once and refuse_field is not called. Otherwise refuse_field
    // shows the message and returns false, which becomes the result; the focus goes to the
    // address, the page's only typed field, whichever field was refused.
    return !refused || refuse_field(modbus_address_text, refused->message);
}

// The page "Porty" of model 616, the serial converter: its MODBUS address,
// the mode of its two serial ports and, on blocks of version 2 or later,
// the receiver to which it sends a P710 transmitter's data.
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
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

// Widths in dialog units, which follow the dialog's font; the builder turns them into pixels.
constexpr int MODBUS_FIELD_WIDTH_DLU = 30;
constexpr int RECEIVER_IP_WIDTH_DLU = 75;
constexpr int RECEIVER_PORT_WIDTH_DLU = 30;

}  // namespace

// Builds the controls without their values: the load step fills the text fields and sets the port
// indices later. The record decides the page's shape here, once: its firmware minor number limits
// the modes offered, its stored codes may add an item, and has_receiver decides whether the
// receiver controls are created.
wxWindow *DialogConf::build_converter_ports_page(wxBookCtrlBase *book)
{
    wxPanel *page = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxTAB_TRAVERSAL | wxBORDER_NONE);
    wxBoxSizer *sizer = new wxBoxSizer(wxVERTICAL);
    const wxSizerFlags expanded = wxSizerFlags(0).Expand().Border(wxALL, 5);
    const wxSizerFlags field_flags = wxSizerFlags(0).Border(wxALL, 5);
    const wxSizerFlags label_flags = wxSizerFlags(0).Expand().Border(wxLEFT | wxRIGHT | wxTOP, 5);
    // Only the width is converted; the height of -1 leaves the control its default height.
    auto width = [page](int dialog_units) {
        return wxSize(page->ConvertDialogToPixels(wxSize(dialog_units, 0)).x, -1);
    };

    wxStaticBoxSizer *modbus = new wxStaticBoxSizer(wxVERTICAL, page, translated("MODBUS"));
    wxStaticBox *modbus_box = modbus->GetStaticBox();
    modbus->Add(new wxStaticText(modbus_box, wxID_ANY, translated("Adres (1-247):")), expanded);
    modbus_address_text =
        new wxTextCtrl(modbus_box, wxID_ANY, wxEmptyString, wxDefaultPosition,
                       width(MODBUS_FIELD_WIDTH_DLU), 0, wxDefaultValidator, wxS("modbus_address"));
    modbus->Add(modbus_address_text, field_flags);
    sizer->Add(modbus, expanded);

    wxStaticBoxSizer *ports =
        new wxStaticBoxSizer(wxVERTICAL, page, translated("Porty szeregowe"));
    wxStaticBox *ports_box = ports->GetStaticBox();
    wxArrayString offered;
    // The items are the first entries of the table, so a choice's index is also the table's index
    // whatever the firmware. With a count of 3, for example, items 0 to 2 are offered and an
    // unknown code would become item 3, after them, shifting none.
    for (int i = 0; i < converter_port_mode_count(record->fw_minor); ++i)
        offered.Add(translated(CONVERTER_PORT_MODE_ITEMS[i]));
    // Each row ties a choice to the member that holds its selection and to the settings byte that
    // holds its code. The labels are only marked for translation here and are looked up in the
    // loop, when the text is created.
    const struct {
        const char *label;
        int *index;
        int settings_byte;
        const char *name;
    } port_rows[] = {
        {wxTRANSLATE("Tryb pracy portu #1:"), &port1_index, SETTINGS_PORT1_TYPE, "port1_type"},
        {wxTRANSLATE("Tryb pracy portu #2:"), &port2_index, SETTINGS_PORT2_TYPE, "port2_type"},
    };
    for (const auto &row : port_rows) {
        ports->Add(new wxStaticText(ports_box, wxID_ANY, translated(row.label)), expanded);
        // A mode that the device's firmware does not offer gets an item of
        // its own, so that it is shown and kept.
        wxArrayString items = offered;
        const uint8_t code = record->settings[row.settings_byte];
        if (converter_port_unknown(record->fw_minor, code))
            items.Add(unknown_code_item(translated(TEXT_UNKNOWN_CODE), code));
        // The validator keeps the pointer, not the value: the toolkit's transfers copy the
        // selection between the choice and the integer. The integer must therefore outlive the
        // choice, which is why it is a member of the dialog and not a local.
        ports->Add(new wxChoice(ports_box, wxID_ANY, wxDefaultPosition, wxDefaultSize, items, 0,
                                wxGenericValidator(row.index), wxASCII_STR(row.name)),
                   field_flags);
    }
    sizer->Add(ports, expanded);

    // Without a receiver the three pointers stay null, and the load, the store and the toggle
    // handler test receiver_check on behalf of all three.
    if (has_receiver(*record)) {
        wxStaticBoxSizer *receiver = new wxStaticBoxSizer(
            wxVERTICAL, page, translated("Transmiter P710 - źródło danych"));
        wxStaticBox *box = receiver->GetStaticBox();
        receiver_check = new wxCheckBox(box, ID_RECEIVER_CHECK, translated("Wysyłaj dane P710"),
                                        wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                        wxS("receiver_check"));
        receiver->Add(receiver_check, expanded);
        receiver->Add(new wxStaticText(box, wxID_ANY, translated("Adres IP:")), label_flags);
        receiver_ip_text =
            new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition,
                           width(RECEIVER_IP_WIDTH_DLU), 0, wxDefaultValidator, wxS("receiver_ip"));
        receiver->Add(receiver_ip_text, field_flags);
        receiver->Add(new wxStaticText(box, wxID_ANY, translated("Port:")), label_flags);
        receiver_port_text =
            new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition,
                           width(RECEIVER_PORT_WIDTH_DLU), 0, wxDefaultValidator, wxS("receiver_port"));
        receiver->Add(receiver_port_text, field_flags);
        sizer->Add(receiver, expanded);
    }

    page->SetSizerAndFit(sizer);
    return page;
}

// Runs before the base class's TransferDataToWindow, which moves the two port indices into their
// choices; setting the integers after that call would leave the choices on their old selections.
// ChangeValue fills a text field without sending a text event.
void DialogConf::load_converter_ports_page()
{
    const ConverterPortsValues values = converter_ports_values(*record);
    modbus_address_text->ChangeValue(values.modbus_address);
    port1_index = values.port1_index;
    port2_index = values.port2_index;
    if (receiver_check == nullptr)
        return;
    // SetValue sends no check box event, so the fields are not enabled or disabled here: the
    // dialog's load step calls on_receiver_toggled once the pages are loaded.
    receiver_check->SetValue(values.send_to_receiver);
    // When sending is off, the address and port fields are left as they were built, empty.
    if (values.send_to_receiver) {
        receiver_ip_text->ChangeValue(values.receiver_ip);
        receiver_port_text->ChangeValue(values.receiver_port);
    }
}

// Relies on the base class's TransferDataFromWindow having run first, so that the port indices
// hold the current selections. The texts are handed on unparsed, and apply_converter_ports_values
// accepts or refuses them. Only the working copy is passed on, so a refusal leaves the dialog's
// record as it was.
bool DialogConf::store_converter_ports_page(DeviceRecord *copy)
{
    ConverterPortsValues values;
    values.modbus_address = modbus_address_text->GetValue();
    values.port1_index = port1_index;
    values.port2_index = port2_index;
    // Without the receiver group its three values keep the defaults of ConverterPortsValues.
    if (receiver_check != nullptr) {
        values.send_to_receiver = receiver_check->IsChecked();
        values.receiver_ip = receiver_ip_text->GetValue();
        values.receiver_port = receiver_port_text->GetValue();
    }
    const PortsResult refused = apply_converter_ports_values(values, copy);
    if (!refused)
        return true;
    // The refusal names a field, not a control; this maps it to the control that refuse_field
    // brings forward and focuses. Each case returns the false that keeps the dialog open.
    switch (refused->field) {
    case PortsField::modbus_address:
        return refuse_field(modbus_address_text, refused->message);
    case PortsField::receiver_ip:
        return refuse_field(receiver_ip_text, refused->message);
    case PortsField::receiver_port:
        return refuse_field(receiver_port_text, refused->message);
    }
    // A refusal that names none of these fields still ends the store step with false.
    return false;
}

// Called by the check box's event and, with an empty event, by the load step for every model. The
// state is therefore read from the check box and not from the event.
void DialogConf::on_receiver_toggled(wxCommandEvent &)
{
    // The receiver group exists only for a converter with a block of version 2 or later.
    if (receiver_check == nullptr)
        return;
    // Disabling a field keeps its text, so unticking and ticking again brings back what was typed.
    // The store step reads both fields either way and passes the box's state with them.
    const bool sending = receiver_check->IsChecked();
    receiver_ip_text->Enable(sending);
    receiver_port_text->Enable(sending);
}

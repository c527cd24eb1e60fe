// The configuration dialog of one device: a book of pages above OK and
// Cancel. Loading fills the pages from the record; OK checks every page in
// book order on a working copy of the record and replaces the record with
// it only when every page's values pass. Each page is a plain panel whose
// builder and load/store shares live in a file of their own
// (password_page.cpp, name_page.cpp, network_page.cpp, ...); its controls,
// selections and handlers are members of this class.
#pragma once

#include <wx/font.h>
#include <wx/propdlg.h>

#include <cstdint>

#include "rules/field_rules.h"
#include "comm/device_record.h"

class wxBookCtrlBase;
class wxCheckBox;
class wxRadioBox;
class wxTextCtrl;

// Control ids of the pages; every other control has a default id.
constexpr int ID_NEW_PASSWORD_CHECK = 1001;
constexpr int ID_ADDRESS_MODE_RADIO = 1003;
constexpr int ID_RESTRICT_CHECK = 1004;
constexpr int ID_IP_ADDRESS_LABEL = 1005;
constexpr int ID_SUBNET_MASK_LABEL = 1006;
constexpr int ID_GATEWAY_LABEL = 1007;
constexpr int ID_NEW_PASSWORD_LABEL = 1008;
constexpr int ID_NEW_PASSWORD_NOTE = 1009;
constexpr int ID_RECEIVER_CHECK = 1010;  // the converter ports page's receiver check box

class DialogConf : public wxPropertySheetDialog {
public:
    DialogConf(wxWindow *parent, DeviceRecord *record);

    // The load step: record to controls, when the dialog is shown.
    bool TransferDataToWindow() override;
    // The store step: controls to a working copy, checked page by page, and
    // the copy to the record when all pass; false keeps the dialog open.
    bool TransferDataFromWindow() override;

    // Selections bound to choices and radio boxes by generic validators;
    // all start at 0 and the load step sets them from the record.
    int ethernet_mode_index = 0;
    int address_mode_index = 0;
    int port1_index = 0;
    int port2_index = 0;
    int input_mode_index[8] = {};

    // Reads an address field with the rules of ::parse_ip_text.
    bool parse_ip_text(const wxTextCtrl *field, uint8_t (&address)[4]) const;
    // What every refused value leads to: its page comes forward, the field
    // gets the focus, the message is shown in the error box with no parent,
    // and the store step ends with false (returned here).
    bool refuse_field(wxWindow *field, const char *message, const wxString &subject = wxString());

private:
    void on_char_hook(wxKeyEvent &event);

    // Password page (password_page.cpp)
    wxWindow *build_password_page(wxBookCtrlBase *book);
    bool store_password_page(DeviceRecord *copy);
    void on_new_password_toggled(wxCommandEvent &event);

    // Name page (name_page.cpp)
    wxWindow *build_name_page(wxBookCtrlBase *book);
    void load_name_page();
    void store_name_page(DeviceRecord *copy);

    // Network page (network_page.cpp)
    wxWindow *build_network_page(wxBookCtrlBase *book);
    void load_network_page();
    bool store_network_page(DeviceRecord *copy);
    void on_address_mode_changed(wxCommandEvent &event);
    void on_restrict_toggled(wxCommandEvent &event);

    // I/O module ports page, model 615 (io_ports_page.cpp)
    wxWindow *build_io_ports_page(wxBookCtrlBase *book);
    void load_io_ports_page();
    bool store_io_ports_page(DeviceRecord *copy);

    // I/O module inputs page, model 615 (io_inputs_page.cpp)
    wxWindow *build_inputs_page(wxBookCtrlBase *book);
    void load_inputs_page();
    void store_inputs_page(DeviceRecord *copy);

    // Converter ports page, model 616 (converter_ports_page.cpp)
    wxWindow *build_converter_ports_page(wxBookCtrlBase *book);
    void load_converter_ports_page();
    bool store_converter_ports_page(DeviceRecord *copy);
    void on_receiver_toggled(wxCommandEvent &event);

    DeviceRecord *const record;

    // Password page; the current-password field exists only for a
    // protected device.
    wxFont notice_font;
    wxTextCtrl *current_password_field = nullptr;
    wxCheckBox *new_password_check = nullptr;
    wxTextCtrl *new_password_field = nullptr;
    wxTextCtrl *repeat_password_field = nullptr;

    // Name page, and the text the load put in its field.
    wxTextCtrl *name_field = nullptr;
    wxString loaded_name;

    // Network page
    wxRadioBox *address_mode_radio = nullptr;
    wxTextCtrl *ip_address_field = nullptr;
    wxTextCtrl *subnet_mask_field = nullptr;
    wxTextCtrl *gateway_field = nullptr;
    wxCheckBox *restrict_check = nullptr;
    wxTextCtrl *restrict_ip_field = nullptr;

    // The MODBUS address field of the ports page of either model (a dialog
    // has only one of them).
    wxTextCtrl *modbus_address_text = nullptr;
    // Inputs page
    wxTextCtrl *input_name_texts[8] = {};
    // Converter ports page; the receiver group exists only from settings
    // block version 2 on.
    wxCheckBox *receiver_check = nullptr;
    wxTextCtrl *receiver_ip_text = nullptr;
    wxTextCtrl *receiver_port_text = nullptr;

    wxDECLARE_CLASS(DialogConf);
    wxDECLARE_EVENT_TABLE();
};

// The pages of models 615 and 616 in the configuration dialog, on a record
// of their own: what each page loads, offers and enables, what OK stores,
// every refused value with its message, page and focus, the order of the
// checks, the bytes no page edits, and the keyboard.
#include <dlfcn.h>

#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rules/port_rules.h"
#include "comm/device_record.h"
#include "dialog_conf_test.h"
#include "support/settings_checks.h"

namespace {

// A first-generation device of the model whose settings block holds a
// pattern: every byte differs from its neighbours.
DeviceRecord make_record(int frame_version, int model, uint8_t settings_version, int fw_minor = 2)
{
    DeviceRecord record;
    std::memset(&record, 0, sizeof record);
    record.generation = GENERATION_BOOT;
    record.port = 68;
    record.frame_version = frame_version;
    record.model = model;
    record.fw_major = 1;
    record.fw_minor = fw_minor;
    std::snprintf(record.model_name, sizeof record.model_name, "TR-%3d", model);
    std::strcpy(record.serial_text, "4321");
    std::strcpy(record.name, "Hala 5");
    const uint8_t ip[4] = {192, 168, 1, 5}, mask[4] = {255, 255, 255, 0}, gw[4] = {192, 168, 1, 1};
    std::memcpy(record.ip_address, ip, 4);
    std::memcpy(record.subnet_mask, mask, 4);
    std::memcpy(record.gateway, gw, 4);
    for (int i = 0; i < SETTINGS_SIZE; ++i)
        record.settings[i] = static_cast<uint8_t>(0x80 + i);
    record.settings[SETTINGS_VERSION] = settings_version;
    record.settings[SETTINGS_MODBUS_ADDRESS] = 12;
    return record;
}

// A model 615 with names of all kinds and modes 0 to 7.
DeviceRecord io_module(uint8_t settings_version, int frame_version = 3)
{
    DeviceRecord record = make_record(frame_version, 615, settings_version);
    record.settings[SETTINGS_PORT1_TYPE] = 5;
    record.settings[SETTINGS_PORT2_TYPE] = 14;
    for (int i = 0; i < INPUT_COUNT; ++i)
        record.settings[SETTINGS_INPUT_MODES + i] = static_cast<uint8_t>(i);
    const char names[65] = "Temp.1\0\0Licznik1Ci\xC5\x9Bn.\0\0abcdefg\xC5"
                           "Pompa\0\0\0\0\0\0\0\0\0\0\0Alarm\0\0\0\xB3\xB3\xB3\0\0\0\0\0";
    std::memcpy(record.settings + SETTINGS_INPUT_NAMES, names, 64);
    return record;
}

// A model 616 sending to 192.168.1.10:8080.
DeviceRecord converter(uint8_t settings_version, int fw_minor = 2, int frame_version = 2)
{
    DeviceRecord record = make_record(frame_version, 616, settings_version, fw_minor);
    record.settings[SETTINGS_PORT1_TYPE] = 3;
    record.settings[SETTINGS_PORT2_TYPE] = 5;
    const uint8_t receiver[6] = {192, 168, 1, 10, 0x1F, 0x90};
    std::memcpy(record.settings + SETTINGS_RECEIVER_IP, receiver, sizeof receiver);
    return record;
}

// Whether the keyboard focus is in the control. The toolkit does not see
// the focus inside a choice under GTK 3 (it sits on the choice's inner
// button), so GTK itself is asked, through the library the toolkit loaded.
bool holds_keyboard_focus(wxWindow *control)
{
    using WindowFocus = void *(*)(void *);
    using IsAncestor = int (*)(void *, void *);
    static const auto window_focus =
        reinterpret_cast<WindowFocus>(dlsym(RTLD_DEFAULT, "gtk_window_get_focus"));
    static const auto is_ancestor =
        reinterpret_cast<IsAncestor>(dlsym(RTLD_DEFAULT, "gtk_widget_is_ancestor"));
    if (control == nullptr || window_focus == nullptr || is_ancestor == nullptr) {
        ADD_FAILURE() << "no control, or GTK not found";
        return false;
    }
    void *focus = window_focus(wxGetTopLevelParent(control)->GetHandle());
    void *widget = control->GetHandle();
    return focus != nullptr && (focus == widget || is_ancestor(focus, widget));
}

std::vector<wxString> items_of(wxChoice *choice)
{
    std::vector<wxString> items;
    for (unsigned i = 0; i < choice->GetCount(); ++i)
        items.push_back(choice->GetString(i));
    return items;
}

// The static text with this label somewhere in the window, or nullptr.
wxStaticText *find_label(wxWindow *window, const wxString &label)
{
    for (wxWindow *child : window->GetChildren()) {
        if (wxStaticText *text = dynamic_cast<wxStaticText *>(child);
            text != nullptr && text->GetLabel() == label)
            return text;
        if (wxStaticText *text = find_label(child, label))
            return text;
    }
    return nullptr;
}

bool shows_label(wxWindow *window, const wxString &label)
{
    return find_label(window, label) != nullptr;
}

std::vector<wxString> tabs_of(DialogConf *dialog)
{
    std::vector<wxString> tabs;
    for (size_t i = 0; i < dialog->GetBookCtrl()->GetPageCount(); ++i)
        tabs.push_back(tab_title(dialog, int(i)));
    return tabs;
}

TEST(ModelPages, TabsOfModels615And616)
{
    DeviceRecord io = io_module(2, 3);
    DeviceRecord conv = converter(2, 2, 2);
    DialogConf io_dialog(main_frame(), &io);
    DialogConf conv_dialog(main_frame(), &conv);
    EXPECT_EQ(tabs_of(&io_dialog),
              (std::vector<wxString>{"Nazwa", utf8("Sieć"), "Porty", utf8("Wejścia")}));
    EXPECT_EQ(tabs_of(&conv_dialog),
              (std::vector<wxString>{utf8("Hasło"), "Nazwa", utf8("Sieć"), "Porty"}));
    EXPECT_EQ(io_dialog.GetTitle(), "TR-615 #4321 - konfiguracja");
}

TEST(ModelPages, IoPortsLoadRefuseAndStore)
{
    DeviceRecord record = io_module(2);
    record.settings[SETTINGS_MODBUS_ADDRESS] = 0;
    record.settings[SETTINGS_PORT1_TYPE] = 2;
    const DeviceRecord untouched = record;
    ShownDialog shown(&record);
    DialogConf *dialog = &shown.dialog;

    wxChoice *port1 = control<wxChoice>(dialog, "port1_type");
    wxChoice *port2 = control<wxChoice>(dialog, "port2_type");
    ASSERT_EQ(port1->GetCount(), 13u);
    EXPECT_EQ(items_of(port1), items_of(port2));
    EXPECT_EQ(port1->GetString(6), utf8("przekaźniki"));
    EXPECT_EQ(port1->GetStringSelection(), "OFF");  // code 2 has no item
    EXPECT_EQ(port2->GetStringSelection(), "Zeta RC410");
    EXPECT_EQ(field(dialog, "modbus_address")->GetValue(), "0");
    for (const char *name : {"modbus_address", "port1_type", "port2_type"})
        EXPECT_TRUE(dialog->FindWindow(name)->IsEnabled()) << name;

    // Address 0 as loaded, and other wrong texts: the page comes forward
    // with the field focused, and the record stays.
    for (const char *text : {"0", "248", "-5", "12abc", "0x10", "", "99999999999"}) {
        type_text(dialog, "modbus_address", text);
        dialog->GetBookCtrl()->SetSelection(0);
        const ShownMessage message = press_ok_refused(dialog);
        EXPECT_EQ(message.message,
                  utf8("Nieprawidłowy adres MODBUS !\nPodaj adres z zakresu 1-247"))
            << text;
        EXPECT_EQ(current_tab(dialog), "Porty") << text;
        EXPECT_TRUE(is_focused(field(dialog, "modbus_address"))) << text;
        EXPECT_EQ(field(dialog, "modbus_address")->GetValue(), utf8(text));
        EXPECT_EQ(std::memcmp(&record, &untouched, sizeof record), 0) << text;
    }

    type_text(dialog, "modbus_address", " 247");
    port1->SetSelection(9);  // "P710"
    port2->SetSelection(1);  // "USB"
    ASSERT_TRUE(press_ok(dialog));
    EXPECT_EQ(record.settings[SETTINGS_MODBUS_ADDRESS], 247);
    EXPECT_EQ(record.settings[SETTINGS_PORT1_TYPE], 11);
    EXPECT_EQ(record.settings[SETTINGS_PORT2_TYPE], 3);
    expect_only_changed(untouched, record, {2, 3, 5});
}

TEST(ModelPages, IoPortCodeWithoutItemGoesBackAsOff)
{
    for (uint8_t code : {1, 2, 15}) {
        DeviceRecord record = io_module(2);
        record.settings[SETTINGS_PORT2_TYPE] = code;
        ShownDialog shown(&record);
        EXPECT_EQ(control<wxChoice>(&shown.dialog, "port2_type")->GetStringSelection(), "OFF");
        ASSERT_TRUE(press_ok(&shown.dialog));
        EXPECT_EQ(record.settings[SETTINGS_PORT2_TYPE], 0) << int(code);
    }
}

TEST(ModelPages, InputsWithNames)
{
    DeviceRecord record = io_module(2);
    record.settings[SETTINGS_INPUT_MODES + 6] = 10;
    record.settings[SETTINGS_INPUT_MODES + 7] = 11;
    const DeviceRecord untouched = record;
    ShownDialog shown(&record);
    DialogConf *dialog = &shown.dialog;

    EXPECT_TRUE(shows_label(dialog, utf8("nazwa wejścia - maksimum 8 znaków\nnazwa pusta - "
                                         "użycie domyślnej nazwy")));
    EXPECT_TRUE(shows_label(dialog, utf8("Wejście #8:")));
    // The last slot holds bytes that are not UTF-8: three U+FFFD.
    const char *const loaded[INPUT_COUNT] = {"Temp.1", "Licznik1", "Ciśn.", "abcdefg",
                                             "Pompa",  "",         "Alarm", "���"};
    for (int i = 0; i < INPUT_COUNT; ++i) {
        const std::string number = std::to_string(i + 1);
        wxTextCtrl *name = field(dialog, ("input_name" + number).c_str());
        EXPECT_TRUE(name->IsEnabled()) << i;
        EXPECT_EQ(name->GetValue(), utf8(loaded[i])) << i;
    }
    wxChoice *first = control<wxChoice>(dialog, "input_mode1");
    ASSERT_EQ(first->GetCount(), 11u);
    EXPECT_EQ(first->GetStringSelection(), utf8("wyłączone"));
    EXPECT_EQ(control<wxChoice>(dialog, "input_mode7")->GetStringSelection(),
              "0-20mA skalowane");
    // A mode this version does not know is shown as such.
    wxChoice *unknown = control<wxChoice>(dialog, "input_mode8");
    ASSERT_EQ(unknown->GetCount(), 12u);
    EXPECT_EQ(unknown->GetStringSelection(), "nieznany (kod 11)");
    // The choices keep off the static box's right edge as the row labels keep
    // off its left one.
    wxWindow *box = first->GetParent();
    const int left_margin = find_label(dialog, utf8("Wejście #1:"))->GetPosition().x;
    for (int i = 1; i <= INPUT_COUNT; ++i) {
        const wxRect choice =
            control<wxChoice>(dialog, ("input_mode" + std::to_string(i)).c_str())->GetRect();
        EXPECT_GE(box->GetSize().x - (choice.x + choice.width), left_margin) << i;
    }

    // OK with nothing edited gives the block back as it came, bytes that are
    // not UTF-8 and the unknown mode included.
    ASSERT_TRUE(press_ok(dialog));
    expect_only_changed(untouched, record, {});

    ShownDialog again(&record);
    dialog = &again.dialog;
    type_text(dialog, "input_name1", "Ciśnieni");  // 9 bytes: the last letter is cut off
    type_text(dialog, "input_name2", "");
    type_text(dialog, "input_name3", "Pompa 12");
    control<wxChoice>(dialog, "input_mode1")->SetSelection(1);   // "kalibracja"
    control<wxChoice>(dialog, "input_mode2")->SetSelection(10);  // "0-20mA skalowane"
    control<wxChoice>(dialog, "input_mode7")->SetSelection(3);
    ASSERT_TRUE(press_ok(dialog));
    EXPECT_EQ(input_name_slot(record, 0), "Ci\xC5\x9Bnien");
    EXPECT_EQ(input_name_slot(record, 1), std::string(8, '\0'));
    EXPECT_EQ(input_name_slot(record, 2), "Pompa 12");
    const uint8_t modes[INPUT_COUNT] = {1, 10, 2, 3, 4, 5, 3, 11};
    EXPECT_EQ(std::memcmp(record.settings + SETTINGS_INPUT_MODES, modes, sizeof modes), 0);
    std::vector<int> edited = {7, 8, 13};
    for (int i = SETTINGS_INPUT_NAMES; i < SETTINGS_INPUT_NAMES + 24; ++i)
        edited.push_back(i);
    expect_only_changed(untouched, record, edited);

    // The names stored load back as they were typed, the cut one without its last letter.
    ShownDialog third(&record);
    EXPECT_EQ(field(&third.dialog, "input_name1")->GetValue(), utf8("Ciśnien"));
    EXPECT_EQ(field(&third.dialog, "input_name3")->GetValue(), "Pompa 12");
    control<wxChoice>(&third.dialog, "input_mode8")->SetSelection(0);
    ASSERT_TRUE(press_ok(&third.dialog));
    EXPECT_EQ(record.settings[SETTINGS_INPUT_MODES + 7], 0);
}

TEST(ModelPages, InputsWithoutNamesBelowVersion2)
{
    DeviceRecord record = io_module(1);
    const DeviceRecord untouched = record;
    ShownDialog shown(&record);
    DialogConf *dialog = &shown.dialog;
    EXPECT_TRUE(shows_label(dialog, "nazwy wejść tylko w firmware >= 1.5.1"));
    for (int i = 1; i <= INPUT_COUNT; ++i) {
        wxTextCtrl *name = field(dialog, ("input_name" + std::to_string(i)).c_str());
        EXPECT_FALSE(name->IsEnabled()) << i;
        EXPECT_EQ(name->GetValue(), "") << i;
    }
    // Even text put into a disabled field does not reach the block.
    field(dialog, "input_name1")->ChangeValue("X");
    control<wxChoice>(dialog, "input_mode3")->SetSelection(9);
    ASSERT_TRUE(press_ok(dialog));
    EXPECT_EQ(record.settings[SETTINGS_INPUT_MODES + 2], 9);
    expect_only_changed(untouched, record, {SETTINGS_INPUT_MODES + 2});
}

TEST(ModelPages, ConverterPortModesByFirmware)
{
    const std::vector<wxString> three = {utf8("wyłączony"), "MODBUS/RTU 19200/8E1",
                                         "port zdalny (konwerter)"};
    DeviceRecord older = converter(1, 1);
    older.settings[SETTINGS_PORT1_TYPE] = 6;
    const DeviceRecord older_untouched = older;
    {
        ShownDialog shown(&older);
        DialogConf *dialog = &shown.dialog;
        wxChoice *port1 = control<wxChoice>(dialog, "port1_type");
        wxChoice *port2 = control<wxChoice>(dialog, "port2_type");
        EXPECT_EQ(items_of(port1), three);
        EXPECT_EQ(port1->GetStringSelection(), utf8("wyłączony"));
        // Code 5, which firmware x.1 does not offer, is shown as unknown.
        std::vector<wxString> with_unknown = three;
        with_unknown.push_back("nieznany (kod 5)");
        EXPECT_EQ(items_of(port2), with_unknown);
        EXPECT_EQ(port2->GetSelection(), 3);
        // Below block version 2 there is no receiver group.
        EXPECT_EQ(dialog->FindWindow("receiver_check"), nullptr);
        EXPECT_EQ(dialog->FindWindow(ID_RECEIVER_CHECK), nullptr);
        EXPECT_EQ(dialog->FindWindow("receiver_ip"), nullptr);
        EXPECT_FALSE(shows_label(dialog, utf8("Transmiter P710 - źródło danych")));
        ASSERT_TRUE(press_ok(dialog));
    }
    // Code 6 goes back as 0; code 5 and the receiver bytes as they came.
    expect_only_changed(older_untouched, older, {SETTINGS_PORT1_TYPE});
    EXPECT_EQ(older.settings[SETTINGS_PORT1_TYPE], 0);
    EXPECT_EQ(older.settings[SETTINGS_PORT2_TYPE], 5);

    DeviceRecord newer = converter(2, 2);
    ShownDialog shown(&newer);
    wxChoice *port2 = control<wxChoice>(&shown.dialog, "port2_type");
    std::vector<wxString> four = three;
    four.push_back("P710 (transmiter)");
    EXPECT_EQ(items_of(port2), four);
    EXPECT_EQ(port2->GetStringSelection(), "P710 (transmiter)");
    EXPECT_EQ(control<wxChoice>(&shown.dialog, "port1_type")->GetStringSelection(),
              "MODBUS/RTU 19200/8E1");
    control<wxChoice>(&shown.dialog, "port1_type")->SetSelection(3);
    port2->SetSelection(2);
    ASSERT_TRUE(press_ok(&shown.dialog));
    EXPECT_EQ(newer.settings[SETTINGS_PORT1_TYPE], 5);
    EXPECT_EQ(newer.settings[SETTINGS_PORT2_TYPE], 4);
}

TEST(ModelPages, ConverterReceiver)
{
    DeviceRecord record = converter(2);
    const DeviceRecord untouched = record;
    ShownDialog shown(&record);
    DialogConf *dialog = &shown.dialog;
    wxCheckBox *check = control<wxCheckBox>(dialog, "receiver_check");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->GetId(), ID_RECEIVER_CHECK);
    EXPECT_EQ(check->GetLabel(), utf8("Wysyłaj dane P710"));
    EXPECT_TRUE(check->IsChecked());
    EXPECT_EQ(field(dialog, "receiver_ip")->GetValue(), "192.168.1.10");
    EXPECT_EQ(field(dialog, "receiver_port")->GetValue(), "8080");
    EXPECT_TRUE(field(dialog, "receiver_ip")->IsEnabled());
    EXPECT_TRUE(field(dialog, "receiver_port")->IsEnabled());

    // Refused values, each with its message and its field focused.
    const struct {
        const char *modbus;
        const char *ip;
        const char *port;
        const char *message;
        const char *focused;
    } refused[] = {
        {"5", "", "80", "Nieprawidłowy adres odbiorcy danych P710 !", "receiver_ip"},
        {"5", "1.2.3", "80", "Nieprawidłowy adres odbiorcy danych P710 !", "receiver_ip"},
        {"5", "1.2.3.4", "0", "Nieprawidłowy numer portu odbiorcy danych P710 !", "receiver_port"},
        {"5", "1.2.3.4", "65536", "Nieprawidłowy numer portu odbiorcy danych P710 !",
         "receiver_port"},
        // Only the first failing field is reported: the MODBUS address.
        {"248", "", "0", "Nieprawidłowy adres MODBUS !\nPodaj adres z zakresu 1-247",
         "modbus_address"},
    };
    for (const auto &c : refused) {
        type_text(dialog, "modbus_address", c.modbus);
        type_text(dialog, "receiver_ip", c.ip);
        type_text(dialog, "receiver_port", c.port);
        dialog->GetBookCtrl()->SetSelection(0);
        EXPECT_EQ(press_ok_refused(dialog).message, utf8(c.message)) << c.ip << " " << c.port;
        EXPECT_EQ(current_tab(dialog), "Porty");
        EXPECT_TRUE(is_focused(field(dialog, c.focused))) << c.focused;
        EXPECT_EQ(std::memcmp(&record, &untouched, sizeof record), 0);
    }

    type_text(dialog, "modbus_address", "1");
    type_text(dialog, "receiver_ip", "255.255.255.255");
    type_text(dialog, "receiver_port", "65535");
    ASSERT_TRUE(press_ok(dialog));
    const uint8_t sending[6] = {255, 255, 255, 255, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(record.settings + SETTINGS_RECEIVER_IP, sending, 6), 0);
    EXPECT_EQ(record.settings[SETTINGS_MODBUS_ADDRESS], 1);
    expect_only_changed(untouched, record, {2, 7, 8, 9, 10, 11, 12});

    // Clearing the check box disables the fields, whose texts are then not
    // looked at: the address becomes 0.0.0.0 and the port stays.
    ShownDialog again(&record);
    dialog = &again.dialog;
    click_check(dialog, "receiver_check", false);
    EXPECT_FALSE(field(dialog, "receiver_ip")->IsEnabled());
    EXPECT_FALSE(field(dialog, "receiver_port")->IsEnabled());
    EXPECT_EQ(field(dialog, "receiver_port")->GetValue(), "65535");
    type_text(dialog, "receiver_ip", "nonsense");
    ASSERT_TRUE(press_ok(dialog));
    const uint8_t off[6] = {0, 0, 0, 0, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(record.settings + SETTINGS_RECEIVER_IP, off, 6), 0);

    // 0.0.0.0 loads as a cleared check box with two empty, disabled fields;
    // ticking it enables them.
    ShownDialog third(&record);
    dialog = &third.dialog;
    EXPECT_FALSE(control<wxCheckBox>(dialog, "receiver_check")->IsChecked());
    for (const char *name : {"receiver_ip", "receiver_port"}) {
        EXPECT_FALSE(field(dialog, name)->IsEnabled()) << name;
        EXPECT_EQ(field(dialog, name)->GetValue(), "") << name;
    }
    click_check(dialog, "receiver_check", true);
    EXPECT_TRUE(field(dialog, "receiver_ip")->IsEnabled());
    EXPECT_TRUE(field(dialog, "receiver_port")->IsEnabled());
    EXPECT_EQ(press_ok_refused(dialog).message,
              utf8("Nieprawidłowy adres odbiorcy danych P710 !"));
}

// The pages of the models are checked after the pages before them: a wrong
// address on "Sieć" is reported first, and a refused value of any page
// leaves the record as it was, the values of other pages included.
TEST(ModelPages, EarlierPagesAreReportedFirst)
{
    DeviceRecord record = io_module(2);
    const DeviceRecord untouched = record;
    ShownDialog shown(&record);
    DialogConf *dialog = &shown.dialog;
    type_text(dialog, "modbus_address", "0");
    type_text(dialog, "input_name1", "Inna");
    type_text(dialog, "ip_address", "192.168.1.256");
    EXPECT_EQ(press_ok_refused(dialog).message, utf8("Nieprawidłowy adres IP !"));
    EXPECT_EQ(current_tab(dialog), utf8("Sieć"));
    type_text(dialog, "ip_address", "192.168.1.6");
    EXPECT_EQ(press_ok_refused(dialog).message,
              utf8("Nieprawidłowy adres MODBUS !\nPodaj adres z zakresu 1-247"));
    EXPECT_EQ(current_tab(dialog), "Porty");
    EXPECT_EQ(std::memcmp(&record, &untouched, sizeof record), 0);

    DeviceRecord conv = converter(2);
    const DeviceRecord conv_untouched = conv;
    ShownDialog second(&conv);
    dialog = &second.dialog;
    type_text(dialog, "receiver_ip", "");
    type_text(dialog, "gateway", "1.2.3");
    EXPECT_EQ(press_ok_refused(dialog).message, utf8("Nieprawidłowy adres domyślnej bramy !"));
    EXPECT_EQ(current_tab(dialog), utf8("Sieć"));
    EXPECT_EQ(std::memcmp(&conv, &conv_untouched, sizeof conv), 0);
}

// OK on a dialog left as it was loaded gives every byte of the settings
// block back as it came, whatever the bytes no page edits hold.
TEST(ModelPages, UnchangedDialogKeepsTheBlock)
{
    DeviceRecord io = io_module(2);
    DeviceRecord io_old = io_module(1);
    DeviceRecord conv = converter(2);
    DeviceRecord conv_old = converter(1, 1);
    for (DeviceRecord *record : {&io, &io_old, &conv, &conv_old}) {
        const DeviceRecord untouched = *record;
        ShownDialog shown(record);
        ASSERT_TRUE(press_ok(&shown.dialog));
        expect_only_changed(untouched, *record, {});
    }
}

// Tab walks the fields of each page in their order, and Return in a field
// of these pages is OK.
TEST(ModelPages, WorksFromTheKeyboard)
{
    wxUIActionSimulator keys;
    auto walk = [&](DialogConf *dialog, const std::vector<const char *> &order) {
        wxWindow *first = dialog->FindWindow(order.front());
        ASSERT_NE(first, nullptr) << order.front();
        first->SetFocus();
        wxYield();
        ASSERT_TRUE(holds_keyboard_focus(first)) << order.front();
        for (size_t i = 1; i < order.size(); ++i) {
            keys.Char(WXK_TAB);
            wxYield();
            EXPECT_TRUE(holds_keyboard_focus(dialog->FindWindow(order[i]))) << order[i];
        }
    };

    DeviceRecord io = io_module(2);
    {
        ShownDialog shown(&io);
        DialogConf *dialog = &shown.dialog;
        dialog->GetBookCtrl()->SetSelection(1);
        field(dialog, "ip_address")->SetFocus();
        wxYield();
        ASSERT_EQ(current_tab(dialog), utf8("Sieć"));
        keys.Char(WXK_PAGEDOWN, wxMOD_CONTROL);
        wxYield();
        EXPECT_EQ(current_tab(dialog), "Porty");
        walk(dialog, {"modbus_address", "port1_type", "port2_type"});
        keys.Char(WXK_PAGEDOWN, wxMOD_CONTROL);
        wxYield();
        EXPECT_EQ(current_tab(dialog), utf8("Wejścia"));
        std::vector<std::string> names;
        for (int i = 1; i <= INPUT_COUNT; ++i) {
            names.push_back("input_name" + std::to_string(i));
            names.push_back("input_mode" + std::to_string(i));
        }
        std::vector<const char *> order;
        for (const std::string &name : names)
            order.push_back(name.c_str());
        walk(dialog, order);

        field(dialog, "input_name4")->SetFocus();
        type_text(dialog, "input_name4", "Klawisz");
        wxYield();
        keys.Char(WXK_RETURN);
        wxYield();
        EXPECT_FALSE(dialog->IsShown());
    }
    EXPECT_EQ(input_name_slot(io, 3), std::string("Klawisz\0", 8));

    DeviceRecord conv = converter(2);
    {
        ShownDialog shown(&conv);
        DialogConf *dialog = &shown.dialog;
        dialog->GetBookCtrl()->SetSelection(3);
        wxYield();
        walk(dialog, {"modbus_address", "port1_type", "port2_type", "receiver_check",
                      "receiver_ip", "receiver_port"});
        // The space bar ticks the check box off, and the fields follow.
        control<wxCheckBox>(dialog, "receiver_check")->SetFocus();
        wxYield();
        keys.Char(WXK_SPACE);
        wxYield();
        EXPECT_FALSE(control<wxCheckBox>(dialog, "receiver_check")->IsChecked());
        EXPECT_FALSE(field(dialog, "receiver_ip")->IsEnabled());
        keys.Char(WXK_ESCAPE);
        wxYield();
        EXPECT_FALSE(dialog->IsShown());
    }
    const uint8_t receiver[4] = {192, 168, 1, 10};
    EXPECT_EQ(std::memcmp(conv.settings + SETTINGS_RECEIVER_IP, receiver, 4), 0);
}

}  // namespace

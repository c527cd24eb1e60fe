// Firmware on several selected devices through the main window, in a
// private network with the device simulator: the file asked once, one
// password for the protected ones, the batch window with a row per device,
// its Cancel (the button, Escape) and the question behind it, a device the
// file does not fit, the finished window's summary, report and keys, and the
// main list's rows refreshed afterwards. The number of uploads at once is
// the menu's setting.
//
// The batch window is not modal while the uploads run, so no dialog hook
// sees it then: the tests watch it, and press its Cancel or keys as a user
// would, whenever the uploads let the toolkit run (an event loop of the
// test's own is the active one, and every such yield goes through it). Once
// the uploads have ended it is shown modally, which wxTEST_DIALOG takes.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <csv.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/firmware_batch_command.h"
#include "comm/errors.h"
#include "gui_test.h"
#include "plan/audit_log.h"
#include "support/firmware_files.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

const char LOADED[] = "załadowano";
const char STOPPED[] = "zatrzymano";
const char QUESTION[] = "Czy na pewno chcesz przerwać operację\nładowania firmware do urządzeń ?";

void run_command(int id)
{
    wxCommandEvent command(wxEVT_MENU, id);
    main_frame()->ProcessWindowEvent(command);
}

long row_of(const SimMac &mac)
{
    const wxString text = sim_mac_text(mac.data());
    for (long row = 0; row < device_list_ctrl()->GetItemCount(); ++row)
        if (cell(row, 4) == text)
            return row;
    return -1;
}

// Selects the rows of these devices and no other, as Ctrl with a click does.
void select_devices(const std::vector<SimMac> &macs)
{
    wxListCtrl *list = device_list_ctrl();
    for (long row = 0; row < list->GetItemCount(); ++row)
        list->SetItemState(row, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    for (const SimMac &mac : macs) {
        const long row = row_of(mac);
        ASSERT_NE(row, -1) << sim_mac_text(mac.data());
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    ASSERT_EQ(list->GetSelectedItemCount(), int(macs.size()));
}

// The batch window, while it is up.
wxDialog *batch_window()
{
    for (wxWindow *window : wxTopLevelWindows)
        if (window->GetName() == "firmwareBatch" && window->IsShown())
            return static_cast<wxDialog *>(window);
    return nullptr;
}

template <typename Control>
Control *child(wxWindow *dialog, const char *name)
{
    auto *control = dynamic_cast<Control *>(dialog->FindWindow(wxString(name)));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// What the window shows: a row per device, typ, nr, nazwa, MAC, stan.
struct Shown {
    std::vector<std::vector<wxString>> rows;
    wxString summary;
    int gauge = -1, gauge_range = -1;
};

Shown shown_in(wxWindow *dialog)
{
    Shown shown;
    wxListCtrl *list = child<wxListCtrl>(dialog, "batchList");
    for (long row = 0; row < list->GetItemCount(); ++row) {
        shown.rows.emplace_back();
        for (int column = 0; column < list->GetColumnCount(); ++column)
            shown.rows.back().push_back(list->GetItemText(row, column));
    }
    shown.summary = child<wxStaticText>(dialog, "batchSummary")->GetLabel();
    wxGauge *gauge = child<wxGauge>(dialog, "batchGauge");
    shown.gauge = gauge->GetValue();
    shown.gauge_range = gauge->GetRange();
    return shown;
}

bool shown_button(wxWindow *dialog, int id)
{
    wxWindow *button = dialog->FindWindow(id);
    return button != nullptr && button->IsShown() && button->IsEnabled();
}

void press(wxWindow *dialog, int id)
{
    wxWindow *button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsShown() && button->IsEnabled());
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

// A key as the window's char hook gets it from whatever has the focus.
void press_key(wxWindow *dialog, int key)
{
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetEventObject(dialog);
    dialog->ProcessWindowEvent(event);
}

// The active event loop while it lives: sees every yield during the uploads,
// records what the window shows, and runs the test's action.
class BatchWatch : public wxGUIEventLoop {
public:
    BatchWatch() : previous_(wxEventLoopBase::GetActive()) { wxEventLoopBase::SetActive(this); }
    ~BatchWatch() override { wxEventLoopBase::SetActive(previous_); }

    std::vector<Shown> seen;     // each time it changed
    bool frame_enabled = false;  // whether the main window took input during the uploads
    std::function<void(wxDialog *, const Shown &)> action;

protected:
    void DoYieldFor(long events_to_process) override
    {
        if (wxDialog *dialog = batch_window()) {
            // While the uploads run (Cancel is there), the rest waits.
            if (dialog->FindWindow(wxID_CANCEL)->IsShown())
                frame_enabled = frame_enabled || main_frame()->IsEnabled();
            Shown now = shown_in(dialog);
            if (seen.empty() || seen.back().rows != now.rows || seen.back().summary != now.summary)
                seen.push_back(now);
            if (action)
                action(dialog, now);
        }
        wxGUIEventLoop::DoYieldFor(events_to_process);
    }

private:
    wxEventLoopBase *previous_;
};

class ChooseFile : public wxExpectModalBase<wxFileDialog, ChooseFile> {
public:
    explicit ChooseFile(const std::string &path, int *shown = nullptr)
        : path_(wxString::FromUTF8(path)), shown_(shown)
    {}

protected:
    int OnInvoked(wxFileDialog *dialog) const override
    {
        if (shown_ != nullptr)
            ++*shown_;
        type_path(dialog, path_);
        return wxID_OK;
    }

private:
    wxString path_;
    int *shown_;
};

class EnterPassword : public wxExpectModalBase<wxPasswordEntryDialog, EnterPassword> {
public:
    EnterPassword(const wxString &password, int *shown) : password_(password), shown_(shown) {}

protected:
    int OnInvoked(wxPasswordEntryDialog *dialog) const override
    {
        ++*shown_;
        EXPECT_EQ(dialog->GetParent(), main_frame());
        dialog->SetValue(password_);
        return wxID_OK;
    }

private:
    wxString password_;
    int *shown_;
};

class OnMessage : public wxExpectModalBase<wxMessageDialog, OnMessage> {
public:
    explicit OnMessage(std::function<int(wxMessageDialog *)> answer) : answer_(std::move(answer)) {}

protected:
    int OnInvoked(wxMessageDialog *dialog) const override { return answer_(dialog); }

private:
    std::function<int(wxMessageDialog *)> answer_;
};

// The batch window once every upload has ended, shown modally: the test's
// function looks at it, and its result is what ShowModal returns.
class OnFinished : public wxExpectModalBase<wxDialog, OnFinished> {
public:
    explicit OnFinished(std::function<void(wxDialog *)> look) : look_(std::move(look)) {}

protected:
    int OnInvoked(wxDialog *dialog) const override
    {
        EXPECT_EQ(dialog->GetName(), "firmwareBatch");
        look_(dialog);
        return wxID_CLOSE;
    }

private:
    std::function<void(wxDialog *)> look_;
};

// The setting's dialog: notes the number it offered, types another and
// presses OK (which takes the number through the control's validator).
class SetParallel : public wxExpectModalBase<wxDialog, SetParallel> {
public:
    SetParallel(int parallel, int *offered) : parallel_(parallel), offered_(offered) {}

protected:
    int OnInvoked(wxDialog *dialog) const override
    {
        EXPECT_EQ(dialog->GetName(), "firmwareParallel");
        auto *spin = dynamic_cast<wxSpinCtrl *>(dialog->FindWindow(wxS("parallel")));
        EXPECT_NE(spin, nullptr);
        if (spin == nullptr)
            return wxID_CANCEL;
        *offered_ = spin->GetValue();
        EXPECT_EQ(wxWindow::FindFocus(), spin);
        spin->SetValue(parallel_);
        EXPECT_TRUE(dialog->Validate() && dialog->TransferDataFromWindow());
        return wxID_OK;
    }

private:
    int parallel_;
    int *offered_;
};

// An RFC 4180 reader that is not the tool's: every record and field.
std::vector<std::vector<std::string>> parse_csv(const std::vector<uint8_t> &bytes)
{
    struct Table {
        std::vector<std::vector<std::string>> rows{{}};
    } table;
    csv_parser parser;
    EXPECT_EQ(csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI), 0);
    auto field = [](void *data, size_t length, void *context) {
        static_cast<Table *>(context)->rows.back().emplace_back(static_cast<char *>(data), length);
    };
    auto record_end = [](int, void *context) {
        static_cast<Table *>(context)->rows.emplace_back();
    };
    EXPECT_EQ(csv_parse(&parser, bytes.data(), bytes.size(), field, record_end, &table),
              bytes.size());
    EXPECT_EQ(csv_fini(&parser, field, record_end, &table), 0);
    csv_free(&parser);
    table.rows.pop_back();  // the record begun after the last line end
    return table.rows;
}

// The change log's firmware lines of one device, oldest first.
std::vector<json> logged_uploads(const SimMac &mac)
{
    std::ifstream file(audit_log_path());
    std::stringstream text;
    text << file.rdbuf();
    std::vector<json> uploads;
    for (const json &entry : read_audit_log(text.str(), "").entries)
        if (entry.value("action", "") == "firmware" &&
            entry.value("mac", "") == sim_mac_text(mac.data()))
            uploads.push_back(entry);
    return uploads;
}

class FirmwareBatch : public testing::Test {
protected:
    void SetUp() override
    {
        // The setting goes to a file of the test's own, not the user's.
        previous_config = wxConfigBase::Set(new wxFileConfig(
            wxS("trnetcfg"), wxEmptyString, wxString::FromUTF8(dir.path("config.ini")),
            wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
    }
    void TearDown() override { delete wxConfigBase::Set(previous_config); }

    // Frames of any kind that asked this device for a firmware block.
    size_t firmware_requests(const SimMac &mac) const
    {
        size_t count = 0;
        for (const json &event : sim.events("recv", mac.data()))
            count += event.value("kind", "") == "firmware";
        return count;
    }
    size_t blocks(const SimMac &mac) const { return sim.events("block", mac.data()).size(); }

    void expect_image(const SimMac &mac, const std::vector<uint8_t> &image) const
    {
        const std::vector<json> checks = sim.events("image", mac.data());
        ASSERT_EQ(checks.size(), 1u) << sim_mac_text(mac.data());
        for (const char *check : {"complete", "signature", "filler", "model", "crc"})
            EXPECT_EQ(checks[0].at(check), true) << check;
        EXPECT_EQ(sim.output(mac.data(), ".image"), image);
    }

    // Sets how many devices are loaded at once, through the menu; the
    // number the dialog offered first.
    int set_parallel(int parallel)
    {
        int offered = -1;
        wxTEST_DIALOG(run_command(ID_FIRMWARE_PARALLEL), SetParallel(parallel, &offered));
        return offered;
    }

    wxConfigBase *previous_config = nullptr;
    ScratchDir dir;
    Simulator sim;
};

// Three devices, one of them protected, two at once: the file and the
// password are asked once, the third waits its turn, every image arrives
// whole, the rows of the main list are refreshed from what the restarted
// devices report, and the report is saved.
TEST_F(FirmwareBatch, ThreeSelectedDevicesLoadAndTheirRowsAreRefreshed)
{
    SimDevice protected_device = boot_device(2, 615, 1003, sim_mac(3));
    protected_device.password = "tajne";
    protected_device.name = "=HIPERLINK(1)";
    sim.devices = {boot_device(2, 615, 1001, sim_mac(1)), boot_device(2, 615, 1002, sim_mac(2)),
                   protected_device, boot_device(2, 615, 1004, sim_mac(4))};
    // Slow enough that the window shows each upload going.
    sim.faults = {{"delay_ms", 2}};
    ASSERT_TRUE(sim.start());
    std::vector<uint8_t> image;
    const std::string file =
        make_image_file(dir, "program.fw", 615, random_bytes(20000, 1), {}, &image);
    set_parallel(2);
    EXPECT_EQ(firmware_parallel_setting(), 2u);

    search();
    const std::vector<SimMac> chosen = {sim_mac(1), sim_mac(2), sim_mac(3)};
    select_devices(chosen);
    // What the restarted devices report again replaces these.
    for (const SimMac &mac : chosen)
        std::strcpy(main_frame()->device_list().record_at(row_of(mac))->name, "nieaktualna");

    const std::string report = dir.path("raport.csv");
    BatchWatch watch;
    int file_dialogs = 0, password_prompts = 0;
    Shown final;
    bool close_has_keyboard = false, cancel_shown = true;
    wxTEST_DIALOG(run_command(ID_FIRMWARE), ChooseFile(file, &file_dialogs),
                  EnterPassword("tajne", &password_prompts), OnFinished([&](wxDialog *dialog) {
                      final = shown_in(dialog);
                      cancel_shown = dialog->FindWindow(wxID_CANCEL)->IsShown();
                      close_has_keyboard = wxWindow::FindFocus() == dialog->FindWindow(wxID_CLOSE);
                      EXPECT_TRUE(shown_button(dialog, wxID_SAVE));
                      // Tab goes the children's way: the table, Save, Close.
                      const wxWindowList &children = dialog->GetChildren();
                      const int table = children.IndexOf(dialog->FindWindow(wxS("batchList")));
                      const int save = children.IndexOf(dialog->FindWindow(wxID_SAVE));
                      const int close = children.IndexOf(dialog->FindWindow(wxID_CLOSE));
                      EXPECT_TRUE(table >= 0 && table < save && save < close)
                          << table << " " << save << " " << close;
                      press(dialog, wxID_SAVE);
                      // Return closes the finished window.
                      press_key(dialog, WXK_RETURN);
                      EXPECT_FALSE(dialog->IsShown());
                  }),
                  ChooseFile(report));

    EXPECT_EQ(file_dialogs, 1);
    EXPECT_EQ(password_prompts, 1);
    EXPECT_FALSE(watch.frame_enabled);
    EXPECT_TRUE(main_frame()->IsEnabled());
    for (const SimMac &mac : chosen)
        expect_image(mac, image);
    EXPECT_EQ(blocks(sim_mac(4)), 0u);
    EXPECT_STREQ(main_frame()->device_list().record_at(row_of(sim_mac(3)))->current_password,
                 "tajne");

    // Two at once: while the first two went, the third waited.
    bool third_waited = false;
    for (const Shown &seen : watch.seen) {
        ASSERT_EQ(seen.rows.size(), 3u);
        third_waited =
            third_waited || (seen.rows[0][4].EndsWith("%") && seen.rows[2][4] == "oczekuje");
    }
    EXPECT_TRUE(third_waited);

    ASSERT_EQ(final.rows.size(), 3u);
    // The device cells as the devices found again report themselves.
    EXPECT_EQ(final.rows[0],
              (std::vector<wxString>{"TR-615", "1001", cell(row_of(sim_mac(1)), 2),
                                     sim_mac_text(sim_mac(1).data()), utf8(LOADED)}));
    EXPECT_EQ(final.rows[2][2], "=HIPERLINK(1)");
    for (const std::vector<wxString> &row : final.rows)
        EXPECT_EQ(row[4], utf8(LOADED));
    EXPECT_EQ(final.summary, utf8("załadowano 3 z 3"));
    EXPECT_EQ(final.gauge, final.gauge_range);
    EXPECT_FALSE(cancel_shown);
    EXPECT_TRUE(close_has_keyboard);

    // The main list: each loaded row as the device reports itself again,
    // and none marked silent.
    for (const SimMac &mac : chosen) {
        const long row = row_of(mac);
        EXPECT_NE(cell(row, 2), "nieaktualna") << sim_mac_text(mac.data());
        EXPECT_FALSE(main_frame()
                         ->device_list()
                         .remarks_of(main_frame()->device_list().record_at(row))
                         .Contains(utf8("nie odpowiada")));
    }
    EXPECT_EQ(cell(row_of(sim_mac(3)), 2), "=HIPERLINK(1)");
    // The keyboard is back in the list.
    EXPECT_EQ(wxWindow::FindFocus(), device_list_ctrl());

    // The report: a byte-order mark, then the table with the outcome's code
    // and time.
    const std::vector<uint8_t> bytes = read_bytes(report);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3),
              (std::vector<uint8_t>{0xEF, 0xBB, 0xBF}));
    const std::vector<std::vector<std::string>> table =
        parse_csv(std::vector<uint8_t>(bytes.begin() + 3, bytes.end()));
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0], (std::vector<std::string>{"typ", "nr", "nazwa", "MAC", "stan", "kod błędu",
                                                  "czas [s]"}));
    // A name a spreadsheet would take for a formula is written as text.
    EXPECT_EQ(table[3][2], "'=HIPERLINK(1)");
    for (size_t row = 1; row < table.size(); ++row) {
        ASSERT_EQ(table[row].size(), 7u);
        EXPECT_EQ(table[row][3], sim_mac_text(chosen[row - 1].data()));
        EXPECT_EQ(table[row][4], LOADED);
        EXPECT_EQ(table[row][5], "0");
        EXPECT_GT(std::stod(table[row][6]), 0.0);
    }
}

// A device of another model is marked with the reason before anything is
// sent, and is no reason to ask for its password; the others load, and one
// that does not answer after its upload is marked so in both lists.
TEST_F(FirmwareBatch, AnotherModelIsMarkedBeforeAnythingIsSentAndASilentOneAfter)
{
    SimDevice other_model = boot_device(2, 616, 2002, sim_mac(12));
    other_model.password = "tajne";
    // The last one does not come back after its upload: the search is four
    // probes, and it misses every later one.
    SimDevice silent = boot_device(2, 615, 2003, sim_mac(13));
    std::vector<int> later;
    for (int probe = 5; probe <= 40; ++probe)
        later.push_back(probe);
    silent.faults = {{"miss_probes", later}};
    sim.devices = {boot_device(2, 615, 2001, sim_mac(11)), other_model, silent};
    ASSERT_TRUE(sim.start());
    std::vector<uint8_t> image;
    const std::string file =
        make_image_file(dir, "program.fw", 615, random_bytes(20000, 2), {}, &image);
    search();
    select_devices({sim_mac(11), sim_mac(12), sim_mac(13)});

    BatchWatch watch;
    size_t requests_at_first_sight = ~size_t(0);
    watch.action = [&](wxDialog *, const Shown &) {
        if (requests_at_first_sight == ~size_t(0))
            requests_at_first_sight =
                firmware_requests(sim_mac(11)) + firmware_requests(sim_mac(13));
    };
    Shown final;
    wxTEST_DIALOG(run_command(ID_FIRMWARE), ChooseFile(file),
                  OnFinished([&](wxDialog *dialog) { final = shown_in(dialog); }));

    ASSERT_FALSE(watch.seen.empty());
    ASSERT_EQ(watch.seen.front().rows.size(), 3u);
    EXPECT_EQ(watch.seen.front().rows[1][4], utf8("Nieprawidłowy plik !"));
    EXPECT_EQ(requests_at_first_sight, 0u);
    EXPECT_EQ(firmware_requests(sim_mac(12)), 0u);
    expect_image(sim_mac(11), image);
    expect_image(sim_mac(13), image);
    ASSERT_EQ(final.rows.size(), 3u);
    EXPECT_EQ(final.rows[0][4], utf8(LOADED));
    EXPECT_EQ(final.rows[1][4], utf8("Nieprawidłowy plik !"));
    EXPECT_EQ(final.rows[2][4], utf8("załadowano, nie odpowiada po załadowaniu"));
    EXPECT_EQ(final.summary, utf8("załadowano 2 z 3"));
    EXPECT_EQ(final.gauge, final.gauge_range);
    // Each device's outcome in the change log, the one refused before
    // anything was sent with its code.
    for (auto [mac, code] : {std::pair{sim_mac(11), 0}, std::pair{sim_mac(12), ERROR_INVALID_DATA},
                             std::pair{sim_mac(13), 0}}) {
        const std::vector<json> uploads = logged_uploads(mac);
        ASSERT_EQ(uploads.size(), 1u) << sim_mac_text(mac.data());
        EXPECT_EQ(uploads[0].value("code", -1), code);
        EXPECT_EQ(uploads[0].value("file", ""), "program.fw");
        EXPECT_EQ(uploads[0].value("firmware_before", ""), "1.0.0");
    }
    DeviceListView &list = main_frame()->device_list();
    EXPECT_FALSE(
        list.remarks_of(list.record_at(row_of(sim_mac(11)))).Contains(utf8("nie odpowiada")));
    EXPECT_TRUE(list.remarks_of(list.record_at(row_of(sim_mac(13))))
                    .Contains(utf8("nie odpowiada po załadowaniu")));
    // Given nothing, the other model is not marked either.
    EXPECT_FALSE(
        list.remarks_of(list.record_at(row_of(sim_mac(12)))).Contains(utf8("nie odpowiada")));
}

// Escape asks, and No lets every upload go on; Cancel asks again, and Yes
// stops them all after their current blocks, the one that waited included.
// Nothing was loaded, so nothing is searched for or marked.
TEST_F(FirmwareBatch, CancelThenYesStopsEveryUpload)
{
    sim.devices = {boot_device(2, 615, 3001, sim_mac(21)), boot_device(2, 615, 3002, sim_mac(22)),
                   boot_device(2, 615, 3003, sim_mac(23))};
    sim.faults = {{"delay_ms", 2}};
    ASSERT_TRUE(sim.start());
    const std::string file = make_image_file(dir, "program.fw", 615, random_bytes(20000, 3), {});
    set_parallel(2);
    search();
    select_devices({sim_mac(21), sim_mac(22), sim_mac(23)});

    BatchWatch watch;
    int step = 0;  // 1: Escape pressed; 2: Cancel pressed
    std::vector<wxString> questions;
    watch.action = [&](wxDialog *dialog, const Shown &shown) {
        if (step == 0 && shown.rows[0][4].EndsWith("%")) {
            step = 1;
            press_key(dialog, WXK_ESCAPE);
        } else if (step == 1 && questions.size() == 1) {
            step = 2;
            press(dialog, wxID_CANCEL);
        }
    };
    auto answer = [&](int reply) {
        return OnMessage([&questions, reply](wxMessageDialog *box) {
            questions.push_back(box->GetMessage());
            EXPECT_EQ(box->GetCaption(), utf8("Ładowanie firmware"));
            EXPECT_EQ(box->GetMessageDialogStyle() & (wxYES_NO | wxNO_DEFAULT | wxICON_MASK),
                      wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
            return reply;
        });
    };
    Shown final;
    bool cancel_usable = true;
    wxTEST_DIALOG(run_command(ID_FIRMWARE), ChooseFile(file), answer(wxID_NO), answer(wxID_YES),
                  OnFinished([&](wxDialog *dialog) {
                      final = shown_in(dialog);
                      cancel_usable = shown_button(dialog, wxID_CANCEL);
                      // Escape closes the finished window.
                      press_key(dialog, WXK_ESCAPE);
                      EXPECT_FALSE(dialog->IsShown());
                  }));

    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0], utf8(QUESTION));
    ASSERT_EQ(final.rows.size(), 3u);
    for (const std::vector<wxString> &row : final.rows)
        EXPECT_EQ(row[4], utf8(STOPPED));
    EXPECT_EQ(final.summary, utf8("załadowano 0 z 3"));
    EXPECT_FALSE(cancel_usable);
    // The first two had begun and stopped part-way; the third never began.
    for (const SimMac &mac : {sim_mac(21), sim_mac(22)}) {
        EXPECT_GT(blocks(mac), 0u);
        EXPECT_LT(blocks(mac), 481u);
        EXPECT_FALSE(sim.has_output(mac.data(), ".image"));
    }
    EXPECT_EQ(firmware_requests(sim_mac(23)), 0u);
    for (const SimMac &mac : {sim_mac(21), sim_mac(22), sim_mac(23)})
        EXPECT_FALSE(main_frame()
                         ->device_list()
                         .remarks_of(main_frame()->device_list().record_at(row_of(mac)))
                         .Contains(utf8("nie odpowiada")));
}

// One password for every protected device: a character the code page has
// no byte for is refused before anything is sent, as by the single upload;
// a device whose password is another ends alone with the device's refusal.
TEST_F(FirmwareBatch, OnePasswordServesEveryProtectedDevice)
{
    SimDevice first = boot_device(2, 615, 4001, sim_mac(31));
    first.password = "tajne";
    SimDevice second = boot_device(2, 615, 4002, sim_mac(32));
    second.password = "inne";
    sim.devices = {first, second};
    ASSERT_TRUE(sim.start());
    std::vector<uint8_t> image;
    const std::string file =
        make_image_file(dir, "program.fw", 615, random_bytes(20000, 4), {}, &image);
    search();
    select_devices({sim_mac(31), sim_mac(32)});

    int prompts = 0;
    wxString refusal;
    // "tajnе" with a Cyrillic "е", which windows-1250 has no byte for.
    wxTEST_DIALOG(run_command(ID_FIRMWARE), ChooseFile(file),
                  EnterPassword(utf8("tajn\u0435"), &prompts), OnMessage([&](wxMessageDialog *box) {
                      refusal = box->GetMessage();
                      EXPECT_EQ(box->GetCaption(), utf8("Błąd"));
                      return wxID_OK;
                  }));
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(refusal.Contains("U+0435")) << refusal;
    EXPECT_EQ(firmware_requests(sim_mac(31)) + firmware_requests(sim_mac(32)), 0u);
    DeviceListView &list = main_frame()->device_list();
    for (const SimMac &mac : {sim_mac(31), sim_mac(32)})
        EXPECT_STREQ(list.record_at(row_of(mac))->current_password, "");

    Shown final;
    wxTEST_DIALOG(run_command(ID_FIRMWARE), ChooseFile(file), EnterPassword("tajne", &prompts),
                  OnFinished([&](wxDialog *dialog) { final = shown_in(dialog); }));
    EXPECT_EQ(prompts, 2);
    ASSERT_EQ(final.rows.size(), 2u);
    EXPECT_EQ(final.rows[0][4], utf8(LOADED));
    EXPECT_EQ(final.rows[1][4], utf8("Nieprawidłowe hasło !"));
    EXPECT_EQ(final.summary, utf8("załadowano 1 z 2"));
    expect_image(sim_mac(31), image);
    EXPECT_FALSE(sim.has_output(sim_mac(32).data(), ".image"));
    // Kept in each record, as after a single upload.
    for (const SimMac &mac : {sim_mac(31), sim_mac(32)})
        EXPECT_STREQ(list.record_at(row_of(mac))->current_password, "tajne");
}

// The setting is remembered, and one out of range (an edited file) gives
// the default back.
TEST_F(FirmwareBatch, ParallelSettingIsRememberedWithinItsRange)
{
    EXPECT_EQ(set_parallel(32), int(FIRMWARE_PARALLEL_DEFAULT));
    EXPECT_EQ(set_parallel(1), 32);
    EXPECT_EQ(wxConfigBase::Get()->ReadLong(wxS("/firmware/parallel"), 0), 1);
    // A value no dialog could give (an edited file) gives the default back.
    wxConfigBase::Get()->Write(wxS("/firmware/parallel"), 33L);
    EXPECT_EQ(set_parallel(5), int(FIRMWARE_PARALLEL_DEFAULT));
    EXPECT_EQ(firmware_parallel_setting(), 5u);
}

}  // namespace

// The Firmware command through the main window, in a private network with
// the device simulator: the file dialog, the password prompt of a protected
// device, the progress dialog with its Cancel and the question behind it,
// and the outcome box for every way an upload ends.
//
// The progress dialog is not run modally, so no dialog hook sees it. The
// tests watch it, and press its Cancel as a user would, whenever the upload
// lets the toolkit run (for a new figure, or to look for a press of
// Cancel): a test installs an event loop of its own as the active one, and
// every such yield goes through it.
#include <dlfcn.h>
#include <sys/stat.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/listctrl.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/time.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "comm/errors.h"
#include "gui_test.h"
#include "support/firmware_files.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

void run_command(int id)
{
    wxCommandEvent command(wxEVT_MENU, id);
    main_frame()->ProcessWindowEvent(command);
}

// Searches and selects the row of the device with this MAC.
void search_and_select(const SimMac &mac)
{
    search();
    select_device(mac);
}

// The progress dialog of the running upload, or nullptr.
wxGenericProgressDialog *progress_dialog()
{
    for (wxWindow *window : wxTopLevelWindows)
        if (auto *dialog = dynamic_cast<wxGenericProgressDialog *>(window))
            return dialog;
    return nullptr;
}

// The widget GTK itself gives the keys of a top-level window to. The
// toolkit's FindFocus reports the last focus it was told of, which a button
// disabled and enabled again does not change. (No GTK headers here: the
// function is looked up in the library the toolkit has loaded.)
void *gtk_focus_of(wxWindow *top_level)
{
    using GetFocus = void *(*)(void *);
    const auto get_focus = reinterpret_cast<GetFocus>(dlsym(RTLD_DEFAULT, "gtk_window_get_focus"));
    EXPECT_NE(get_focus, nullptr);
    return get_focus != nullptr ? get_focus(top_level->GetHandle()) : nullptr;
}

void press_cancel(wxGenericProgressDialog *dialog)
{
    wxWindow *button = dialog->FindWindow(wxID_CANCEL);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsEnabled());
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

// What the progress dialog showed, each time it changed.
struct ProgressSeen {
    int value;
    wxString message;
};

// The active event loop while it lives: sees every yield of the progress
// dialog, records what the dialog shows, and runs the test's action.
class ProgressWatch : public wxGUIEventLoop {
public:
    ProgressWatch() : previous_(wxEventLoopBase::GetActive()) { wxEventLoopBase::SetActive(this); }
    ~ProgressWatch() override { wxEventLoopBase::SetActive(previous_); }

    std::vector<ProgressSeen> seen;
    wxString title;
    bool frame_enabled = false;  // whether the main window took input during the upload
    bool busy_throughout = true;  // whether the busy cursor was on at every yield
    wxString cancel_label;        // the toolkit's own text of the dialog's Cancel
    wxWindow *parent = nullptr;
    std::function<void(wxGenericProgressDialog *)> action;

protected:
    void DoYieldFor(long events_to_process) override
    {
        if (wxGenericProgressDialog *dialog = progress_dialog()) {
            if (seen.empty()) {
                title = dialog->GetTitle();
                parent = dialog->GetParent();
                if (auto *cancel = dynamic_cast<wxButton *>(dialog->FindWindow(wxID_CANCEL)))
                    cancel_label = cancel->GetLabelText();
                EXPECT_EQ(dialog->GetRange(), 100);
            }
            frame_enabled = frame_enabled || main_frame()->IsEnabled();
            busy_throughout = busy_throughout && wxIsBusy();
            if (seen.empty() || seen.back().value != dialog->GetValue() ||
                seen.back().message != dialog->GetMessage())
                seen.push_back({dialog->GetValue(), dialog->GetMessage()});
            if (action)
                action(dialog);
        }
        wxGUIEventLoop::DoYieldFor(events_to_process);
    }

private:
    wxEventLoopBase *previous_;
};

// Picks the file, after noting how the dialog was set up.
struct FileDialogSeen {
    bool shown = false;
    wxString message, wildcard, directory, filename;
    long style = 0;
    wxWindow *parent = nullptr;
};

class ChooseFile : public wxExpectModalBase<wxFileDialog, ChooseFile> {
public:
    ChooseFile(const std::string &path, int answer = wxID_OK, FileDialogSeen *seen = nullptr)
        : path_(wxString::FromUTF8(path)), answer_(answer), seen_(seen)
    {
    }
    // The file does not exist when the command reads it.
    ChooseFile Vanishing() const
    {
        ChooseFile copy(*this);
        copy.vanishing_ = true;
        return copy;
    }

protected:
    int OnInvoked(wxFileDialog *dialog) const override
    {
        if (seen_ != nullptr) {
            seen_->shown = true;
            seen_->message = dialog->GetMessage();
            seen_->wildcard = dialog->GetWildcard();
            seen_->directory = dialog->GetDirectory();
            seen_->filename = dialog->GetFilename();
            seen_->style = dialog->GetWindowStyle();
            seen_->parent = dialog->GetParent();
        }
        if (answer_ != wxID_OK)
            return answer_;
        // The toolkit's chooser takes a file once it has read the folder,
        // which takes turns of the event loop, and only a file that exists:
        // a typed name of a file that does not is played by one removed once
        // it was chosen.
        if (vanishing_)
            write_bytes(std::string(path_.utf8_str()), {0});
        dialog->SetPath(path_);
        const wxLongLong give_up = wxGetLocalTimeMillis() + 10000;
        while (dialog->GetPath() != path_ && wxGetLocalTimeMillis() < give_up) {
            wxYield();
            wxMilliSleep(5);
        }
        EXPECT_EQ(dialog->GetPath(), path_);
        if (vanishing_)
            std::remove(path_.utf8_str());
        return answer_;
    }

private:
    wxString path_;
    int answer_;
    FileDialogSeen *seen_;
    bool vanishing_ = false;
};

struct PasswordDialogSeen {
    bool shown = false;
    wxString prompt, caption, initial;
    bool masked = false;
    wxWindow *parent = nullptr;
};

class EnterPassword : public wxExpectModalBase<wxPasswordEntryDialog, EnterPassword> {
public:
    EnterPassword(const wxString &password, int answer = wxID_OK,
                  PasswordDialogSeen *seen = nullptr)
        : password_(password), answer_(answer), seen_(seen)
    {
    }
    // What happens elsewhere while the dialog is up.
    EnterPassword Meanwhile(std::function<void()> happening) const
    {
        EnterPassword copy(*this);
        copy.meanwhile_ = std::move(happening);
        return copy;
    }

protected:
    int OnInvoked(wxPasswordEntryDialog *dialog) const override
    {
        if (meanwhile_)
            meanwhile_();
        if (seen_ != nullptr) {
            seen_->shown = true;
            seen_->caption = dialog->GetTitle();
            seen_->initial = dialog->GetValue();
            seen_->parent = dialog->GetParent();
            look_inside(dialog);
        }
        dialog->SetValue(password_);
        return answer_;
    }

private:
    // The prompt is the dialog's static text; the field masks what is typed.
    void look_inside(wxWindow *window) const
    {
        for (wxWindow *child : window->GetChildren()) {
            if (auto *text = dynamic_cast<wxStaticText *>(child))
                seen_->prompt += text->GetLabel();
            if (auto *field = dynamic_cast<wxTextCtrl *>(child))
                seen_->masked = field->HasFlag(wxTE_PASSWORD);
            look_inside(child);
        }
    }

    wxString password_;
    int answer_;
    PasswordDialogSeen *seen_;
    std::function<void()> meanwhile_;
};

// A message box: the test's function looks at it and gives the answer.
class OnMessage : public wxExpectModalBase<wxMessageDialog, OnMessage> {
public:
    explicit OnMessage(std::function<int(wxMessageDialog *)> answer) : answer_(std::move(answer))
    {
    }

protected:
    int OnInvoked(wxMessageDialog *dialog) const override { return answer_(dialog); }

private:
    std::function<int(wxMessageDialog *)> answer_;
};

const char LOADED[] = "Program został załadowany";
const char QUESTION[] = "Czy na pewno chcesz przerwać operację\nładowania firmware do urządzenia ?";

class FirmwareCommand : public testing::Test {
protected:
    // Frames of any kind that asked a device for a firmware block.
    size_t firmware_requests() const
    {
        size_t count = 0;
        for (const json &event : sim.events("recv"))
            count += event.value("kind", "") == "firmware";
        return count;
    }
    size_t blocks(const SimMac &mac) const { return sim.events("block", mac.data()).size(); }

    // A model 616 with the password "tajne", found and selected, and the
    // image file "brama.fw" for it.
    std::string select_protected_device(const SimMac &mac, std::vector<uint8_t> *image)
    {
        SimDevice device = boot_device(2, 616, 40711, mac);
        device.password = "tajne";
        sim.devices = {device};
        EXPECT_TRUE(sim.start());
        const std::string file =
            make_image_file(dir, "brama.fw", 616, random_bytes(3000, 3), {}, image);
        search_and_select(mac);
        return file;
    }

    // Checks that the device assembled this image and passed its checks.
    void expect_image(const SimMac &mac, const std::vector<uint8_t> &image) const
    {
        const std::vector<json> checks = sim.events("image", mac.data());
        ASSERT_EQ(checks.size(), 1u);
        for (const char *check : {"complete", "signature", "filler", "model", "crc"})
            EXPECT_EQ(checks[0].at(check), true) << check;
        EXPECT_EQ(sim.output(mac.data(), ".image"), image);
    }

    Simulator sim;
    ScratchDir dir;
};

// A device without a password: file, progress, outcome, and never a
// password prompt (the harness fails any dialog not expected here).
TEST_F(FirmwareCommand, ImageForAnUnprotectedDeviceLoadsWithoutAPassword)
{
    sim.devices = {boot_device(2, 615, 1234, sim_mac(1))};
    ASSERT_TRUE(sim.start());
    std::vector<uint8_t> image;
    const std::string file = make_image_file(dir, "program.fw", 615, random_bytes(20000, 1),
                                             {"--shuffle", "1"}, &image);
    search_and_select(sim_mac(1));

    ProgressWatch watch;
    FileDialogSeen file_dialog;
    struct {
        wxString message, caption;
        long style = 0;
        wxWindow *parent = nullptr;
        bool progress_shown = true;
        bool frame_enabled = false;
        bool busy = true;
    } outcome;
    wxTEST_DIALOG(run_command(ID_FIRMWARE), ChooseFile(file, wxID_OK, &file_dialog),
                  OnMessage([&](wxMessageDialog *box) {
                      outcome.message = box->GetMessage();
                      outcome.caption = box->GetCaption();
                      outcome.style = box->GetMessageDialogStyle();
                      outcome.parent = box->GetParent();
                      wxGenericProgressDialog *progress = progress_dialog();
                      outcome.progress_shown = progress != nullptr && progress->IsShown();
                      outcome.frame_enabled = main_frame()->IsEnabled();
                      outcome.busy = wxIsBusy();
                      return wxID_OK;
                  }));

    ASSERT_TRUE(file_dialog.shown);
    EXPECT_EQ(file_dialog.message, utf8("Wybierz plik firmware do załadowania"));
    EXPECT_EQ(file_dialog.wildcard, "Pliki firmware (*.fw)|*.fw|Wszystkie pliki|*.*");
    EXPECT_EQ(file_dialog.directory, "");
    EXPECT_EQ(file_dialog.filename, "");
    EXPECT_TRUE(file_dialog.style & wxFD_OPEN);
    EXPECT_FALSE(file_dialog.style & wxFD_FILE_MUST_EXIST);
    EXPECT_FALSE(file_dialog.style & wxFD_MULTIPLE);
    EXPECT_EQ(file_dialog.parent, main_frame());

    EXPECT_EQ(outcome.message, utf8(LOADED));
    EXPECT_EQ(outcome.caption, utf8("Ładowanie firmware"));
    EXPECT_EQ(outcome.style & (wxOK | wxICON_MASK), wxOK | wxICON_INFORMATION);
    EXPECT_EQ(outcome.parent, main_frame());
    EXPECT_FALSE(outcome.busy);
    // Hidden by itself at 100, and still there until the box is closed; the
    // main window takes input again once the dialog is gone.
    EXPECT_FALSE(outcome.progress_shown);
    EXPECT_EQ(progress_dialog(), nullptr);
    EXPECT_TRUE(main_frame()->IsEnabled());

    // The progress dialog: its title, application-modal, and every new
    // percentage with its message, in order.
    EXPECT_EQ(watch.title, "TR615 nr 1234 - firmware");
    EXPECT_EQ(watch.parent, main_frame());
    EXPECT_FALSE(watch.frame_enabled);
    // The busy cursor shows while the blocks go; the toolkit's Cancel speaks Polish.
    EXPECT_TRUE(watch.busy_throughout);
    EXPECT_EQ(watch.cancel_label, "Anuluj");
    ASSERT_FALSE(watch.seen.empty());
    int previous = -1;
    for (const ProgressSeen &seen : watch.seen) {
        if (seen.message.empty())
            continue;  // before the first update
        EXPECT_EQ(seen.message, wxString::Format(utf8("Trwa ładowanie firmware ... %d%%"), seen.value));
        EXPECT_GT(seen.value, previous);
        previous = seen.value;
    }
    EXPECT_EQ(previous, 100);

    expect_image(sim_mac(1), image);

    // The upload's line in the change log: the file without its folder and its hash.
    const std::vector<nlohmann::json> log = change_log();
    ASSERT_FALSE(log.empty());
    const nlohmann::json &line = log.back();
    EXPECT_EQ(line.value("action", ""), "firmware");
    EXPECT_EQ(line.value("program", ""), "trnetcfg");
    EXPECT_EQ(line.value("mac", ""), "02-54-52-00-00-01");
    EXPECT_EQ(line.value("file", ""), "program.fw");
    const std::vector<uint8_t> bytes = read_bytes(file);
    EXPECT_EQ(line.value("sha256", ""), sha256_hex(std::string(bytes.begin(), bytes.end())));
    EXPECT_EQ(line.value("firmware_before", ""), "1.0.0");
    EXPECT_EQ(line.value("code", -1), 0);
}

// The raw path to a second-generation device, from a folder whose name has
// Polish letters: the path reaches the file system in its own encoding.
TEST_F(FirmwareCommand, RawFileFromAFolderWithPolishLettersLoads)
{
    SimDevice device = option_device(sim_mac(2));
    device.model = 720;
    device.serial = 100234;
    sim.devices = {device};
    ASSERT_TRUE(sim.start());
    const std::string folder = dir.path("Oprogramowanie źródłowe — łódź");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string file = folder + "/wersja żółta.fw";
    const std::vector<uint8_t> content = random_bytes(70000, 2);
    write_bytes(file, content);
    search_and_select(sim_mac(2));

    ProgressWatch watch;
    wxString outcome;
    wxTEST_DIALOG(run_command(ID_FIRMWARE), ChooseFile(file), OnMessage([&](wxMessageDialog *box) {
                      outcome = box->GetMessage();
                      return wxID_OK;
                  }));

    EXPECT_EQ(outcome, utf8(LOADED));
    // No model or serial number in a second-generation record: its texts stand in.
    EXPECT_EQ(watch.title, "TR-720 nr 100234 - firmware");
    EXPECT_EQ(sim.output(sim_mac(2).data(), ".raw"), content);
}

// A protected device: cancelling the file dialog or the password prompt
// sends nothing and shows nothing; a wrong password is refused by the
// device, one too long for any device by the tool, and the right one loads.
TEST_F(FirmwareCommand, ProtectedDeviceAsksForThePassword)
{
    std::vector<uint8_t> image;
    const std::string file = select_protected_device(sim_mac(3), &image);
    DeviceRecord *record = main_frame()->selected_device();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->password_protected);

    wxTEST_DIALOG(run_command(ID_FIRMWARE), ChooseFile(file, wxID_CANCEL));
    PasswordDialogSeen prompt;
    wxTEST_DIALOG(run_command(ID_FIRMWARE), ChooseFile(file),
                  EnterPassword("tajne", wxID_CANCEL, &prompt));
    EXPECT_EQ(firmware_requests(), 0u);
    EXPECT_STREQ(record->current_password, "");

    ASSERT_TRUE(prompt.shown);
    EXPECT_EQ(prompt.prompt, utf8("Dostęp do urządzenia jest zabezpieczony hasłem:"));
    EXPECT_EQ(prompt.caption, utf8("Podaj hasło"));
    EXPECT_EQ(prompt.initial, "");
    EXPECT_TRUE(prompt.masked);
    EXPECT_EQ(prompt.parent, main_frame());

    struct Case {
        wxString password;
        const char *message;
        size_t requests_sent;  // by this attempt
    } cases[] = {
        {"zle", "Nieprawidłowe hasło !", 1},  // refused at the first block
        {wxString('x', 256), "Nieprawidłowe hasło !", 0},
        // Sent as "??????12", it would be another password.
        {utf8("пароль12"),
         "Znak „п” (U+043F) nie może wystąpić w haśle !\nPodaj hasło bez tego znaku.", 0},
        {"tajne", LOADED, 481},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password.length());
        const size_t requests_before = firmware_requests();
        wxString shown;
        wxTEST_DIALOG(run_command(ID_FIRMWARE), ChooseFile(file), EnterPassword(c.password),
                      OnMessage([&](wxMessageDialog *box) {
                          shown = box->GetMessage();
                          return wxID_OK;
                      }));
        EXPECT_EQ(shown, utf8(c.message));
        EXPECT_EQ(firmware_requests() - requests_before, c.requests_sent);
    }
    EXPECT_STREQ(record->current_password, "tajne");
    expect_image(sim_mac(3), image);
}

// The file is read once, when it is chosen: another file put at its path
// while the password is asked for is not what the device gets.
TEST_F(FirmwareCommand, FileReplacedWhileThePasswordIsAskedLoadsTheChosenOne)
{
    std::vector<uint8_t> image;
    const std::string file = select_protected_device(sim_mac(5), &image);
    const std::string other = make_image_file(dir, "inny.fw", 616, random_bytes(3000, 4), {});

    wxString shown;
    wxTEST_DIALOG(run_command(ID_FIRMWARE), ChooseFile(file),
                  EnterPassword("tajne").Meanwhile([&] {
                      ASSERT_EQ(std::rename(other.c_str(), file.c_str()), 0);
                  }),
                  OnMessage([&](wxMessageDialog *box) {
                      shown = box->GetMessage();
                      return wxID_OK;
                  }));
    EXPECT_EQ(shown, utf8(LOADED));
    expect_image(sim_mac(5), image);
}

// Cancel, then No: the question names the upload in its caption, and the
// upload goes on to the end.
TEST_F(FirmwareCommand, CancelThenNoLetsTheUploadFinish)
{
    sim.devices = {boot_device(2, 615, 1234, sim_mac(4))};
    ASSERT_TRUE(sim.start());
    std::vector<uint8_t> image;
    const std::string file =
        make_image_file(dir, "program.fw", 615, random_bytes(61000, 4), {}, &image);
    search_and_select(sim_mac(4));

    ProgressWatch watch;
    bool pressed = false;
    bool answered = false;
    bool focus_checked = false;
    watch.action = [&](wxGenericProgressDialog *dialog) {
        if (!pressed && dialog->GetValue() >= 10) {
            dialog->FindWindow(wxID_CANCEL)->SetFocus();
            pressed = true;
            press_cancel(dialog);
        } else if (answered && !focus_checked) {
            // After No the keyboard reaches Cancel again.
            focus_checked = true;
            EXPECT_EQ(gtk_focus_of(dialog), dialog->FindWindow(wxID_CANCEL)->GetHandle());
        }
    };
    struct {
        wxString message, caption;
        long style = 0;
        bool busy = true;
    } question;
    wxString outcome;
    wxTEST_DIALOG(run_command(ID_FIRMWARE), ChooseFile(file),
                  OnMessage([&](wxMessageDialog *box) {
                      question.message = box->GetMessage();
                      question.caption = box->GetCaption();
                      question.style = box->GetMessageDialogStyle();
                      question.busy = wxIsBusy();
                      answered = true;
                      return wxID_NO;
                  }),
                  OnMessage([&](wxMessageDialog *box) {
                      outcome = box->GetMessage();
                      return wxID_OK;
                  }));

    ASSERT_TRUE(pressed);
    EXPECT_TRUE(focus_checked);
    // The question waits for the user: no busy cursor over it.
    EXPECT_FALSE(question.busy);
    EXPECT_EQ(question.message, utf8(QUESTION));
    EXPECT_EQ(question.caption, "TR615 nr 1234 - firmware");
    EXPECT_EQ(question.style & (wxYES_NO | wxNO_DEFAULT | wxICON_MASK),
              wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    EXPECT_EQ(outcome, utf8(LOADED));
    expect_image(sim_mac(4), image);
}

// Cancel answered No, then Cancel again (it works again after No) answered
// Yes: the upload stops before the next block and reports 995.
TEST_F(FirmwareCommand, CancelThenYesStopsBeforeTheNextBlock)
{
    SimDevice device = boot_device(1, 615, 77, sim_mac(5));
    // A slower device keeps the upload going for some seconds, so a loaded
    // machine still lets the dialog yield many times before the last block.
    device.faults = {{"delay_ms", 4}};
    sim.devices = {device};
    ASSERT_TRUE(sim.start());
    const std::string file = make_image_file(dir, "program.fw", 615, random_bytes(61000, 5), {});
    search_and_select(sim_mac(5));

    ProgressWatch watch;
    int presses = 0;
    int answered = 0;
    int first_press_value = 0;
    // The second press comes at the first new figure after the answer No:
    // the upload went on, and there is as much of it left as can be.
    watch.action = [&](wxGenericProgressDialog *dialog) {
        if (presses == 0 && dialog->GetValue() >= 10) {
            first_press_value = dialog->GetValue();
            ++presses;
            press_cancel(dialog);
        } else if (presses == 1 && answered == 1 && dialog->GetValue() > first_press_value) {
            ++presses;
            press_cancel(dialog);
        }
    };
    size_t blocks_when_answered_no = 0;
    size_t blocks_when_stopped = 0;
    wxString outcome;
    auto answer = [&](wxMessageDialog *box) {
        EXPECT_EQ(box->GetMessage(), utf8(QUESTION));
        ++answered;
        if (answered == 1) {
            blocks_when_answered_no = blocks(sim_mac(5));
            return wxID_NO;
        }
        blocks_when_stopped = blocks(sim_mac(5));
        return wxID_YES;
    };
    wxTEST_DIALOG(run_command(ID_FIRMWARE), ChooseFile(file), OnMessage(answer),
                  OnMessage(answer), OnMessage([&](wxMessageDialog *box) {
                      outcome = box->GetMessage();
                      return wxID_OK;
                  }));

    EXPECT_EQ(presses, 2);
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(outcome, "error code #995");
    EXPECT_GT(blocks_when_stopped, blocks_when_answered_no);
    EXPECT_LT(blocks_when_stopped, 480u);
    EXPECT_EQ(blocks(sim_mac(5)), blocks_when_stopped);
    EXPECT_TRUE(sim.events("image", sim_mac(5).data()).empty());
    EXPECT_FALSE(sim.has_output(sim_mac(5).data(), ".image"));
}

// Cancel pressed as the dialog comes up and answered Yes: the upload does
// not look at what its first progress call returns, yet the user is asked
// once and the upload stops after the one block already on its way.
TEST_F(FirmwareCommand, CancelAtTheStartIsAskedOnceAndStops)
{
    write_bytes(dir.path("raw.fw"), random_bytes(5000, 8));
    sim.devices = {option_device(sim_mac(10))};
    ASSERT_TRUE(sim.start());
    search_and_select(sim_mac(10));

    ProgressWatch watch;
    bool pressed = false;
    watch.action = [&](wxGenericProgressDialog *dialog) {
        if (!pressed) {
            pressed = true;
            press_cancel(dialog);
        }
    };
    int questions = 0;
    wxString outcome;
    wxTEST_DIALOG(run_command(ID_FIRMWARE), ChooseFile(dir.path("raw.fw")),
                  OnMessage([&](wxMessageDialog *box) {
                      EXPECT_EQ(box->GetMessage(), utf8(QUESTION));
                      ++questions;
                      return wxID_YES;
                  }),
                  OnMessage([&](wxMessageDialog *box) {
                      outcome = box->GetMessage();
                      return wxID_OK;
                  }));

    EXPECT_EQ(questions, 1);
    EXPECT_EQ(outcome, "error code #995");
    EXPECT_EQ(blocks(sim_mac(10)), 1u);
    EXPECT_FALSE(sim.has_output(sim_mac(10).data(), ".raw"));
}

// Every other way an upload ends shows the message for its code, once.
TEST_F(FirmwareCommand, FailuresShowTheMessageOfTheirCode)
{
    SimDevice refusing = boot_device(2, 615, 21, sim_mac(6));
    refusing.faults = {{"refuse_password", true}};
    SimDevice silent = option_device(sim_mac(7));
    silent.faults = {{"silent_firmware", true}};
    sim.devices = {boot_device(2, 615, 20, sim_mac(8)), refusing, silent};
    ASSERT_TRUE(sim.start());
    const std::string for_615 = make_image_file(dir, "615.fw", 615, random_bytes(2000, 6), {});
    const std::string for_616 = make_image_file(dir, "616.fw", 616, random_bytes(2000, 6), {});
    write_bytes(dir.path("raw.fw"), random_bytes(1000, 7));

    struct Case {
        const char *what;
        SimMac mac;
        std::string file;
        bool exists;
        const char *message;
        bool sends;
    } cases[] = {
        {"no such file", sim_mac(8), dir.path("brak.fw"), false, "error code #2", false},
        {"image for 616", sim_mac(8), for_616, true, "Nieprawidłowy plik !", false},
        {"password refused", sim_mac(6), for_615, true, "Nieprawidłowe hasło !", true},
        {"silent device", sim_mac(7), dir.path("raw.fw"), true, "Brak komunikacji !", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        search_and_select(c.mac);
        const size_t requests_before = firmware_requests();
        int boxes = 0;
        wxString shown, caption;
        const ChooseFile choose(c.file);
        wxTEST_DIALOG(run_command(ID_FIRMWARE), c.exists ? choose : choose.Vanishing(),
                      OnMessage([&](wxMessageDialog *box) {
                          ++boxes;
                          shown = box->GetMessage();
                          caption = box->GetCaption();
                          return wxID_OK;
                      }));
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(shown, utf8(c.message));
        EXPECT_EQ(caption, utf8("Błąd"));
        EXPECT_EQ(firmware_requests() > requests_before, c.sends);
        EXPECT_TRUE(main_frame()->IsEnabled());
    }
}

// The selected row after the keys have had their turn: a pressed key
// reaches the window through the X server.
long selected_row_after_keys(long before)
{
    const wxLongLong give_up = wxGetLocalTimeMillis() + 3000;
    long row = before;
    while (row == before && wxGetLocalTimeMillis() < give_up) {
        wxYield();
        wxMilliSleep(5);
        row = device_list_ctrl()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    }
    return row;
}

// However an upload ends (loaded, stopped by the user, a file refused), the
// keyboard is back on the list at the selected row: the first Down selects
// the next device, so the next Alt+F goes to it.
TEST_F(FirmwareCommand, TheFirstKeyAfterAnUploadMovesTheSelection)
{
    for (uint8_t i = 11; i <= 14; ++i)
        sim.devices.push_back(boot_device(2, 615, 100 + i, sim_mac(i)));
    ASSERT_TRUE(sim.start());
    const std::string for_615 = make_image_file(dir, "615.fw", 615, random_bytes(9000, 11), {});
    const std::string for_616 = make_image_file(dir, "616.fw", 616, random_bytes(2000, 11), {});
    search();
    long row = select_device(sim_mac(11));
    ASSERT_EQ(row, 0);
    // The user clicked the row: the list has the keyboard.
    device_list_ctrl()->SetFocus();
    wxYield();

    auto ok = [](wxMessageDialog *) { return wxID_OK; };
    struct Case {
        const char *what;
        std::function<void()> load;
    } cases[] = {
        {"loaded",
         [&] { wxTEST_DIALOG(run_command(ID_FIRMWARE), ChooseFile(for_615), OnMessage(ok)); }},
        {"stopped",
         [&] {
             ProgressWatch watch;
             bool pressed = false;
             watch.action = [&](wxGenericProgressDialog *dialog) {
                 if (!pressed) {
                     pressed = true;
                     press_cancel(dialog);
                 }
             };
             wxTEST_DIALOG(run_command(ID_FIRMWARE), ChooseFile(for_615),
                           OnMessage([](wxMessageDialog *) { return wxID_YES; }), OnMessage(ok));
         }},
        {"refused file",
         [&] { wxTEST_DIALOG(run_command(ID_FIRMWARE), ChooseFile(for_616), OnMessage(ok)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.load();
        wxUIActionSimulator keys;
        keys.Char(WXK_DOWN);
        const long next = selected_row_after_keys(row);
        EXPECT_EQ(next, row + 1);
        row = next;
    }
}

// A Firmware click that waited in the queue while a search ran finds the
// list refilled with no row selected, and does nothing.
TEST_F(FirmwareCommand, ClickQueuedDuringASearchDoesNothing)
{
    sim.devices = {boot_device(2, 615, 1234, sim_mac(9))};
    ASSERT_TRUE(sim.start());
    search_and_select(sim_mac(9));
    ASSERT_NE(main_frame()->selected_device(), nullptr);

    auto queue_click = [](wxListEvent &event) {
        main_frame()->GetEventHandler()->AddPendingEvent(wxCommandEvent(wxEVT_MENU, ID_FIRMWARE));
        event.Skip();
    };
    device_list_ctrl()->Bind(wxEVT_LIST_INSERT_ITEM, queue_click);
    search();
    device_list_ctrl()->Unbind(wxEVT_LIST_INSERT_ITEM, queue_click);
    ASSERT_TRUE(wxTheApp->HasPendingEvents());

    wxTheApp->ProcessPendingEvents();  // any dialog now fails the test

    EXPECT_EQ(main_frame()->selected_device(), nullptr);
    EXPECT_EQ(firmware_requests(), 0u);
}

}  // namespace

#include "app/firmware_batch_command.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/utils.h>
#include <wx/valgen.h>

#include "app/device_list_view.h"
#include "app/firmware_batch_dialog.h"
#include "app/firmware_command.h"
#include "app/main_frame.h"
#include "comm/discovery.h"
#include "comm/errors.h"
#include "comm/firmware.h"
#include "comm/transport.h"
#include "plan/audit_log.h"
#include "rules/display_text.h"
#include "rules/field_rules.h"
#include "rules/file_path.h"
#include "rules/password_text.h"

namespace {

// The rows are redrawn at most this often: a redraw of many rows costs far
// more than an exchange. Between redraws the toolkit runs as often as the
// single upload lets it, to take a press of Cancel.
constexpr std::chrono::milliseconds ROWS_INTERVAL(250);
constexpr std::chrono::milliseconds TOOLKIT_INTERVAL(100);
// The short search for each device restarting after its upload, as after a
// single upload.
constexpr int RESTART_SEARCH_ROUNDS = 8;
constexpr uint32_t RESTART_SEARCH_LISTEN_MS = 500;

const wxString PARALLEL_KEY = wxS("/firmware/parallel");

unsigned clamped_parallel(long value)
{
    if (value < 1 || value > long(FIRMWARE_PARALLEL_MOST))
        return FIRMWARE_PARALLEL_DEFAULT;
    return unsigned(value);
}

// Lets the toolkit handle what came: repaints, and the user's keys and
// clicks on the batch window (the others are disabled).
void run_toolkit()
{
    if (wxEventLoopBase *loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
}

// The setting's own small dialog: a spin control and OK and Cancel; OK
// takes the value through the control's validator.
class ParallelDialog : public wxDialog {
public:
    ParallelDialog(wxWindow *parent, int *parallel)
        : wxDialog(parent, wxID_ANY, translated("Ładowanie równoległe"), wxDefaultPosition,
                   wxDefaultSize, wxDEFAULT_DIALOG_STYLE, wxS("firmwareParallel"))
    {
        wxBoxSizer *top = new wxBoxSizer(wxVERTICAL);
        top->Add(new wxStaticText(this, wxID_ANY,
                                  wxString::Format(translated("Do ilu urządzeń naraz ładować "
                                                              "firmware (od 1 do %u):"),
                                                   FIRMWARE_PARALLEL_MOST)),
                 wxSizerFlags().Border());
        wxSpinCtrl *spin = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                          wxDefaultSize, wxSP_ARROW_KEYS, 1,
                                          int(FIRMWARE_PARALLEL_MOST), *parallel, wxS("parallel"));
        spin->SetValidator(wxGenericValidator(parallel));
        top->Add(spin, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT));
        top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Expand().Border());
        SetSizerAndFit(top);
        CentreOnParent();
        spin->SetFocus();
    }
};

}  // namespace

unsigned firmware_parallel_setting()
{
    return clamped_parallel(wxConfigBase::Get()->ReadLong(PARALLEL_KEY, FIRMWARE_PARALLEL_DEFAULT));
}

void set_firmware_parallel_setting(unsigned parallel)
{
    wxConfigBase *config = wxConfigBase::Get();
    config->Write(PARALLEL_KEY, long(clamped_parallel(long(parallel))));
    config->Flush();
}

void ask_firmware_parallel(wxWindow *parent)
{
    int parallel = int(firmware_parallel_setting());
    ParallelDialog dialog(parent, &parallel);
    if (dialog.ShowModal() == wxID_OK)
        set_firmware_parallel_setting(unsigned(parallel));
}

FirmwareBatchCommand::FirmwareBatchCommand(MainFrame &frame, DeviceListView &list,
                                           std::vector<DeviceRecord *> records)
    : frame(frame), list(list), records(std::move(records))
{}

void FirmwareBatchCommand::run()
{
    // The file dialog is the confirmation: choosing a file starts the uploads.
    wxString path;
    std::string firmware;
    if (!choose_firmware_file(frame, &path, &firmware))
        return;
    const auto *data = reinterpret_cast<const uint8_t *>(firmware.data());

    // A device the file does not fit is marked with the reason and gets
    // nothing; only those it fits go to the uploads, and only for them is a
    // password asked.
    std::vector<UploadJob> jobs;
    bool any_protected = false;
    for (DeviceRecord *record : records) {
        BatchRow row;
        row.job.record = record;
        const int fits = firmware_fits(record, data, firmware.size());
        if (fits != ERROR_SUCCESS) {
            row.job.state = UploadState::failed;
            row.job.result = fits;
            row.job.start_ticks = row.job.end_ticks = udp_ticks();
        } else {
            row_of_job.push_back(rows.size());
            jobs.push_back(row.job);
            any_protected = any_protected || record->password_protected;
        }
        rows.push_back(row);
    }

    if (any_protected) {
        // One password for every protected device, kept in each record as a
        // single upload keeps it: stored in the first, copied to the others.
        std::vector<DeviceRecord *> protected_records;
        for (size_t job = 0; job < jobs.size(); ++job)
            if (records[row_of_job[job]]->password_protected)
                protected_records.push_back(records[row_of_job[job]]);
        char(&stored)[RECORD_TEXT_SIZE] = protected_records.front()->current_password;
        if (!ask_firmware_password(frame, stored))
            return;
        for (size_t other = 1; other < protected_records.size(); ++other)
            std::copy(std::begin(stored), std::end(stored),
                      protected_records[other]->current_password);
    }

    // The change log names the file without its folder, and each device's
    // firmware as it reported it before the upload (the search afterwards
    // replaces it).
    const std::string file_name = wxFileName(path).GetFullName().utf8_string();
    std::vector<std::string> firmware_before;
    for (const DeviceRecord *record : records)
        firmware_before.push_back(utf8_or_empty(record->firmware_text).utf8_string());

    const unsigned parallel = firmware_parallel_setting();
    FirmwareBatchDialog batch_dialog(&frame, path, parallel, rows);
    dialog = &batch_dialog;
    {
        // The rest of the application waits, as under the single upload's
        // progress dialog; the batch window takes its Cancel.
        const wxWindowDisabler others(&batch_dialog);
        batch_dialog.Show();
        batch_dialog.Update();
        run_toolkit();
        rows_shown = toolkit_ran = std::chrono::steady_clock::now();
        stop_confirmed = false;
        if (!jobs.empty())
            firmware_batch(jobs.data(), jobs.size(), data, firmware.size(), parallel,
                           on_batch_progress, this);
        take_jobs(jobs.data(), jobs.size());
        batch_dialog.show_rows(rows);
        // Every device's outcome, as a single upload logs its own; one the
        // file does not fit with the code it was refused with.
        for (size_t i = 0; i < rows.size(); ++i)
            audit_firmware(*records[i], file_name, firmware, firmware_before[i],
                           rows[i].job.result);

        // Each loaded device restarts: a short search for it refreshes its
        // row in the list, or marks it as silent.
        bool any_loaded = false;
        for (const BatchRow &row : rows)
            any_loaded = any_loaded || row.job.state == UploadState::loaded;
        if (any_loaded) {
            batch_dialog.show_checking();
            run_toolkit();
            wxBusyCursor busy;
            for (size_t i = 0; i < rows.size(); ++i) {
                BatchRow &row = rows[i];
                if (row.job.state != UploadState::loaded)
                    continue;
                DeviceRecord *record = records[i];
                row.silent_after_upload = device_refresh(record, RESTART_SEARCH_ROUNDS,
                                                         RESTART_SEARCH_LISTEN_MS) != ERROR_SUCCESS;
                list.set_silent_after_upload(record, row.silent_after_upload);
            }
        }
        batch_dialog.show_finished(rows);
    }
    // Modal from here: the window stays until the user closes it.
    batch_dialog.ShowModal();
    dialog = nullptr;
}

void FirmwareBatchCommand::take_jobs(const UploadJob *jobs, size_t count)
{
    for (size_t job = 0; job < count; ++job)
        rows[row_of_job[job]].job = jobs[job];
}

int FirmwareBatchCommand::on_batch_progress(void *context, const UploadJob *jobs, size_t count)
{
    auto *command = static_cast<FirmwareBatchCommand *>(context);
    const auto now = std::chrono::steady_clock::now();
    if (now - command->rows_shown >= ROWS_INTERVAL) {
        command->rows_shown = now;
        command->take_jobs(jobs, count);
        command->dialog->show_rows(command->rows);
    }
    // Also while a confirmed stop waits for the blocks in flight, so that
    // the window stays drawn.
    const bool toolkit_due = now - command->toolkit_ran >= TOOLKIT_INTERVAL;
    if (toolkit_due) {
        command->toolkit_ran = now;
        run_toolkit();
    }
    // Once confirmed, a stop holds for every later call.
    if (command->stop_confirmed)
        return ERROR_OPERATION_ABORTED;
    if (!toolkit_due || !command->dialog->take_stop_request())
        return 0;

    const int answer = wxMessageBox(
        translated("Czy na pewno chcesz przerwać operację\nładowania firmware do urządzeń ?"),
        command->dialog->GetTitle(), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, command->dialog);
    if (answer != wxYES)
        return 0;
    command->stop_confirmed = true;
    command->dialog->show_stopping();
    command->take_jobs(jobs, count);
    command->dialog->show_rows(command->rows);
    run_toolkit();
    return ERROR_OPERATION_ABORTED;
}

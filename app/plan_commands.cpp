#include "app/plan_commands.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include "app/device_list_view.h"
#include "app/main_frame.h"
#include "app/plan_dialogs.h"
#include "comm/errors.h"
#include "comm/settings_write.h"
#include "comm/system.h"
#include "plan/address_plan.h"
#include "plan/audit_log.h"
#include "plan/plan_system.h"
#include "plan/plan_text.h"
#include "plan/settings_plan.h"
#include "plan/settings_rules.h"
#include "rules/display_text.h"
#include "rules/field_rules.h"
#include "rules/file_path.h"
#include "rules/file_save.h"

namespace {

// Bytes from a device or a file as the window shows them: control and
// format characters, and every byte of a text that is not UTF-8, as "?".
wxString shown_bytes(const std::string &bytes)
{
    return wxString::FromUTF8(terminal_safe(bytes));
}

wxString mac_of(const uint8_t (&mac)[6])
{
    return wxString::FromUTF8(mac_string(mac));
}

void show_refusal(wxWindow *parent, const wxString &message)
{
    wxMessageBox(message, translated("Błąd"), wxOK | wxICON_ERROR, parent);
}

// A device of a plan, before anything is sent: what the change would do to it.
struct PlannedDevice {
    enum State { MISSING, UNCHANGED, REFUSED, CHANGES } state = MISSING;
    uint8_t mac[6] = {};
    DeviceRecord *record = nullptr;  // nullptr when the list lacks the device
    SettingsChange change;
    ChangePreview preview;
    // The passwords the entry's files gave; the current one, when it gave
    // none, is the one the window asks for.
    PasswordTexts passwords;
    bool has_current = false;
};

// The passwords an entry's files give, read before anything is sent.
struct EntryPasswords {
    bool has_current = false, has_new = false;
    std::string current, new_password;
};

// The change through the same rules as the dialog's pages, on a copy, as
// the CLI's apply previews it: only a device whose settings would differ
// gets a request.
PlannedDevice plan_device(DeviceRecord *record, const uint8_t (&mac)[6],
                          const SettingsChange &change, const EntryPasswords &given = {})
{
    PlannedDevice planned;
    std::memcpy(planned.mac, mac, sizeof planned.mac);
    planned.record = record;
    planned.change = change;
    planned.has_current = given.has_current;
    planned.passwords.current = given.current;
    planned.passwords.set_new = change.remove_password || given.has_new;
    planned.passwords.new_password = planned.passwords.repeat = given.new_password;
    if (record == nullptr)
        return planned;
    // Removal is asked for by "remove_password" only: an empty file is a mistake.
    if (given.has_new && given.new_password.empty()) {
        planned.state = PlannedDevice::REFUSED;
        planned.preview.message =
            translated("nowe hasło z pliku jest puste; hasło usuwa tylko \"remove_password\": true")
                .utf8_string();
        return planned;
    }
    planned.preview = preview_change(*record, change);
    planned.state = planned.preview.kind == ChangePreview::refused   ? PlannedDevice::REFUSED
                    : planned.preview.kind == ChangePreview::changes ? PlannedDevice::CHANGES
                                                                     : PlannedDevice::UNCHANGED;
    return planned;
}

wxString name_of(const PlannedDevice &planned)
{
    return planned.record == nullptr ? wxString() : shown_record_text(planned.record->name);
}

wxString change_text(const FieldChange &change)
{
    return shown_bytes(change.field) + wxS(": ") + shown_bytes(change.now) +
           wxString::FromUTF8(" → ") + shown_bytes(change.next);
}

// One row of the table of outcomes: MAC, name, outcome, message.
std::vector<wxString> outcome_row(const PlannedDevice &planned, const wxString &outcome,
                                  const wxString &message)
{
    return {mac_of(planned.mac), name_of(planned), outcome, message};
}

const std::vector<wxString> &outcome_headers()
{
    static const std::vector<wxString> headers = {translated("MAC"), translated("nazwa"),
                                                  translated("wynik"), translated("komunikat")};
    return headers;
}

// Whether any device to be written needs its current password, and if so
// the one password for all of them; false when the user cancelled.
bool ask_common_password(wxWindow *parent, const std::vector<PlannedDevice> &devices,
                         std::string *password)
{
    const bool protected_one =
        std::any_of(devices.begin(), devices.end(), [](const PlannedDevice &planned) {
            return planned.state == PlannedDevice::CHANGES && !planned.has_current &&
                   needs_current_password(*planned.record);
        });
    if (!protected_one)
        return true;
    wxPasswordEntryDialog dialog(
        parent, translated("Dostęp do urządzeń jest zabezpieczony hasłem (jedno dla wszystkich):"),
        translated("Podaj hasło"), wxEmptyString, wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    *password = dialog.GetValue().utf8_string();
    return true;
}

// Writes a device's change as Configure does; the row is
// refreshed on success, and the write logged whatever its outcome. A
// failed write leaves the record as the device last reported it, so that
// the list shows that and a second run of the plan tries again.
std::vector<wxString> write_planned(DeviceListView &list, const PlannedDevice &planned,
                                    const std::string &password)
{
    if (planned.state == PlannedDevice::MISSING)
        return outcome_row(planned, translated("brak na liście"), wxString());
    if (planned.state == PlannedDevice::UNCHANGED)
        return outcome_row(planned, translated("bez zmian"), wxString());
    if (planned.state == PlannedDevice::REFUSED)
        return outcome_row(planned, translated("odrzucone"), shown_bytes(planned.preview.message));
    DeviceRecord *record = planned.record;
    PasswordTexts passwords = planned.passwords;
    if (!planned.has_current)
        passwords.current = password;
    const DeviceRecord before = *record;
    std::string message;
    if (!change_record(record, planned.change, passwords, &message))
        return outcome_row(planned, translated("odrzucone"), shown_bytes(message));
    // The write holds the device's lock: another program's write or upload makes it busy.
    const int code = write_settings(record);
    audit_settings(before, *record, code);
    if (code != ERROR_SUCCESS) {
        *record = before;
        return outcome_row(planned, translated("błąd"), error_text(code));
    }
    list.refresh_row(record);
    return outcome_row(planned, translated("zmienione"),
                       translated("Ustawienia zostały zmienione"));
}

// Writes the planned devices behind the busy cursor, and shows the outcomes.
void write_and_report(MainFrame &frame, DeviceListView &list,
                      const std::vector<PlannedDevice> &devices, const std::string &password,
                      const wxString &title)
{
    TableRows outcomes;
    {
        wxBusyCursor busy;
        frame.repaint_now();
        // Each write blocks the window up to 5 s: the status bar says how far it is.
        const wxString status = frame.GetStatusBar()->GetStatusText();
        const wxString failure_before = frame.change_log_failure();
        for (size_t i = 0; i < devices.size(); ++i) {
            frame.SetStatusText(wxString::Format(translated("Trwa zapis ustawień ... %lu z %lu"),
                                                 static_cast<unsigned long>(i + 1),
                                                 static_cast<unsigned long>(devices.size())));
            frame.GetStatusBar()->Update();
            outcomes.push_back(write_planned(list, devices[i], password));
        }
        // A log that could not be written meanwhile is said last.
        const bool log_failed = frame.change_log_failure() != failure_before;
        frame.SetStatusText(log_failed ? frame.change_log_failure() : status);
    }
    TableDialog report(&frame, title, wxString(), outcome_headers(), outcomes, TableDialog::REPORT,
                       translated("wynik.csv"));
    report.ShowModal();
}

// The preview first; on OK the common password (asked only when a device
// needs it), then the writes and their outcomes under result_title.
void write_on_confirm(MainFrame &frame, DeviceListView &list, TableDialog &preview,
                      const std::vector<PlannedDevice> &devices, const wxString &result_title)
{
    if (preview.ShowModal() != wxID_OK)
        return;
    std::string password;
    if (!ask_common_password(&frame, devices, &password))
        return;
    write_and_report(frame, list, devices, password, result_title);
}

DeviceRecord *listed_record(const std::vector<DeviceRecord *> &records, const uint8_t (&mac)[6])
{
    for (DeviceRecord *record : records)
        if (std::memcmp(record->mac, mac, sizeof mac) == 0)
            return record;
    return nullptr;
}

wxString refusal_text(const AddressRefusal &refusal)
{
    const wxString address = wxString::FromUTF8(refusal.address);
    const wxString subnet = wxString::FromUTF8(refusal.subnet);
    switch (refusal.kind) {
    case AddressRefusal::past_end:
        return wxString::Format(
            translated("adresy wychodzą poza 255.255.255.255 przy urządzeniu %lu"),
            static_cast<unsigned long>(refusal.device + 1));
    case AddressRefusal::no_mask:
        return wxString::Format(translated("%s (urządzenia %s) nie jest maską podsieci"), address,
                                wxString::FromUTF8(refusal.other_mac));
    case AddressRefusal::past_subnet:
        return wxString::Format(translated("%s wychodzi poza podsieć %s"), address, subnet);
    case AddressRefusal::network:
        return wxString::Format(translated("%s jest adresem sieci %s"), address, subnet);
    case AddressRefusal::broadcast:
        return wxString::Format(translated("%s jest adresem rozgłoszeniowym podsieci %s"), address,
                                subnet);
    case AddressRefusal::used:
        return wxString::Format(
            translated("%s jest już używany przez %s, które nie dostaje nowego adresu"), address,
            wxString::FromUTF8(refusal.other_mac));
    }
    return address;
}

// The addresses typed into the dialog, checked as Configure checks them.
struct AddressRequest {
    Address first{};
    uint32_t step = 1;
    std::optional<Address> mask;
    std::optional<std::string> mask_text, gateway_text;
};

bool read_address(const wxString &text, Address *address)
{
    uint8_t bytes[4];
    if (!typed_address(text.utf8_string(), bytes))
        return false;
    std::memcpy(address->data(), bytes, sizeof bytes);
    return true;
}

// The request, or false after saying which field is wrong (and giving it the keyboard).
bool read_request(wxWindow *dialog, const AddressTexts &texts, AddressRequest *request)
{
    const auto refuse = [dialog](const char *field, const wxString &message) {
        show_refusal(dialog, message);
        if (wxWindow *window = dialog->FindWindow(wxString::FromUTF8(field)))
            window->SetFocus();
        return false;
    };
    if (!read_address(texts.first, &request->first))
        return refuse("first_address", translated(TEXT_BAD_IP_ADDRESS));
    unsigned long step = 0;
    if (!texts.step.Strip(wxString::both).ToULong(&step) || step == 0 || step > 0xFFFFFFFFul)
        return refuse("step", translated("Krok musi być liczbą całkowitą większą od zera"));
    request->step = uint32_t(step);
    request->mask.reset();
    request->mask_text.reset();
    request->gateway_text.reset();
    Address parsed;
    if (!texts.mask.Strip(wxString::both).empty()) {
        if (!read_address(texts.mask, &parsed))
            return refuse("subnet_mask", translated(TEXT_BAD_SUBNET_MASK));
        request->mask = parsed;
        request->mask_text = texts.mask.Strip(wxString::both).utf8_string();
    }
    if (!texts.gateway.Strip(wxString::both).empty()) {
        if (!read_address(texts.gateway, &parsed))
            return refuse("gateway", translated(TEXT_BAD_GATEWAY));
        request->gateway_text = texts.gateway.Strip(wxString::both).utf8_string();
    }
    return true;
}

}  // namespace

void PlanCommands::save_settings(bool every_row)
{
    std::vector<DeviceRecord *> records;
    if (!every_row)
        records = list.selected_records();
    if (records.empty())
        records = list.records_in_order();
    wxFileDialog dialog(&frame, translated("Zapisz ustawienia urządzeń"), wxEmptyString,
                        translated("ustawienia.json"),
                        translated("Pliki JSON (*.json)|*.json|Wszystkie pliki|*.*"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const std::string text =
        export_text(std::vector<const DeviceRecord *>(records.begin(), records.end()));
    const int code = save_file_whole(dialog.GetPath(), text);
    if (code != ERROR_SUCCESS)
        show_refusal(&frame, save_error_text(code));
}

void PlanCommands::load_settings()
{
    wxFileDialog dialog(&frame, translated("Wczytaj ustawienia urządzeń"), wxEmptyString,
                        wxEmptyString, translated("Pliki JSON (*.json)|*.json|Wszystkie pliki|*.*"),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxString path = dialog.GetPath();
    std::string text;
    wxString error;
    if (!read_file_whole(path, APPLY_FILE_LIMIT, &text, &error)) {
        show_refusal(&frame, error);
        return;
    }
    std::vector<ApplyEntry> entries;
    std::string reason;
    if (!read_apply_text(text, &entries, &reason)) {
        show_refusal(&frame, path + wxS(": ") + shown_bytes(reason));
        return;
    }
    // Every password a file names is read before anything is sent, as the
    // CLI reads it: only from the apply file's folder or below (such a file
    // often comes from someone else), the owner's alone, its first line.
    std::vector<EntryPasswords> given(entries.size());
    const std::string base = system_path(path);
    for (size_t i = 0; i < entries.size(); ++i) {
        const SettingsChange &change = entries[i].change;
        const struct {
            const std::string &named;
            std::string *password;
            bool *read;
        } files[] = {{change.password_file, &given[i].current, &given[i].has_current},
                     {change.new_password_file, &given[i].new_password, &given[i].has_new}};
        for (const auto &file : files) {
            if (file.named.empty())
                continue;
            wxString refusal;
            std::string resolved, reason, text;
            if (!password_file_beside(base, file.named, &resolved, &reason)) {
                refusal = shown_bytes(reason);
            } else if (const int code = system_read_file(
                           resolved.c_str(), FileLimits{PASSWORD_FILE_LIMIT, true}, &text)) {
                refusal = shown_bytes(file.named) + wxS(": ") +
                          file_refusal(code, PASSWORD_FILE_LIMIT);
            } else if (!password_line(text, terminal_safe(file.named), file.password, &reason)) {
                refusal = shown_bytes(reason);
            }
            if (!refusal.empty()) {
                show_refusal(&frame, wxString::Format(translated("%s: wpis %lu: "), path,
                                                      static_cast<unsigned long>(i + 1)) +
                                         refusal);
                return;
            }
            *file.read = true;
        }
    }

    const std::vector<DeviceRecord *> records = list.records_in_order();
    std::vector<PlannedDevice> devices;
    unsigned long counts[4] = {};
    TableRows rows;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ApplyEntry &entry = entries[i];
        devices.push_back(
            plan_device(listed_record(records, entry.mac), entry.mac, entry.change, given[i]));
        const PlannedDevice &planned = devices.back();
        ++counts[planned.state];
        const wxString mac = mac_of(planned.mac), name = name_of(planned);
        switch (planned.state) {
        case PlannedDevice::MISSING:
            rows.push_back({mac, name, translated("brak na liście"), wxString()});
            break;
        case PlannedDevice::UNCHANGED:
            rows.push_back({mac, name, translated("bez zmian"), wxString()});
            break;
        case PlannedDevice::REFUSED:
            rows.push_back(
                {mac, name, translated("odrzucone"), shown_bytes(planned.preview.message)});
            break;
        case PlannedDevice::CHANGES:
            for (const FieldChange &change : planned.preview.fields)
                rows.push_back({mac, name, translated("zmiana"), change_text(change)});
            if (planned.preview.password != nullptr)
                rows.push_back({mac, name, translated("zmiana"),
                                std::strcmp(planned.preview.password, "removed") == 0
                                    ? translated("hasło: usunięte")
                                    : translated("hasło: zmienione")});
            break;
        }
    }
    const wxString intro = wxString::Format(
        translated("%s\nUrządzeń w pliku: %lu; do zmiany: %lu, bez zmian: %lu, brak na liście: "
                   "%lu, odrzucone: %lu.\nOK zapisze zmiany w urządzeniach; inne nie dostaną nic."),
        path, static_cast<unsigned long>(entries.size()), counts[PlannedDevice::CHANGES],
        counts[PlannedDevice::UNCHANGED], counts[PlannedDevice::MISSING],
        counts[PlannedDevice::REFUSED]);
    TableDialog preview(&frame, translated("Wczytaj ustawienia"), intro,
                        {translated("MAC"), translated("nazwa"), translated("stan"), translated("zmiana")},
                        rows, TableDialog::CONFIRM);
    write_on_confirm(frame, list, preview, devices, translated("Wczytaj ustawienia - wynik"));
}

void PlanCommands::number_addresses()
{
    const std::vector<DeviceRecord *> named = list.selected_records();
    if (named.empty())
        return;
    const std::vector<DeviceRecord *> all = list.records_in_order();
    AddressRequest request;
    AddressPlan plan;
    const AddressTexts initial = {ip_text(named[0]->ip_address), wxS("1"), wxString(), wxString()};
    AddressDialog dialog(&frame, initial, [&](wxWindow *shown, const AddressTexts &texts) {
        if (!read_request(shown, texts, &request))
            return false;
        plan =
            plan_addresses(request.first, request.step,
                           std::vector<const DeviceRecord *>(named.begin(), named.end()),
                           request.mask, std::vector<const DeviceRecord *>(all.begin(), all.end()));
        if (plan.refused.empty())
            return true;
        wxString message = translated("Tych adresów nie można nadać; nic nie zostało wysłane:");
        for (const AddressRefusal &refusal : plan.refused)
            message += wxS("\n") + refusal_text(refusal);
        show_refusal(shown, message);
        return false;
    });
    if (dialog.ShowModal() != wxID_OK)
        return;

    std::vector<PlannedDevice> devices;
    TableRows rows;
    for (size_t i = 0; i < named.size(); ++i) {
        const SettingsChange change =
            address_change(plan.addresses[i], request.mask_text, request.gateway_text);
        devices.push_back(plan_device(named[i], named[i]->mac, change));
        rows.push_back({mac_of(named[i]->mac), shown_record_text(named[i]->name),
                        ip_text(named[i]->ip_address), wxString::FromUTF8(*change.ip)});
    }
    TableDialog preview(
        &frame, translated("Adresy po kolei"),
        translated("OK zapisze nowe adresy (statyczne); inne ustawienia urządzeń "
                   "zostaną takie, jakie są."),
        {translated("MAC"), translated("nazwa"), translated("adres teraz"), translated("nowy adres")},
        rows, TableDialog::CONFIRM);
    write_on_confirm(frame, list, preview, devices, translated("Adresy po kolei - wynik"));
}

void PlanCommands::show_change_log()
{
    const std::string path = audit_log_path();
    if (path.empty()) {
        show_refusal(&frame, translated("Dziennik zmian nie ma folderu: nie jest znany folder "
                                        "domowy użytkownika"));
        return;
    }
    const wxString file = wxString::FromUTF8(path);
    std::string text;
    wxString error;
    // A log not written yet holds no change.
    if (wxFileName::Exists(file) && wxFileName::GetSize(file) != 0 &&
        !read_file_whole(file, AUDIT_LOG_LIMIT, &text, &error)) {
        show_refusal(&frame, error);
        return;
    }
    AuditEntries read = read_audit_log(text, "");
    // Newest first; lines of one moment keep the order they were written in.
    std::vector<size_t> order(read.entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = order.size() - 1 - i;
    std::stable_sort(order.begin(), order.end(), [&read](size_t a, size_t b) {
        return read.entries[a]["time"].get<std::string>() >
               read.entries[b]["time"].get<std::string>();
    });
    TableRows rows;
    for (const size_t i : order) {
        const nlohmann::json &entry = read.entries[i];
        const std::string action = audit_field_text(entry, "action");
        const auto field = [&entry](const char *key) {
            return shown_bytes(audit_field_text(entry, key));
        };
        rows.push_back({field("time"), field("program"), field("user"), field("host"),
                        action == "settings" ? translated("ustawienia") : shown_bytes(action),
                        field("mac"), field("model"), field("serial"), field("code"),
                        field("message"), shown_bytes(audit_summary(entry))});
    }
    wxString intro =
        file + wxS("\n") +
        wxString::Format(translated("Wpisów: %lu"), static_cast<unsigned long>(rows.size()));
    if (read.damaged > 0)
        intro += wxString::Format(translated("; pominięte uszkodzone wiersze: %lu"),
                                  static_cast<unsigned long>(read.damaged));
    TableDialog dialog(&frame, translated("Dziennik zmian"), intro,
                       {translated("czas (UTC)"), translated("program"), translated("użytkownik"),
                        translated("komputer"), translated("czynność"), translated("MAC"),
                        translated("typ"), translated("nr"), translated("kod"),
                        translated("komunikat"), translated("zmiany")},
                       rows, TableDialog::REPORT, translated("dziennik.csv"));
    dialog.ShowModal();
}

// The page "Wejścia" of model 615, the I/O module: the working mode of each
// of its eight inputs and, on blocks of version 2 or later, each input's
// name.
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

constexpr int GRID_COLUMNS = 3;
constexpr int GRID_ROW_GAP = 9;

}  // namespace

wxWindow *DialogConf::build_inputs_page(wxBookCtrlBase *book)
{
    wxPanel *page = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxTAB_TRAVERSAL | wxBORDER_NONE);
    wxBoxSizer *sizer = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer *modes =
        new wxStaticBoxSizer(wxVERTICAL, page, translated("Tryb pracy wejść"));
    wxStaticBox *box = modes->GetStaticBox();

    wxFlexGridSizer *grid = new wxFlexGridSizer(GRID_COLUMNS, GRID_ROW_GAP, 0);
    const wxSizerFlags cell = wxSizerFlags(0).Border(wxALL, 5).CentreVertical();
    const wxSizerFlags bare_cell = wxSizerFlags(0).Border(wxALL, 0).CentreVertical();
    grid->Add(new wxStaticText(box, wxID_ANY, wxEmptyString), bare_cell);
    grid->Add(new wxStaticText(box, wxID_ANY, translated("nazwa wejścia")), cell);
    grid->Add(new wxStaticText(box, wxID_ANY, translated("tryb pracy wejścia")), cell);

    const bool names = has_input_names(*record);
    wxArrayString known_modes;
    for (const char *item : INPUT_MODE_ITEMS)
        known_modes.Add(translated(item));
    for (int i = 0; i < INPUT_COUNT; ++i) {
        const unsigned number = static_cast<unsigned>(i + 1);
        grid->Add(new wxStaticText(box, wxID_ANY,
                                   wxString::Format(translated("Wejście #%u:"), number)),
                  cell);
        input_name_texts[i] = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                             wxDefaultSize, 0, wxDefaultValidator,
                                             wxString::Format("input_name%u", number));
        input_name_texts[i]->Enable(names);
        grid->Add(input_name_texts[i], cell);
        // A stored mode that this program does not know gets an item of its
        // own after the known ones, so that it is shown and kept.
        wxArrayString items = known_modes;
        const uint8_t code = record->settings[SETTINGS_INPUT_MODES + i];
        if (!input_mode_known(code))
            items.Add(unknown_code_item(translated(TEXT_UNKNOWN_CODE), code));
        // With the border of the other cells: without it the choice's right
        // edge runs into the static box's.
        grid->Add(new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, items, 0,
                               wxGenericValidator(&input_mode_index[i]),
                               wxString::Format("input_mode%u", number)),
                  cell);
    }
    modes->Add(grid, wxSizerFlags(0).Expand());
    modes->Add(new wxStaticText(box, wxID_ANY,
                                translated(names ? TEXT_INPUT_NAMES_HINT
                                                 : TEXT_INPUT_NAMES_NOT_STORED)),
               wxSizerFlags(0).Expand().Border(wxALL, 5));
    sizer->Add(modes, wxSizerFlags(0).Expand().Border(wxALL, 5));

    page->SetSizerAndFit(sizer);
    return page;
}

void DialogConf::load_inputs_page()
{
    const IoInputsValues values = io_inputs_values(*record);
    for (int i = 0; i < INPUT_COUNT; ++i) {
        input_mode_index[i] = values.mode_index[i];
        if (has_input_names(*record))
            input_name_texts[i]->ChangeValue(values.names[i]);
    }
}

void DialogConf::store_inputs_page(DeviceRecord *copy)
{
    IoInputsValues values;
    for (int i = 0; i < INPUT_COUNT; ++i) {
        values.mode_index[i] = input_mode_index[i];
        values.names[i] = input_name_texts[i]->GetValue();
    }
    apply_io_inputs_values(values, copy);
}

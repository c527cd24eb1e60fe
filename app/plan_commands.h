// The window's commands on many devices, with the apply file and the change
// log the command line shares (plan/): "Zapisz ustawienia…" writes the apply
// file of the selected rows (every row when none is selected); "Wczytaj
// ustawienia…" reads one, previews what differs and writes only that;
// "Adresy po kolei…" gives the selected rows static addresses in the list's
// order; "Dziennik zmian…" shows the log, newest first. Every write holds
// the device's lock and is logged, also when it fails.
#pragma once

class DeviceListView;
class MainFrame;

class PlanCommands {
public:
    PlanCommands(MainFrame &frame, DeviceListView &list) : frame(frame), list(list) {}

    // every_row: all rows, whatever is selected (the list's menu off the rows).
    void save_settings(bool every_row = false);
    void load_settings();
    void number_addresses();
    void show_change_log();

private:
    MainFrame &frame;
    DeviceListView &list;
};

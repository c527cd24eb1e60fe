// Command ids shared by the menu items, the tools, the list's context menu
// and the event tables.
#pragma once

constexpr int ID_DEVICE_LIST = 1;  // the list control's window id; row activation runs Configure
constexpr int ID_SEARCH = 2;
constexpr int ID_CONFIGURE = 3;
constexpr int ID_FIRMWARE = 5;
constexpr int ID_FIRMWARE_PARALLEL = 20;  // how many devices Firmware loads at once
constexpr int ID_SAVE_LIST = 6;  // the list's context menu: save the list as CSV
constexpr int ID_COPY_ALL = 7;   // the list's context menu off the rows: copy every row
constexpr int ID_SAVE_SETTINGS = 8;       // the apply file of the selected rows, or of every row
constexpr int ID_LOAD_SETTINGS = 9;       // an apply file: preview, then only what differs
constexpr int ID_NUMBER_ADDRESSES = 10;   // static addresses in sequence for the selected rows
constexpr int ID_CHANGE_LOG = 11;         // the change log, newest first
constexpr int ID_SAVE_ALL_SETTINGS = 12;  // off the rows: the settings of every row

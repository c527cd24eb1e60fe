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

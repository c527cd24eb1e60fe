#include "cli/settings_rules.h"
bool change_record(DeviceRecord *, const SettingsChange &, const PasswordTexts &, std::string *message)
{ *message = "wip"; return false; }

// What is wrong with the settings as given, said without stopping the run: a
// value that falls back (each keeps its fallback), a name that is no setting
// (with the nearest known name), where it came from when the TRACKENV file gave it.
#pragma once

#include <string>
#include <vector>

// The warning for one value of a known setting, or empty when it is taken as
// given. `value` is not empty.
std::string settingValueWarning(const std::string& name, const std::string& value);

// The known name nearest to `name` (a typing slip away), or empty.
std::string nearestSettingName(const std::string& name);

// Every warning for the environment as it is now (after the TRACKENV file):
// values that fall back and TRACK* names that are no setting.
std::vector<std::string> settingWarnings();

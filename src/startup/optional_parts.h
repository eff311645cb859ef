// The optional parts the settings ask for (a Hamlib rig, an RTL-SDR dongle, a
// SoapySDR device, MQTT) have their libraries opened at start: one that is
// missing stops the program at once, naming the package to install, as a
// setting that cannot work does, instead of a run without the part.
#pragma once

#include <string>

struct Settings;

// False with `error` ("MQTT (TRACKMQTT) needs the package libmosquitto1, ...")
// for the first part asked for whose library cannot be opened.
bool openAskedForLibraries(const Settings& s, std::string& error);

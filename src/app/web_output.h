// TRACKHTTP: the web view as one of the outputs (app/outputs.h opens, serves
// and closes it through these).
#pragma once

#include <string>

struct Settings;

// Starts the web view's server when TRACKHTTP is set and says its address (and
// a made token) on standard error. Empty, or why it cannot start (a bad
// address, a port in use, no token where one is needed).
std::string openWebOutput(const Settings& settings);
// Each main-loop pass: the pages' waiting actions, and what changed on screen.
void webOutputPass();
// Stops the server; nothing when none runs.
void closeWebOutput();

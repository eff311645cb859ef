// `callhound import` and `callhound export`: the name lists and channels of a
// system from the files other tools use, and back out in trunk-recorder's forms.
//
//     callhound import talkgroups|units|channels FILE SYSTEM [--dry-run] [--overwrite]
//     callhound export talkgroups|units SYSTEM [FILE]
//
// SYSTEM is the prefix of the files: "002a" for a standard system, "7eeb-" for an
// Extended Addressing network's names, "7eeb-243" for one of its sites (channels;
// its names are the network's). The files are written in the current folder as the
// program's own saves write them. Exit status: 0 written (or would be), 1 refused,
// 2 a usage error.
#pragma once

// True when the arguments ask for one of the list commands.
bool isListCommand(int argc, char** argv);
// Runs it; the exit status.
int runListCommand(int argc, char** argv);

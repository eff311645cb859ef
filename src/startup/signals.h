// Signals. A monitor left running unattended is stopped by signals more often
// than by its quit command, and what it has learned must not go with it:
//  - SIGTERM, SIGHUP (the terminal closing) and SIGINT end the program the way the
//    Q answer to the quit prompt does: the main loop sees the request at its next
//    pass and exits with status 0, so the exit clean-up saves the data files and
//    gives the terminal back. The handler itself only sets a flag; a second such
//    signal before the loop has acted ends the program at once, but once the exit
//    has begun later ones wait for its save.
//  - SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and every other signal whose default
//    action ends the program (SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, the real-time
//    signals...) give the terminal back (with async-signal-safe writes only) and
//    then take their default action.
//  - SIGPIPE and SIGXFSZ are ignored: a vanished reader or a file-size limit then
//    shows as a failed write that the writer reports, not as a silent death.
#pragma once

// Called once at start-up, before the terminal is taken over: the terminal's
// settings as they are now are the ones a crash restores.
void installSignalHandlers();

// The stop signal waiting to be acted on, or 0.
int stopSignalPending();
// Each pass of the main loop: ends the program as the Q answer does (exit status 0)
// when a stop signal has arrived.
void quitIfSignalled();
// From the start of the exit clean-up on: stop signals no longer end the program,
// so they cannot cut its save short.
void holdStopSignals();

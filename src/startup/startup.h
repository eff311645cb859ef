// The start-up sequence and the exit clean-up. Each step is its own function so
// that its rule can be exercised alone; startUp runs them in their order.
#pragma once

class ComPort;
class Scanner;

// Steps 1 to 16: settings, the outputs opened before the screen (the web view:
// a bad address or a port in use ends the start with the reason), screen, ports,
// scanner, capture, clean-up registered, edge timer programmed. The caller then
// enters the main loop.
void startUp(int argc, char** argv);

// The terminal renderer unless TRACKSCREEN=none or standard output is no terminal.
void chooseRenderer();
// Gives the terminal back once, however many exits ask for it.
void restoreTerminal();

// 43-row text mode, hidden cursor, no wrapping; exit status 1 when refused.
void setVideoMode();
// The scanner model named by scanTypeEnv (already upper-cased) on scannerPort, at
// `baud` or the model's default when 0. Sets scanTypeEnv to "None", "ar8000" or
// "<fail>" as the fallbacks say.
Scanner* createScanner(int baud);
// True when the edges come from a recording or from audio rather than a serial pin.
bool fileSourceChosen();
// TRACKSLICERPORT by the port rule; with a file source and no TRACKSLICERPORT, 0.
int slicerPortNumber();
// The slicer port: the scanner's own ComPort for the same number, else a new one.
ComPort* createSlicerPort(int number);
// The COM devices named by TRACKCOM1..4 handed to the serial lines.
void nameSerialDevices();
// Steps 6 to 15: scanner port, baud, model, park frequency, slicer pin, port and
// mode, capture set-up.
void openScannerAndSlicer();
// Step 15: capture handler, DTR off, RTS on, modem-status interrupt, IRQ gate.
void prepareCapture();
// Clean-up step 4: a shared port is closed once.
void closePorts();

// Registered with the run-time exit list; runs its steps once.
void atExitCleanup();

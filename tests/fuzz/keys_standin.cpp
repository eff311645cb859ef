// Until the key commands are part of the library: the main menu and the key
// handler that the option letters and the main loop call.
void showMainMenu(int) {}
void handleKey() {}

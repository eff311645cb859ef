#include "app/main_loop.h"
#include "lists/list_command.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
    // The list commands write files and end; the monitor is not started.
    if (isListCommand(argc, argv)) return runListCommand(argc, argv);
    startUp(argc, argv);
    mainLoop();
}

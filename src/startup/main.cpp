#include "app/main_loop.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
    startUp(argc, argv);
    mainLoop();
}

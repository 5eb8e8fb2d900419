// Process entry of the updater window.
#include "window/UpdaterMain.h"

int main(int argc, char** argv) {
    return RunUpdater(argc, argv);
}

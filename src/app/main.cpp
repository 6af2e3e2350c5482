// zubrel-regedit: the registry editor.
#include "app/entry.h"

int main(int argc, char** argv) {
    return zubrel::app::RunEditor(argc, argv);
}

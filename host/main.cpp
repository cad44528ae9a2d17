// The host process of the app: like a phone's host process it only loads the app library and
// starts it with the command line it was given.
#include "main/app_entry.h"

int main(int argc, char *argv[])
{
    return quilloraMain(argc, argv);
}

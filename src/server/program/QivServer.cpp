// The render server program: started by a render client with the base name of its shared
// segment and semaphore, the segment size and its instance number.
#include "server/FxServerProcess.h"

int main(int argc, char* argv[])
{
    return QivServerMain(argc, argv);
}

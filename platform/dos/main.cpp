// The program's start, as a DOS compiler's start-up code was: the host set
// up and the two questions answered (host::start), then the program's own
// main, renamed velk_main where it is built, and its end (host/ending.h).
#include "host/ending.h"
#include "host/start.h"

int velk_main();

int main(int argc, char **argv)
{
    host::start(argc, argv);
    // Through exit, as the program's own end would: in a web page a main
    // that returns after sleeping in the browser has nobody to hand its
    // status to.
    ending::end(velk_main() == 0 ? ending::Why::done : ending::Why::failed);
}

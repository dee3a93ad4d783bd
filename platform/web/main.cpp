// Entry of the web page's program: runs the program unchanged, then ends the
// run through exit, since a main that returns after sleeping in the browser
// has nobody left to hand its status to.
#include <cstdlib>

int velk_main();

int main()
{
    std::exit(velk_main());
}

// Process entry: everything happens in run_application. ORV_ORVAN_URL is the
// web application's origin, fixed when the program is built.
#include "lib/run_application.hpp"

int main() { return orv::lib::run_application(ORV_ORVAN_URL); }

// Entry point of the desktop program morvaquentis.
#include "lib/run.h"

int main() { mq::lib::run({.make_loop = mq::lib::make_headless_loop}); }

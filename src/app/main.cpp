// Entry point of the desktop program morvaquentis.
#include "app/window_loop.h"
#include "lib/run.h"

int main(int argc, char** argv) {
  mq::lib::run({.make_loop = [&argc, &argv] { return mq::app::make_window_loop(argc, argv); }});
}

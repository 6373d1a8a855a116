// quire: the run-time. Everything happens in run_quire; it ends through the orderly shutdown.
#include "startup/startup.h"

int main(int argc, char** argv) { return quire::run_quire(argc, argv); }

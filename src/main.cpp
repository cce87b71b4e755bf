#include "lib/run.h"

// app_entry: the process's entry does nothing but hand over to run().
int main(int argc, char** argv) { lib::run(argc, argv); }

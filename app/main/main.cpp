/*
 * Hands the command line to run_main and returns its result as the exit status.
 */
#include "app/startup.hpp"

int main(int argc, char** argv) { return q58::app::run_main(argc, argv); }

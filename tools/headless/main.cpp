/*
 * Hands the arguments to headless_runner::Run and returns its result as the exit status.
 */
#include "tools/headless/runner.h"

int main(int argc, char** argv) { return headless_runner::Run(argc, argv); }

/*
 * Hands the whole run to run_korvel and returns its result as the exit code.
 */
#include "startup.hpp"

int main() { return korvel::run_korvel(); }

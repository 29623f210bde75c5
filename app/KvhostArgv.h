// The command line read into a job description, with what can be said of
// the line alone (a value that does not read, a step nothing uses).
#pragma once

#include "app/KvhostJob.h"

// Reads the command line into *o; false (with a message) on a usage error.
// --help prints the usage and ends kvhost.
bool KvhostParseArgv(int argc, char** argv, SKvhostJob* o);

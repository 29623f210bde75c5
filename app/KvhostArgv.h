// The command line read into a job description, with what can be said of
// the line alone (a value that does not read, a step nothing uses).
#pragma once

#include "app/KvhostJob.h"

// Parses the command line; false (with a message) on a usage error.
bool KvhostParseArgv(int argc, char** argv, SKvhostJob* o);

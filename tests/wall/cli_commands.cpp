// Reached from the command line: the microscope object it drives.
#include "commands/microscope.h"

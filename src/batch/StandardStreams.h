#pragma once

// Makes sure descriptors 0, 1 and 2 are open, opening /dev/null onto any
// that is closed, so that no file the program opens later takes the place of
// a standard stream (and receives its text). Call first thing in main().
void ensureStandardStreamsOpen();

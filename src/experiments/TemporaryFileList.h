#pragma once

// The names of the temporary files that are still to be renamed or removed,
// kept where a signal handler can reach them: a program that dies of a
// signal removes them first.
class TemporaryFileList {
public:
    // Records the file `name` (copied; at most NAME_MAX bytes) in the open
    // directory `directory`, which must stay open until the name is
    // forgotten: the file is found there however that folder is renamed.
    // Returns its slot, or -1 when the name is too long or every slot is
    // taken; such a file is removed only on the ordinary paths.
    static int add(int directory, const char* name);
    // Forgets the name in `slot` (-1: nothing); the file itself is untouched.
    static void forget(int slot);
    // Unlinks every name recorded. Async-signal-safe.
    static void unlinkAll() noexcept;
};

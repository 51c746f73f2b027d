// Private temporary directories (node files, out-of-core factor files) and
// the re-entrant text of a time value.
#pragma once
#include <cstddef>
#include <ctime>

struct vntenv;

// Makes a new directory "<parent>/<prefix>XXXXXX" (the X's replaced to make
// the name unique) with permissions for the owner only, and stores its path
// in `path` (pathsize bytes).  A null parent means the work-directory
// parameter ("." when it is empty).  Returns 0, or -1422 after printing the
// report of 1422 with the path (the template when nothing was made).
int util_make_temp_dir(vntenv *env, const char *parent, const char *prefix, char *path, size_t pathsize);

// Removes an empty directory / deletes a file / restricts a file to its
// owner (0600).  Null paths are ignored; errors are ignored.
void util_rmdir(const char *path);
void util_unlink(const char *path);
void util_chmod_private(const char *path);

// The time as ctime_r writes it (24 characters and a newline) in `buf`,
// which must hold at least 26 bytes; a smaller buffer or a time the C
// library cannot express gives the empty text.  Returns buf.
char *util_ctime(time_t t, char *buf, size_t bufsize);

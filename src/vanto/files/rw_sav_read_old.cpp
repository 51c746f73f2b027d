// The older binary SAV layout: a length-prefixed header text beginning
// with "VANTO", then flat arrays in the writer's byte order. Only the
// header is recognised here; the body of such a file is refused as an
// incompatible format.
#include <cstdio>
#include <cstring>

#include "base/io_textstream.h"
#include "files/rw_model.h"
#include "files/rw_sav.h"

int rw_sav_read_old(vntenv *env, const char *filename, filemodel *) {
  if (!filename || !filename[0]) return 1421;
  int st = 0;
  FILE *f = io_open_compressed(env, filename, "rb", ".sav", 0, 1, &st);
  if (!f) return st ? st : 1423;
  unsigned char len = 0;
  char head[256] = {};
  bool text = std::fread(&len, 1, 1, f) == 1 && len > 0 && std::fread(head, 1, len, f) == len;
  io_close_compressed(filename, &f);
  if (!text) {
    if (len > 0) return 1561;  // the header text runs past the end
  }
  int code = text && len >= 5 && std::memcmp(head, "VANTO", 5) == 0 ? 1563 : 1560;
  io_print_file_error(env, code, filename);
  return -code;
}

// SAV files by name: opening the write and read streams (compressed names in
// process), the header element, the reader switch and the format test.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/env.h"
#include "base/io_textstream.h"
#include "base/mem.h"
#include "sav/sav_ber.h"
#include "sav/sav_codec.h"

namespace {

constexpr const char *kTitle = "VANTO binary SAV file";
constexpr int kWriteVersion = 1;
constexpr int kNotSav = VNTERR_NOT_SAV_FILE;

}  // namespace

int sav_open_write(vntenv *env, const char *filename, savcodec *c) {
  *c = savcodec{};
  c->env = env;
  c->version = kWriteVersion;
  // The FILE of a compressed name has no descriptor: the stream works on the
  // FILE itself and leaves closing it to sav_close_write.
  c->fp = io_open_compressed_write(filename, "wb", 1);
  if (!c->fp) return VNTERR_FAIL_OPEN_WRITE;
  c->writer = ber_writer_open_file(c->fp);
  if (!c->writer) {
    io_close_compressed(filename, &c->fp);
    return VNTERR_FAIL_OPEN_WRITE;
  }
  return 0;
}

int sav_close_write(savcodec *c) {
  int st = ber_writer_close(c->writer) ? VNTERR_SAV_FILE_WRITE : 0;
  c->writer = nullptr;
  if (io_close_compressed(nullptr, &c->fp) && !st) st = VNTERR_SAV_FILE_WRITE;
  return st;
}

int sav_open_read(vntenv *env, const char *filename, savcodec *c) {
  *c = savcodec{};
  c->env = env;
  c->version = 1;
  if (!filename || !filename[0]) return VNTERR_NO_FILENAME;
  int st = 0;
  c->fp = io_open_compressed(env, filename, "rb", ".sav", 0, 1, &st);
  if (st) {
    io_close_compressed(filename, &c->fp);
    return st;
  }
  if (!c->fp) return VNTERR_FAIL_OPEN_READ;
  c->reader = ber_reader_open_file(c->fp);
  if (!c->reader) {
    io_close_compressed(filename, &c->fp);
    return VNTERR_FAIL_OPEN_READ;
  }
  return 0;
}

int sav_close_read(savcodec *c) {
  ber_reader_close(c->reader);
  c->reader = nullptr;
  c->depth = 0;
  return io_close_compressed(nullptr, &c->fp);
}

int sav_write_header(savcodec *c) {
  int st = sav_begin_element(c, SAV_TAG_HEADER);
  if (!st) st = sav_write_int(c, c->version);
  if (!st) st = sav_write_string(c, kTitle);
  if (!st) st = sav_write_string(c, env_version_string());
  if (!st) st = sav_end_element(c, SAV_TAG_HEADER);
  return st;
}

int sav_read_header(savcodec *c) {
  char *title = nullptr, *build = nullptr;
  int st = sav_read_begin_element(c, SAV_TAG_HEADER);
  if (!st) st = sav_read_int(c, &c->version);
  if (!st) st = sav_read_string(c, &title);
  if (!st) st = sav_read_string(c, &build);
  if (!st) st = sav_read_end_element(c, SAV_TAG_HEADER);
  if (!st && (c->version <= 0 || !title || std::strcmp(title, kTitle) != 0)) st = kNotSav;
  mem_free(&title);
  mem_free(&build);
  return st;
}

int sav_file_version() {
  const char *v = std::getenv("VANTO_SAVFILE_VERSION");
  if (!v) return 1;
  char *rest = nullptr;
  errno = 0;
  long n = std::strtol(v, &rest, 10);
  if (*rest != '\0' || n < 0) return 1;
  return n > INT32_MAX || errno == ERANGE ? INT32_MAX : int(n);
}

int sav_is_sav_file(vntenv *env, const char *filename) {
  if (!filename || !filename[0]) return 0;
  int st = 0;
  FILE *fp = io_open_compressed(env, filename, "rb", ".sav", 0, 1, &st);
  if (!fp || st) {
    io_close_compressed(filename, &fp);
    return 0;
  }
  // Only the identifier and length octets are looked at: a SAV file cut
  // short is still taken for one, so that its reader reports the missing
  // data.
  int yes = 0;
  if (berreader *r = ber_reader_open_file(fp)) {
    int cls = 0, constructed = 0;
    uint32_t tag = 0;
    int64_t len = 0;
    yes = ber_read_header(r, -1, &cls, &constructed, &tag, &len, 1) == BER_OK && cls == BER_APPLICATION &&
          tag == SAV_TAG_FILE && constructed;
    ber_reader_close(r);
  }
  io_close_compressed(filename, &fp);
  return yes;
}

// Encoded text streams and the file-level services of the readers and
// writers.  Compressed files are handled in-process: the zlib and libbz2
// codecs sit behind a FILE made with fopencookie, so the stream and every
// caller see an ordinary FILE whatever the file's compression.
#include "base/io_textstream.h"

#include <bzlib.h>
#include <sys/stat.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <zlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <new>

#include "base/env.h"
#include "base/err.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/util_numfmt.h"

namespace {

constexpr int IO_NO_MEMORY = VNTERR_NO_MEMORY;
constexpr int IO_BAD_ARGUMENT = VNTERR_BAD_ARGUMENT;
constexpr int IO_NULL_POINTER = VNTERR_NULL_POINTER;
constexpr int IO_SHORT_ARRAY = VNTERR_NEGATIVE_SURPLUS;
constexpr int IO_CONVERSION = VNTERR_ENCODING_CONVERSION;
constexpr int IO_NO_FILENAME = VNTERR_NO_FILENAME;
constexpr int IO_OPEN_WRITE = VNTERR_FAIL_OPEN_WRITE;
constexpr int IO_OPEN_READ = VNTERR_FAIL_OPEN_READ;
constexpr int IO_FILE_IO = VNTERR_FILE_IO;
constexpr int IO_OVERFLOW = VNTERR_OVERFLOW;

constexpr size_t IO_RAW = 32;                 // encoded bytes per chunk
constexpr int32_t IO_WIDE = 64;               // UTF-16 units from one chunk
constexpr int32_t IO_WIDE_NFC = 3 * IO_WIDE;  // NFC may expand up to three times
constexpr size_t IO_TEXT = 4 * IO_WIDE_NFC;   // UTF-8 of the normalised units
constexpr size_t IO_ZBUF = 16384;             // compressed bytes per codec transfer
constexpr size_t IO_BLOCK = 65536;            // read-ahead of a plain file opened for reading
constexpr int64_t IO_PIECE = 8192;            // piece of io_read_long_line

// ---- in-process codecs behind a FILE ----------------------------------------

struct io_zcookie {
  int kind;  // 1 gzip, 2 bzip2
  int writing;
  FILE *under;
  z_stream z;
  bz_stream b;
  int inited;
  int ended;      // reading: the current member is complete
  int under_eof;  // reading: the compressed file is exhausted
  int seen;       // reading: some compressed bytes were read
  int failed;
  unsigned char *next;
  size_t avail;
  unsigned char buf[IO_ZBUF];
};

bool io_z_init(io_zcookie *k) {
  if (k->kind == 1) {
    int r = k->writing ? deflateInit2(&k->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY)
                       : inflateInit2(&k->z, 15 + 16);
    k->inited = r == Z_OK;
  } else {
    int r = k->writing ? BZ2_bzCompressInit(&k->b, 9, 0, 0) : BZ2_bzDecompressInit(&k->b, 0, 0);
    k->inited = r == BZ_OK;
  }
  return k->inited != 0;
}

void io_z_end(io_zcookie *k) {
  if (!k->inited) return;
  if (k->kind == 1)
    k->writing ? deflateEnd(&k->z) : inflateEnd(&k->z);
  else
    k->writing ? BZ2_bzCompressEnd(&k->b) : BZ2_bzDecompressEnd(&k->b);
  k->inited = 0;
}

ssize_t io_z_fail(io_zcookie *k) {
  k->failed = 1;
  errno = EIO;
  return -1;
}

// Decompresses at least one byte, or reports the end of the data (0), or a
// damaged or truncated input (-1).  Concatenated members are read in turn.
ssize_t io_z_read(void *c, char *out, size_t n) {
  auto *k = static_cast<io_zcookie *>(c);
  if (k->failed) return io_z_fail(k);
  size_t produced = 0;
  while (produced == 0 && n > 0) {
    if (k->avail == 0) {
      if (!k->under_eof) {
        size_t r = std::fread(k->buf, 1, IO_ZBUF, k->under);
        if (r == 0) {
          if (std::ferror(k->under)) return io_z_fail(k);
          k->under_eof = 1;
        } else {
          k->next = k->buf;
          k->avail = r;
          k->seen = 1;
        }
        continue;
      }
      // The compressed data ends: cleanly only after a complete member.
      if (!k->seen || !k->ended) return io_z_fail(k);
      return 0;
    }
    if (k->ended) {  // another member follows
      int r = k->kind == 1 ? inflateReset(&k->z) : Z_OK;
      if (k->kind == 2) {
        io_z_end(k);
        if (!io_z_init(k)) return io_z_fail(k);
      }
      if (r != Z_OK) return io_z_fail(k);
      k->ended = 0;
    }
    size_t before_out = n - produced;
    if (k->kind == 1) {
      k->z.next_in = k->next;
      k->z.avail_in = uInt(k->avail);
      k->z.next_out = reinterpret_cast<Bytef *>(out + produced);
      k->z.avail_out = uInt(before_out);
      int r = inflate(&k->z, Z_NO_FLUSH);
      k->next = k->z.next_in;
      k->avail = k->z.avail_in;
      produced += before_out - k->z.avail_out;
      if (r == Z_STREAM_END)
        k->ended = 1;
      else if (r != Z_OK && !(r == Z_BUF_ERROR && k->avail == 0))
        return io_z_fail(k);
    } else {
      k->b.next_in = reinterpret_cast<char *>(k->next);
      k->b.avail_in = unsigned(k->avail);
      k->b.next_out = out + produced;
      k->b.avail_out = unsigned(before_out);
      int r = BZ2_bzDecompress(&k->b);
      k->next = reinterpret_cast<unsigned char *>(k->b.next_in);
      k->avail = k->b.avail_in;
      produced += before_out - k->b.avail_out;
      if (r == BZ_STREAM_END)
        k->ended = 1;
      else if (r != BZ_OK)
        return io_z_fail(k);
    }
  }
  return ssize_t(produced);
}

bool io_z_put(io_zcookie *k, size_t n) { return n == 0 || std::fwrite(k->buf, 1, n, k->under) == n; }

// Runs the compressor over the input (or finishes it) and writes its output.
bool io_z_compress(io_zcookie *k, const char *data, size_t n, bool finish) {
  if (k->kind == 1) {
    k->z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    k->z.avail_in = uInt(n);
    for (;;) {
      k->z.next_out = k->buf;
      k->z.avail_out = uInt(IO_ZBUF);
      int r = deflate(&k->z, finish ? Z_FINISH : Z_NO_FLUSH);
      if (r == Z_STREAM_ERROR) return false;
      if (!io_z_put(k, IO_ZBUF - k->z.avail_out)) return false;
      if (finish ? r == Z_STREAM_END : (k->z.avail_in == 0 && k->z.avail_out != 0)) return true;
    }
  }
  k->b.next_in = const_cast<char *>(data);
  k->b.avail_in = unsigned(n);
  for (;;) {
    k->b.next_out = reinterpret_cast<char *>(k->buf);
    k->b.avail_out = unsigned(IO_ZBUF);
    int r = BZ2_bzCompress(&k->b, finish ? BZ_FINISH : BZ_RUN);
    if (r < 0) return false;
    if (!io_z_put(k, IO_ZBUF - k->b.avail_out)) return false;
    if (finish ? r == BZ_STREAM_END : k->b.avail_in == 0) return true;
  }
}

ssize_t io_z_write(void *c, const char *data, size_t n) {
  auto *k = static_cast<io_zcookie *>(c);
  if (k->failed) return io_z_fail(k);
  // Large writes go in slices that the codecs' 32-bit counters hold.
  for (size_t done = 0; done < n;) {
    size_t part = n - done > (1u << 30) ? (1u << 30) : n - done;
    if (!io_z_compress(k, data + done, part, false)) return io_z_fail(k);
    done += part;
  }
  return ssize_t(n);
}

int io_z_close(void *c) {
  auto *k = static_cast<io_zcookie *>(c);
  bool ok = !k->failed;
  if (k->writing && ok) ok = io_z_compress(k, nullptr, 0, true) && std::fflush(k->under) == 0;
  io_z_end(k);
  if (std::fclose(k->under) != 0 && k->writing) ok = false;
  mem_free(&k);
  return ok ? 0 : -1;
}

// Wraps an open file in a codec FILE; the file is closed on failure.
FILE *io_z_wrap(FILE *under, int kind, int writing) {
  auto *k = static_cast<io_zcookie *>(mem_calloc(1, sizeof(io_zcookie)));
  if (!k) {
    std::fclose(under);
    errno = ENOMEM;
    return nullptr;
  }
  k->kind = kind;
  k->writing = writing;
  k->under = under;
  if (!io_z_init(k)) {
    std::fclose(under);
    mem_free(&k);
    errno = ENOMEM;
    return nullptr;
  }
  cookie_io_functions_t fns = {};
  if (writing)
    fns.write = io_z_write;
  else
    fns.read = io_z_read;
  fns.close = io_z_close;
  FILE *f = fopencookie(k, writing ? "w" : "r", fns);
  if (!f) {
    io_z_end(k);
    std::fclose(under);
    mem_free(&k);
  }
  return f;
}

// fopen that refuses directories (which open for reading on this platform
// but fail on the first read).
FILE *io_fopen_file(const char *name, const char *mode) {
  FILE *f = std::fopen(name, mode);
  if (!f) return nullptr;
  struct stat sb;
  if (fstat(fileno(f), &sb) == 0 && S_ISDIR(sb.st_mode)) {
    std::fclose(f);
    errno = EISDIR;
    return nullptr;
  }
  return f;
}

bool io_ends_with_nocase(const char *s, const char *suffix) {
  size_t n = std::strlen(s), m = std::strlen(suffix);
  if (m > n) return false;
  return strcasecmp(s + n - m, suffix) == 0;
}

}  // namespace

// ---- files by name -------------------------------------------------------------

int io_compression_kind(const char *name) {
  if (!name) return 0;
  size_t n = std::strlen(name);
  if (n < 3) return 0;
  if (n >= 4 && io_ends_with_nocase(name, ".bz2")) return 2;
  if (io_ends_with_nocase(name, ".gz")) return 1;
  if (name[n - 2] == '.' && name[n - 1] == 'Z') return 1;
  return 0;
}

void io_print_file_error(vntenv *env, int code, const char *path) {
  if (!env || !env_handle_ok(env)) return;
  const char *t = err_lookup(env, code);
  if (!t) t = "Unknown error code";
  // The path is inserted as text, never used as a format.
  const char *hole = std::strstr(t, "%s");
  char line[4096 + 256];
  if (hole)
    std::snprintf(line, sizeof line, "VANTO Error %5d: %.*s%s%s.\n", code, int(hole - t), t, path ? path : "",
                  hole + 2);
  else
    std::snprintf(line, sizeof line, "VANTO Error %5d: %s.\n", code, t);
  msg_print(env->errch, "%s", line);
}

// Opens a compressed name for reading through its decompressor.  LZW input
// (the old compress format, magic 1F 9D) is not read: it is refused as
// unreadable.
static FILE *io_open_decompressing(const char *name, int kind) {
  FILE *f = io_fopen_file(name, "rb");
  if (!f) return nullptr;
  if (kind == 1) {
    int c0 = std::fgetc(f), c1 = std::fgetc(f);
    if (c0 == 0x1F && c1 == 0x9D) {
      std::fclose(f);
      return nullptr;
    }
    std::rewind(f);
  }
  return io_z_wrap(f, kind, 0);
}

FILE *io_open_compressed(vntenv *env, const char *name, const char *mode, const char *ext, int exact, int compress,
                         int *status) {
  int dummy = 0;
  if (!status) status = &dummy;
  if (!name || !*name) {
    *status = IO_NO_FILENAME;
    return nullptr;
  }
  if (!mode) mode = "r";
  int kind = compress ? io_compression_kind(name) : 0;
  if (kind) {
    errno = 0;
    FILE *f = io_open_decompressing(name, kind);
    if (!f && errno == ENOMEM) {
      *status = IO_NO_MEMORY;
    } else if (!f) {
      io_print_file_error(env, IO_OPEN_READ, name);
      *status = -IO_OPEN_READ;
    }
    return f;
  }
  FILE *f = io_fopen_file(name, mode);
  if (f) return f;
  if (exact || !ext || !*ext || io_ends_with_nocase(name, ext)) {
    io_print_file_error(env, IO_OPEN_READ, name);
    *status = -IO_OPEN_READ;
    return nullptr;
  }
  size_t n = std::strlen(name), m = std::strlen(ext);
  char *longer = static_cast<char *>(mem_alloc(n + m + 1));
  if (!longer) {
    *status = IO_NO_MEMORY;
    return nullptr;
  }
  std::memcpy(longer, name, n);
  std::memcpy(longer + n, ext, m + 1);
  f = io_fopen_file(longer, mode);
  if (!f) {
    io_print_file_error(env, IO_OPEN_READ, name);
    io_print_file_error(env, IO_OPEN_READ, longer);
    *status = -IO_OPEN_READ;
  }
  mem_free(&longer);
  return f;
}

FILE *io_open_compressed_write(const char *name, const char *mode, int compress) {
  if (!name || !*name) return nullptr;
  int kind = compress ? io_compression_kind(name) : 0;
  if (kind) {
    FILE *f = std::fopen(name, "wb");
    return f ? io_z_wrap(f, kind, 1) : nullptr;
  }
  return std::fopen(name, mode ? mode : "w");
}

int io_close_compressed(const char *, FILE **fp) { return io_close_file(fp); }

int io_close_file(FILE **fp) {
  if (!fp || !*fp) return 0;
  int bad = std::fflush(*fp) != 0;
  bad |= std::fclose(*fp) != 0;
  *fp = nullptr;
  return bad ? IO_FILE_IO : 0;
}

int io_file_is_xml(vntenv *env, const char *name, const char *ext) {
  int st = 0;
  FILE *f = io_open_compressed(env, name, "rb", ext, 0, 1, &st);
  if (!f) return 0;
  int c;
  do c = std::fgetc(f);
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v');
  io_close_compressed(name, &f);
  return c == '<';
}

// ---- text streams ----------------------------------------------------------------

struct textstream {
  FILE *file;
  int owns_file;
  int zkind;  // 0 plain, 1 gzip, 2 bzip2 (through the in-process codec)
  char raw[IO_RAW];
  uint64_t raw_fill;
  char text[IO_TEXT];
  const char *tbase;  // reading: where the text lies (text, or the read-ahead block)
  uint64_t text_pos;  // reading: first byte of text not yet handed out (from tbase)
  uint64_t text_fill;
  uint64_t text_cap;
  UConverter *converter;
  UChar wide[IO_WIDE];
  UChar wide_nfc[IO_WIDE_NFC];
  uint64_t wide_cap;
  char mode;
  int error;
  int at_eof;  // reading: file and converter exhausted
  int ascii_ok;
  int utf8;
  char *name;
  // Reading a plain file: the file is read in blocks of IO_BLOCK bytes and
  // the 32-byte chunks are taken from the block.  A run of chunks that are
  // all ASCII (no zero byte) is handed out in place as one text: converting
  // them one by one would give the same bytes.  Such a run keeps the chunk
  // borders at every 32 bytes from its start, so that it can be cut back to
  // the current chunk where a chunk-by-chunk reader would stand.
  int blk_ok;       // the stream may read ahead (a plain file it opened for reading)
  int blk_done;     // the last fill of the block came back short (end of the file or an error)
  int in_block;     // the text is a run of ASCII chunks inside the block
  int pending;      // the converter holds bytes of an unfinished character
  int chunk_ahead;  // in a run, at a chunk border: the chunk after it counts as fetched
  char *blk;
  size_t blk_pos, blk_len;
};

void io_set_error(textstream *ts, int status) {
  if (!ts || status == 0) return;
  if (ts->error == 0 || (!is_error(ts->error) && is_error(status))) ts->error = status;
}

static int io_record(textstream *ts, int status) {
  io_set_error(ts, status);
  return status;
}

static void io_free_stream(textstream **tsp) {
  textstream *ts = *tsp;
  if (ts->converter) ucnv_close(ts->converter);
  mem_free(&ts->name);
  mem_free(&ts->blk);
  mem_free(tsp);
}

int io_open(vntenv *env, const char *path, FILE *fp, const char *mode, const char *ext, const char *encoding, int exact,
            int compress, textstream **out) {
  if (!out) return IO_NULL_POINTER;
  *out = nullptr;
  auto *ts = static_cast<textstream *>(mem_calloc(1, sizeof(textstream)));
  if (!ts) return IO_NO_MEMORY;
  int status = 0;
  if (!fp && !mode) {
    status = IO_BAD_ARGUMENT;  // never guess a direction: writing would truncate
  } else if (fp) {
    ts->file = fp;
    ts->owns_file = 0;
    ts->mode = 0;
  } else if (mode[0] == 'r') {
    if (!path || !*path) {
      status = IO_NO_FILENAME;
    } else {
      ts->file = io_open_compressed(env, path, mode, ext, exact, compress, &status);
      if (ts->file && status == 0) {
        ts->zkind = compress ? io_compression_kind(path) : 0;
        ts->mode = 'r';
      } else if (status == 0) {
        status = -IO_OPEN_READ;
      }
    }
  } else {
    errno = 0;
    ts->file = io_open_compressed_write(path, mode, compress);
    if (ts->file) {
      ts->zkind = compress ? io_compression_kind(path) : 0;
      ts->mode = 'w';
    } else {
      status = errno == ENOMEM ? IO_NO_MEMORY : IO_OPEN_WRITE;
    }
  }
  if (status == 0 && !fp) ts->owns_file = 1;
  if (status == 0) {
    size_t n = (!fp && path) ? std::strlen(path) : 0;
    ts->name = static_cast<char *>(mem_alloc(n + 1));
    if (!ts->name) {
      status = IO_NO_MEMORY;
    } else {
      if (n) std::memcpy(ts->name, path, n);
      ts->name[n] = '\0';
    }
  }
  if (status == 0) {
    UErrorCode err = U_ZERO_ERROR;
    ts->converter = util_open_converter(encoding, &err);
    if (!ts->converter) {
      status = IO_CONVERSION;
    } else {
      // Bytes that are not text in the file's encoding, and characters the
      // encoding cannot hold, are errors rather than silent substitutions.
      ucnv_setToUCallBack(ts->converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
      ucnv_setFromUCallBack(ts->converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
      if (U_FAILURE(err)) status = IO_CONVERSION;
      ts->ascii_ok = util_converter_ascii_compatible(ts->converter);
      ts->utf8 = util_converter_is_utf8(ts->converter);
    }
  }
  ts->wide_cap = IO_WIDE;
  ts->text_cap = IO_TEXT;
  ts->tbase = ts->text;
  if (status == 0 && ts->owns_file && ts->mode == 'r' && ts->zkind == 0) {
    // Only a regular file is read ahead: a pipe or a device by name gives
    // its bytes as they come, as a chunk-by-chunk read takes them.
    struct stat sb;
    // Without memory for the block the file is read chunk by chunk.
    if (fstat(fileno(ts->file), &sb) == 0 && S_ISREG(sb.st_mode)) ts->blk = static_cast<char *>(mem_alloc(IO_BLOCK));
    ts->blk_ok = ts->blk != nullptr;
  }
  if (status != 0) {
    if (ts->owns_file && ts->file) std::fclose(ts->file);
    ts->file = nullptr;
    io_free_stream(&ts);
    return status;
  }
  *out = ts;
  return 0;
}

int io_close(vntenv *, vntchannel *, textstream **tsp, int status) {
  if (!tsp || !*tsp) return status;
  textstream *ts = *tsp;
  if (ts->owns_file && ts->file) {
    // A failed close means lost output (a full device, a failed compressor)
    // or a damaged compressed input: never success.
    if (std::fclose(ts->file) != 0) io_set_error(ts, IO_FILE_IO);
    ts->file = nullptr;
  }
  if (status == 0 || (!is_error(status) && is_error(ts->error))) status = ts->error;
  io_free_stream(tsp);
  return status;
}

static bool io_on_stdin(const textstream *ts) { return ts->file == stdin && !ts->owns_file; }

// Fills the read-ahead block anew after the bytes from blk_pos on, which
// move to its front.  Never reads again after a short fill: the FILE's
// end-of-file and error flags stay as that fill left them.
static void io_block_fill(textstream *ts) {
  const size_t keep = ts->blk_len - ts->blk_pos;
  if (keep && ts->blk_pos) std::memmove(ts->blk, ts->blk + ts->blk_pos, keep);
  ts->blk_pos = 0;
  ts->blk_len = keep;
  if (ts->blk_done) return;
  const size_t got = std::fread(ts->blk + keep, 1, IO_BLOCK - keep, ts->file);
  ts->blk_len += got;
  if (got < IO_BLOCK - keep) ts->blk_done = 1;
}

// Up to `want` bytes of the file, as fread gives them: fewer only at the end
// of the file or on an error, with the FILE's flags telling which.
static size_t io_fetch(textstream *ts, char *dst, size_t want) {
  if (!ts->blk_ok) return std::fread(dst, 1, want, ts->file);
  size_t got = 0;
  while (got < want) {
    if (ts->blk_pos == ts->blk_len) {
      if (ts->blk_done) break;
      io_block_fill(ts);
      if (ts->blk_len == 0) break;
    }
    size_t n = ts->blk_len - ts->blk_pos;
    if (n > want - got) n = want - got;
    std::memcpy(dst + got, ts->blk + ts->blk_pos, n);
    ts->blk_pos += n;
    got += n;
  }
  return got;
}

// Cuts a run of ASCII chunks back to its current chunk: the chunks after it
// go back to the block, unread, so that the stream stands where a chunk by
// chunk reader stands (io_read_char and io_read_raw read on from there).
static void io_leave_block(textstream *ts) {
  if (!ts->in_block) return;
  const uint64_t end = ts->text_pos + ts->text_fill;
  // The end of the current chunk; at a border, the chunk after it when a
  // chunk-by-chunk reader has already fetched it (chunk_ahead).
  uint64_t keep = (ts->text_pos + IO_RAW - 1) / IO_RAW * IO_RAW;
  if (ts->chunk_ahead && keep == ts->text_pos && keep < end) keep += IO_RAW;
  ts->chunk_ahead = 0;
  ts->blk_pos -= size_t(end - keep);
  ts->text_fill = keep - ts->text_pos;
  ts->in_block = 0;
  // The rest of the chunk moves to the stream's own text, so that later
  // fills of the block cannot touch it.
  std::memcpy(ts->text, ts->tbase + ts->text_pos, size_t(ts->text_fill));
  ts->tbase = ts->text;
  ts->text_pos = 0;
}

// True for IO_RAW bytes that are all ASCII and none of them zero: a chunk
// that a refill would hand out unchanged.
static bool io_ascii_chunk(const char *p) {
  uint64_t w[IO_RAW / 8];
  std::memcpy(w, p, sizeof w);
  uint64_t high = 0, zero = 0;
  for (uint64_t x : w) {
    high |= x;
    zero |= (x - 0x0101010101010101ull) & ~x;
  }
  return ((high | zero) & 0x8080808080808080ull) == 0;
}

// In place of a refill when nothing is held back (no raw bytes, no part of a
// character in the converter) under an ASCII-compatible converter: the run
// of whole ASCII chunks at the block's position becomes the text.  False
// when the next chunk is not one (the refill then takes it).
static bool io_ascii_run(textstream *ts) {
  if (!ts->blk || ts->raw_fill || ts->pending || !ts->ascii_ok) return false;
  if (ts->blk_len - ts->blk_pos < IO_RAW) io_block_fill(ts);
  size_t n = 0;
  const size_t avail = ts->blk_len - ts->blk_pos;
  while (n + IO_RAW <= avail && io_ascii_chunk(ts->blk + ts->blk_pos + n)) n += IO_RAW;
  if (n == 0) return false;
  ts->tbase = ts->blk + ts->blk_pos;
  ts->text_pos = 0;
  ts->text_fill = n;
  ts->blk_pos += n;
  ts->in_block = 1;
  ts->chunk_ahead = 1;  // the run stands for a refill: its first chunk is fetched
  return true;
}

// Reads up to `want` more encoded bytes and converts what it can into text
// (text is empty on entry).
static int io_refill(textstream *ts, size_t want) {
  if (want > IO_RAW - ts->raw_fill) want = IO_RAW - ts->raw_fill;
  size_t got = want ? io_fetch(ts, ts->raw + ts->raw_fill, want) : 0;
  ts->raw_fill += got;
  if (got < want && std::ferror(ts->file)) return IO_FILE_IO;
  const bool eof = got < want && std::feof(ts->file);
  ts->tbase = ts->text;
  ts->in_block = 0;
  ts->chunk_ahead = 0;
  ts->text_pos = 0;
  ts->text_fill = 0;
  UErrorCode err = U_ZERO_ERROR;
  if (ts->ascii_ok && util_is_ascii_prefix(ts->raw, int64_t(ts->raw_fill)) && !std::memchr(ts->raw, 0, ts->raw_fill) &&
      ucnv_toUCountPending(ts->converter, &err) == 0) {
    std::memcpy(ts->text, ts->raw, ts->raw_fill);
    ts->text_fill = ts->raw_fill;
    ts->raw_fill = 0;
    ts->pending = 0;
    if (eof) ts->at_eof = 1;
    return 0;
  }
  err = U_ZERO_ERROR;
  const char *src = ts->raw;
  UChar *tgt = ts->wide;
  ucnv_toUnicode(ts->converter, &tgt, ts->wide + IO_WIDE, &src, ts->raw + ts->raw_fill, nullptr, eof, &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) err = U_ZERO_ERROR;
  if (U_FAILURE(err)) return IO_CONVERSION;
  {
    UErrorCode perr = U_ZERO_ERROR;
    ts->pending = ucnv_toUCountPending(ts->converter, &perr) != 0 || U_FAILURE(perr);
  }
  size_t left = size_t(ts->raw + ts->raw_fill - src);
  std::memmove(ts->raw, src, left);
  ts->raw_fill = left;
  if (eof && left == 0) ts->at_eof = 1;
  int32_t nwide = int32_t(tgt - ts->wide);
  if (nwide == 0) return 0;
  const UNormalizer2 *nfc = unorm2_getNFCInstance(&err);
  int32_t nn = U_SUCCESS(err) ? unorm2_normalize(nfc, ts->wide, nwide, ts->wide_nfc, IO_WIDE_NFC, &err) : 0;
  if (U_FAILURE(err)) return IO_CONVERSION;
  int32_t len = 0;
  u_strToUTF8(ts->text, int32_t(IO_TEXT), &len, ts->wide_nfc, nn, &err);
  if (U_FAILURE(err) || len > int32_t(IO_TEXT)) return IO_CONVERSION;
  ts->text_fill = uint64_t(len);
  return 0;
}

// One code point from a FILE byte by byte, never reading past the character
// (the stream over the process's standard input).
static int io_read_char_bytes(textstream *ts, int32_t *cp) {
  *cp = -1;
  int c = std::fgetc(ts->file);
  if (c == EOF) return std::ferror(ts->file) ? IO_FILE_IO : 0;
  if (ts->ascii_ok && c < 0x80) {
    *cp = c;
    return 0;
  }
  auto more = [&](unsigned char *b, int n) -> int {
    for (int i = 0; i < n; ++i) {
      int d = std::fgetc(ts->file);
      if (d == EOF) return std::ferror(ts->file) ? IO_FILE_IO : IO_CONVERSION;
      b[i] = (unsigned char)d;
    }
    return 0;
  };
  unsigned char b[8];
  b[0] = (unsigned char)c;
  if (ts->utf8) {
    int n = c >= 0xF8 ? -1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (n < 0) return IO_CONVERSION;
    if (int st = more(b + 1, n - 1)) return st;
    uint32_t v;
    if (util_utf8_decode(b, size_t(n), &v) != n) return IO_CONVERSION;
    *cp = int32_t(v);
    return 0;
  }
  for (int n = 1; n <= 8; ++n) {
    UErrorCode err = U_ZERO_ERROR;
    UChar u[18];
    int32_t nu = ucnv_toUChars(ts->converter, u, 18, reinterpret_cast<const char *>(b), n, &err);
    if (U_SUCCESS(err) && nu > 0) {
      UChar v[18];
      const UNormalizer2 *nfc = unorm2_getNFCInstance(&err);
      int32_t nv = unorm2_normalize(nfc, u, nu, v, 18, &err);
      if (U_FAILURE(err) || nv < 1) return IO_CONVERSION;
      UChar32 ch;
      int32_t i = 0;
      U16_NEXT(v, i, nv, ch);
      *cp = ch;
      return 0;
    }
    ucnv_resetToUnicode(ts->converter);
    if (n == 8) break;
    if (int st = more(b + n, 1)) return st;
  }
  return IO_CONVERSION;
}

int io_read_char(textstream *ts, int32_t *cp) {
  if (!ts || !cp) return IO_NULL_POINTER;
  *cp = -1;
  if (io_on_stdin(ts)) return io_record(ts, io_read_char_bytes(ts, cp));
  io_leave_block(ts);
  while (ts->text_fill == 0) {
    if (ts->at_eof) return 0;
    if (int st = io_refill(ts, 6)) return io_record(ts, st);
  }
  const unsigned char *p = reinterpret_cast<const unsigned char *>(ts->tbase + ts->text_pos);
  uint32_t v;
  int n = util_utf8_decode(p, size_t(ts->text_fill), &v);
  if (n == 0) {  // cannot happen for converter output; take the byte as it is
    n = 1;
    v = p[0];
  }
  ts->text_pos += uint64_t(n);
  ts->text_fill -= uint64_t(n);
  *cp = int32_t(v);
  return 0;
}

static int io_read_line_stdin(char *buf, int64_t size, int64_t *len, textstream *ts) {
  int64_t used = 0;
  int st = 0;
  if (size >= 1) buf[0] = '\0';
  if (size >= 5) {
    while (size - used >= 5) {
      int32_t cp;
      st = io_read_char_bytes(ts, &cp);
      if (st || cp < 0) break;
      used += util_utf8_encode(uint32_t(cp), reinterpret_cast<unsigned char *>(buf + used));
      if (cp == '\n') break;
    }
    buf[used] = '\0';
  }
  *len = used;
  return io_record(ts, st);
}

int io_read_line(char *buf, int64_t size, int64_t *len, textstream *ts) {
  if (!ts || !len || (!buf && size > 0)) return IO_NULL_POINTER;
  if (io_on_stdin(ts)) return io_read_line_stdin(buf, size, len, ts);
  if (size < 2) {
    if (size == 1) buf[0] = '\0';
    *len = 0;
    return 0;
  }
  int64_t used = 0;
  buf[0] = '\0';
  for (;;) {
    const uint64_t room = uint64_t(size - 1 - used);
    const char *t = ts->tbase + ts->text_pos;
    const uint64_t look = room < ts->text_fill ? room : ts->text_fill;
    const char *nl = static_cast<const char *>(std::memchr(t, '\n', look));
    uint64_t take;
    bool complete = false, chunk_ahead = false;
    if (nl) {
      take = uint64_t(nl - t) + 1;
      complete = true;
    } else if (ts->text_fill <= room) {
      take = ts->text_fill;
    } else {
      take = room;  // cut before the first byte of a character
      while (take > 0 && (static_cast<unsigned char>(t[take]) & 0xC0) == 0x80) --take;
      complete = true;
      if (take == 0 && used == 0) return io_record(ts, IO_SHORT_ARRAY);  // not even one character fits
      // A run cut at a chunk border: a chunk-by-chunk reader got here by
      // taking the whole chunk and fetching the next one before it found
      // the buffer full.
      if (ts->in_block && (ts->text_pos + take) % IO_RAW == 0) chunk_ahead = true;
    }
    std::memcpy(buf + used, t, take);
    used += int64_t(take);
    buf[used] = '\0';
    ts->text_pos += take;
    ts->text_fill -= take;
    ts->chunk_ahead = chunk_ahead;
    if (complete) break;
    if (ts->at_eof) {
      if (used > 0 && ts->raw_fill > 0) return io_record(ts, IO_CONVERSION);
      break;
    }
    if (!io_ascii_run(ts))
      if (int st = io_refill(ts, IO_RAW)) return io_record(ts, st);
    if (used >= size - 1) break;
  }
  *len = used;
  return 0;
}

int io_read_long_line(textstream *ts, char **buf, int64_t *cap, int64_t *len) {
  return io_read_line_head(ts, buf, cap, len, nullptr);
}

int io_read_line_head(textstream *ts, char **buf, int64_t *cap, int64_t *len, const uint8_t ends[256]) {
  if (!ts || !buf || !cap || !len) return IO_NULL_POINTER;
  char piece[IO_PIECE];
  int64_t n = 0;
  bool ended = false;  // the kept text has reached its end byte: the rest is read and dropped
  for (;;) {
    int64_t got = 0;
    if (int st = io_read_line(piece, IO_PIECE, &got, ts)) return st;
    if (got == 0) break;
    const bool last = piece[got - 1] == '\n';
    if (ended) {
      if (last) break;
      continue;
    }
    if (ends) {
      for (int64_t k = 0; k < got; ++k)
        if (ends[static_cast<unsigned char>(piece[k])]) {
          got = k + 1;
          ended = true;
          break;
        }
    }
    if (got > INT64_MAX - 1 - n) return IO_OVERFLOW;
    const int64_t need = n + got;
    if (need >= *cap) {
      if (need > INT64_MAX / 3 * 2) return IO_OVERFLOW;
      const int64_t newcap = need + need / 2 + 1;  // room for the terminator
      char *nb = static_cast<char *>(mem_realloc(*buf, size_t(newcap)));
      if (!nb) return IO_NO_MEMORY;
      *buf = nb;
      *cap = newcap;
    }
    std::memcpy(*buf + n, piece, size_t(got));
    n = need;
    if (last) break;
  }
  if (*buf) (*buf)[n] = '\0';
  *len = n;
  return 0;
}

// ---- writing ----------------------------------------------------------------------

static int io_put(textstream *ts, const void *p, size_t n) {
  return (n == 0 || std::fwrite(p, 1, n, ts->file) == n) ? 0 : IO_FILE_IO;
}

// Converts the collected UTF-16 units and writes the bytes in raw-sized pieces.
static int io_flush_wide(textstream *ts, int32_t nwide) {
  const UChar *src = ts->wide, *end = ts->wide + nwide;
  for (;;) {
    UErrorCode err = U_ZERO_ERROR;
    char *tgt = ts->raw;
    ucnv_fromUnicode(ts->converter, &tgt, ts->raw + IO_RAW, &src, end, nullptr, true, &err);
    if (int st = io_put(ts, ts->raw, size_t(tgt - ts->raw))) return st;
    if (err == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(err)) {
      ucnv_resetFromUnicode(ts->converter);
      return IO_CONVERSION;
    }
    if (src >= end) return 0;
  }
}

int io_write_text(const char *text, textstream *ts) {
  if (!ts) return IO_NULL_POINTER;
  if (!text) return 0;
  const size_t len = std::strlen(text);
  int st = 0;
  if (ts->ascii_ok && util_is_ascii(text)) {
    st = io_put(ts, text, len);
  } else if (ts->utf8) {
    // Well-formed characters only; a malformed byte is dropped by itself.
    // The chunk is written while it still has room for a 4-byte character.
    const size_t limit = IO_RAW - 4;
    size_t fill = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(text), *end = p + len;
    while (p < end && st == 0) {
      uint32_t cp;
      int n = util_utf8_decode(p, size_t(end - p), &cp);
      if (n == 0) {
        ++p;
        continue;
      }
      std::memcpy(ts->raw + fill, p, size_t(n));
      fill += size_t(n);
      p += n;
      if (fill >= limit) {
        st = io_put(ts, ts->raw, fill);
        fill = 0;
      }
    }
    if (st == 0) st = io_put(ts, ts->raw, fill);
  } else {
    int32_t nwide = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(text), *end = p + len;
    while (p < end && st == 0) {
      uint32_t cp;
      int n = util_utf8_decode(p, size_t(end - p), &cp);
      if (n == 0) {
        ++p;
        continue;
      }
      p += n;
      if (cp > 0xFFFF) {
        ts->wide[nwide++] = UChar(0xD7C0 + (cp >> 10));
        ts->wide[nwide++] = UChar(0xDC00 + (cp & 0x3FF));
      } else {
        ts->wide[nwide++] = UChar(cp);
      }
      if (nwide >= IO_WIDE - 2) {
        st = io_flush_wide(ts, nwide);
        nwide = 0;
      }
    }
    if (st == 0 && nwide > 0) st = io_flush_wide(ts, nwide);
  }
  return io_record(ts, st);
}

int io_write_char(textstream *ts, int32_t cp, int64_t n) {
  if (!ts) return IO_NULL_POINTER;
  if (n <= 0) return 0;
  int st = 0;
  if (cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return io_record(ts, IO_CONVERSION);
  if (ts->ascii_ok && cp < 0x80) {
    for (int64_t i = 0; i < n && st == 0; ++i)
      if (std::fputc(cp, ts->file) == EOF) st = IO_FILE_IO;
    return io_record(ts, st);
  }
  UChar u[2];
  int32_t nu = 1;
  if (cp > 0xFFFF) {
    u[0] = UChar(0xD7C0 + (cp >> 10));
    u[1] = UChar(0xDC00 + (cp & 0x3FF));
    nu = 2;
  } else {
    u[0] = UChar(cp);
  }
  char bytes[8];
  UErrorCode err = U_ZERO_ERROR;
  int32_t nb = ucnv_fromUChars(ts->converter, bytes, 8, u, nu, &err);
  if (U_FAILURE(err) || nb > 8) {
    ucnv_resetFromUnicode(ts->converter);
    return io_record(ts, IO_CONVERSION);
  }
  for (int64_t i = 0; i < n && st == 0; ++i) st = io_put(ts, bytes, size_t(nb));
  return io_record(ts, st);
}

int io_printf(textstream *ts, const char *fmt, ...) {
  if (!ts || !fmt) return IO_NULL_POINTER;
  va_list ap, ap2;
  va_start(ap, fmt);
  va_copy(ap2, ap);
  size_t cap = 1024;
  char *buf = static_cast<char *>(mem_alloc(cap));
  int st = 0;
  if (!buf) {
    st = IO_NO_MEMORY;
  } else {
    int n = std::vsnprintf(buf, cap, fmt, ap);
    if (n < 0) {
      st = IO_FILE_IO;
    } else if (size_t(n) >= cap) {
      // A longer text is written whole rather than cut.
      cap = size_t(n) + 1;
      char *nb = static_cast<char *>(mem_realloc(buf, cap));
      if (!nb)
        st = IO_NO_MEMORY;
      else {
        buf = nb;
        std::vsnprintf(buf, cap, fmt, ap2);
      }
    }
  }
  va_end(ap2);
  va_end(ap);
  if (st == 0) st = io_write_text(buf, ts);
  mem_free(&buf);
  mem_thread_cache_release();
  return io_record(ts, st);
}

int io_write_number(textstream *ts, const char *spec, double x) {
  if (!ts) return IO_NULL_POINTER;
  char buf[NUMFMT_BUFSIZE];
  int fst = 0;
  if (util_format_number(buf, sizeof buf, spec, &fst, x) < 0) return io_record(ts, IO_BAD_ARGUMENT);
  io_set_error(ts, fst);
  int wst = io_write_text(buf, ts);
  return fst ? fst : wst;
}

size_t io_read_raw(void *buf, size_t size, size_t count, textstream *ts) {
  if (!ts || !buf || !ts->file) return 0;
  size_t n;
  if (ts->blk) {
    // Bytes from where the text read so far ends, as the FILE itself
    // would give them without the read-ahead.
    io_leave_block(ts);
    n = size ? io_fetch(ts, static_cast<char *>(buf), size * count) / size : 0;
  } else {
    n = std::fread(buf, size, count, ts->file);
  }
  if (n < count && std::ferror(ts->file)) io_set_error(ts, IO_FILE_IO);
  return n;
}

int io_flush(textstream *ts) {
  if (!ts || !ts->file) return 0;
  return std::fflush(ts->file) == 0 ? 0 : io_record(ts, IO_FILE_IO);
}

FILE *io_file(textstream *ts) { return ts ? ts->file : nullptr; }

const char *io_encoding(textstream *ts) {
  if (!ts || !ts->converter) return nullptr;
  UErrorCode err = U_ZERO_ERROR;
  const char *n = ucnv_getName(ts->converter, &err);
  return U_SUCCESS(err) ? n : nullptr;
}

int io_owns_file(textstream *ts) { return ts ? ts->owns_file : 0; }
const char *io_name(textstream *ts) { return (ts && ts->name) ? ts->name : ""; }
int io_compressed(textstream *ts) { return ts ? ts->zkind : 0; }
int io_error(textstream *ts) { return ts ? ts->error : 0; }

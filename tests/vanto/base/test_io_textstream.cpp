// Text streams: encodings, compressed files, the first-error rule, failures
// of every kind reported as errors, and long lines.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "io_test_env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/io_textenc.h"
#include "base/io_textstream.h"

namespace {

std::string slurp(const std::string &p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}
void spit(const std::string &p, const std::string &bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class TextStream : public IoTestEnv {
 protected:
  // Writes the text through a stream; returns io_close's status.
  int write_file(const std::string &p, const std::string &text, const char *enc, int compress = 1) {
    textstream *ts = nullptr;
    int st = io_open(env, p.c_str(), nullptr, "w", nullptr, enc, 1, compress, &ts);
    if (st) return st;
    io_write_text(text.c_str(), ts);
    return io_close(env, nullptr, &ts, 0);
  }
  // Reads all lines; returns the first nonzero status (io_read_line's or
  // io_close's).
  int read_file(const std::string &p, std::string &out, const char *enc, int64_t bufsize = 256,
                std::vector<std::string> *lines = nullptr) {
    out.clear();
    textstream *ts = nullptr;
    int st = io_open(env, p.c_str(), nullptr, "r", nullptr, enc, 1, 1, &ts);
    if (st) return st;
    std::vector<char> buf(static_cast<size_t>(bufsize), 0);
    int64_t len = 0;
    while ((st = io_read_line(buf.data(), bufsize, &len, ts)) == 0 && len > 0) {
      out.append(buf.data(), size_t(len));
      if (lines) lines->emplace_back(buf.data(), size_t(len));
    }
    return io_close(env, nullptr, &ts, st);
  }
};

const std::string kNames = "Zürich café\nñandú Ærø\n";  // UTF-8 inside the library

TEST_F(TextStream, EncodingsRoundTrip) {
  struct {
    const char *enc;
    std::string bytes;  // expected file content
  } cases[] = {
      {"ISO-8859-1", "Z\xFCrich caf\xE9\n\xF1" "and\xFA \xC6r\xF8\n"},
      {"UTF-8", kNames},
      {"UTF-16LE", ""},  // checked by the round trip only
  };
  for (auto &c : cases) {
    std::string p = path(std::string("names_") + c.enc + ".txt");
    ASSERT_EQ(write_file(p, kNames, c.enc), 0) << c.enc;
    if (!c.bytes.empty()) {
      EXPECT_EQ(slurp(p), c.bytes) << c.enc;
    }
    std::string back;
    EXPECT_EQ(read_file(p, back, c.enc), 0) << c.enc;
    EXPECT_EQ(back, kNames) << c.enc;
  }
  // The writers pass the file-encoding parameter (default ISO-8859-1).
  textstream *ts = nullptr;
  ASSERT_EQ(io_open(env, path("p.txt").c_str(), nullptr, "w", nullptr, param_get_strval(env, VNT_PARAM_FILEENCODING),
                    1, 0, &ts),
            0);
  EXPECT_STREQ(io_encoding(ts), "ISO-8859-1");
  EXPECT_EQ(io_close(env, nullptr, &ts, 0), 0);
  // No mode: refused rather than taken as writing (which would truncate).
  EXPECT_EQ(io_open(env, path("p.txt").c_str(), nullptr, nullptr, nullptr, "", 1, 0, &ts), VNTERR_BAD_ARGUMENT);

  // A decomposed name is handed out composed (NFC).
  spit(path("nfd.txt"), "cafe\xCC\x81\n");
  std::string back;
  EXPECT_EQ(read_file(path("nfd.txt"), back, "UTF-8"), 0);
  EXPECT_EQ(back, "caf\xC3\xA9\n");
}

// Characters split across the stream's internal chunks, read back with
// several buffer sizes and character by character.
TEST_F(TextStream, ChunkBoundariesKeepEveryCharacter) {
  std::mt19937 rng(3);
  const char *latin[] = {"a", "Z", " ", "\n", "\xC3\xA9", "\xC3\xBF", "\xC2\xA0"};
  const char *wide[] = {"\xE2\x82\xAC", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xD0\x96"};
  std::string latin_text, any_text;
  for (int i = 0; i < 6000; ++i) {
    latin_text += latin[rng() % 7];
    any_text += (rng() % 3) ? latin[rng() % 7] : wide[rng() % 4];
  }
  struct {
    const char *enc;
    const std::string *text;
    const char *compressed;
  } cases[] = {{"ISO-8859-1", &latin_text, ""}, {"UTF-8", &any_text, ".gz"}, {"UTF-16LE", &any_text, ".bz2"},
               {"windows-1252", &latin_text, ""}};
  for (auto &c : cases) {
    std::string p = path(std::string("chunks_") + c.enc + ".txt" + c.compressed);
    ASSERT_EQ(write_file(p, *c.text, c.enc), 0) << c.enc;
    for (int64_t size : {5, 7, 33, 129, 8192}) {
      std::string back;
      EXPECT_EQ(read_file(p, back, c.enc, size), 0) << c.enc << " " << size;
      EXPECT_EQ(back, *c.text) << c.enc << " " << size;
    }
    textstream *ts = nullptr;
    ASSERT_EQ(io_open(env, p.c_str(), nullptr, "r", nullptr, c.enc, 1, 1, &ts), 0);
    std::string back;
    int32_t cp;
    while (io_read_char(ts, &cp) == 0 && cp >= 0) {
      unsigned char u[4];
      back.append(reinterpret_cast<char *>(u), size_t(util_utf8_encode(uint32_t(cp), u)));
    }
    EXPECT_EQ(io_close(env, nullptr, &ts, 0), 0);
    EXPECT_EQ(back, *c.text) << c.enc;
  }
}

// A plain file opened by name is read ahead in large blocks, and runs of
// ASCII chunks are handed out in place; a caller's FILE is read chunk by
// chunk.  Both must give the same lines, characters, raw bytes and statuses
// for any mix of the readers, across chunk and block borders, with
// non-ASCII characters (a combining mark split from its letter by a chunk
// border stays apart), zero bytes and lines longer than the buffer.
TEST_F(TextStream, ReadAheadReadsAsChunkByChunk) {
  std::mt19937 rng(11);
  const char *pieces[] = {"\n", " ", "x", "COLUMNS", "  1.5e3  ", "\xC3\xA9", "e\xCC\x81", "\xE9", "\x80"};
  const std::string nul(1, '\0');
  auto make = [&](int mix) {
    std::string t;
    while (t.size() < 300000) {
      const unsigned r = rng() % 1000;
      if (r < 5) t += std::string(40000 + rng() % 200, 'L');
      else if (r < 900 || mix == 0 || (mix == 2 && r < 990)) t += pieces[rng() % 5];
      else if (mix == 2) t += pieces[5 + rng() % 2];  // valid UTF-8, mostly between ASCII chunks
      else t += (rng() % 5 == 0) ? nul : std::string(pieces[5 + rng() % 4]);
    }
    return t;
  };
  struct Plan {
    int64_t bufsize;
    int chars_every;  // after this many lines a few characters (0: never)
    int raw_at;       // after this many lines a raw read (0: never)
  };
  const Plan plans[] = {{40044, 0, 0}, {33, 0, 0}, {7, 5, 0}, {40044, 3, 0}, {129, 0, 40}, {40044, 7, 1000}};
  auto run = [&](textstream *ts, const Plan &pl) {
    std::string log;
    std::vector<char> buf(size_t(pl.bufsize));
    for (int n = 1;; n++) {
      int64_t len = 0;
      const int st = io_read_line(buf.data(), pl.bufsize, &len, ts);
      log += "L" + std::to_string(st) + ":" + (st ? std::string() : std::string(buf.data(), size_t(len))) + "|";
      if (st || len == 0) break;
      if (pl.chars_every && n % pl.chars_every == 0) {
        for (int k = 0; k < 3; k++) {
          int32_t cp = 0;
          const int cst = io_read_char(ts, &cp);
          log += "C" + std::to_string(cst) + ":" + std::to_string(cp) + "|";
        }
      }
      if (pl.raw_at && n % pl.raw_at == 0) {
        char raw[100];
        const size_t got = io_read_raw(raw, 1, sizeof raw, ts);
        log += "R" + std::string(raw, got) + "|";
      }
    }
    return log + "E" + std::to_string(io_close(env, nullptr, &ts, 0));
  };
  for (int mix = 0; mix < 3; mix++) {
    const std::string p = path("readahead" + std::to_string(mix) + ".txt");
    spit(p, make(mix));
    for (const char *enc : {"ISO-8859-1", "UTF-8"}) {
      for (const Plan &pl : plans) {
        SCOPED_TRACE(std::string(enc) + " mix " + std::to_string(mix) + " buffer " + std::to_string(pl.bufsize));
        textstream *ahead = nullptr, *chunked = nullptr;
        ASSERT_EQ(io_open(env, p.c_str(), nullptr, "r", nullptr, enc, 1, 0, &ahead), 0);
        FILE *fp = std::fopen(p.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        ASSERT_EQ(io_open(env, nullptr, fp, nullptr, nullptr, enc, 1, 0, &chunked), 0);
        const std::string a = run(ahead, pl), b = run(chunked, pl);
        std::fclose(fp);
        EXPECT_EQ(a.size(), b.size());
        EXPECT_TRUE(a == b);
      }
    }
  }
}

TEST_F(TextStream, TextTheEncodingCannotHoldIsAnError) {
  // A Euro sign has no ISO-8859-1 byte: an error, not a silent substitute.
  EXPECT_EQ(write_file(path("euro.txt"), "price \xE2\x82\xAC 5\n", "ISO-8859-1"), VNTERR_ENCODING_CONVERSION);
  // Bytes that are not UTF-8 in a UTF-8 file.
  spit(path("bad.txt"), "good line\nbad \xC3\x28 line\n");
  std::string back;
  EXPECT_EQ(read_file(path("bad.txt"), back, "UTF-8"), VNTERR_ENCODING_CONVERSION);
  // An unknown encoding name.
  textstream *ts = nullptr;
  EXPECT_EQ(io_open(env, path("x").c_str(), nullptr, "w", nullptr, "no-such-encoding", 1, 0, &ts), VNTERR_ENCODING_CONVERSION);
  EXPECT_EQ(ts, nullptr);
}

TEST_F(TextStream, WritersPrimitives) {
  std::string p = path("prims.txt");
  textstream *ts = nullptr;
  ASSERT_EQ(io_open(env, p.c_str(), nullptr, "w", nullptr, "ISO-8859-1", 1, 0, &ts), 0);
  EXPECT_STREQ(io_encoding(ts), "ISO-8859-1");
  EXPECT_EQ(io_owns_file(ts), 1);
  EXPECT_EQ(io_write_char(ts, '-', 3), 0);
  EXPECT_EQ(io_write_char(ts, 0xE9, 2), 0);
  EXPECT_EQ(io_write_char(ts, 'x', 0), 0);
  EXPECT_EQ(io_printf(ts, " %d %s|", 42, "\xC3\xBC"), 0);
  EXPECT_EQ(io_write_number(ts, "23.15e", 1.0), 0);
  std::string big(3000, 'b');  // longer than io_printf's first buffer: written whole
  EXPECT_EQ(io_printf(ts, "|%s\n", big.c_str()), 0);
  EXPECT_EQ(io_close(env, nullptr, &ts, 0), 0);
  EXPECT_EQ(ts, nullptr);
  EXPECT_EQ(slurp(p), "---\xE9\xE9 42 \xFC|  1.000000000000000e+00|" + big + "\n");

  // Code points read one at a time, a 4-byte one included.
  spit(path("cp.txt"), "a\xC3\xA9\xF0\x9F\x98\x80");
  ASSERT_EQ(io_open(env, path("cp.txt").c_str(), nullptr, "r", nullptr, "UTF-8", 1, 0, &ts), 0);
  std::vector<int32_t> cps;
  int32_t cp;
  while (io_read_char(ts, &cp) == 0 && cp >= 0) cps.push_back(cp);
  EXPECT_EQ(cps, (std::vector<int32_t>{'a', 0xE9, 0x1F600}));
  EXPECT_EQ(io_close(env, nullptr, &ts, 0), 0);
}

TEST_F(TextStream, FirstErrorRule) {
  textstream *ts = nullptr;
  ASSERT_EQ(io_open(env, path("num.txt").c_str(), nullptr, "w", nullptr, "UTF-8", 1, 0, &ts), 0);
  EXPECT_EQ(io_write_number(ts, ".15g", std::numeric_limits<double>::infinity()), VNTERR_INVALID_NUMBER);
  EXPECT_EQ(io_write_text(" ok\n", ts), 0);
  io_set_error(ts, 5);  // not an error code: does not replace the error
  EXPECT_EQ(io_close(env, nullptr, &ts, 0), VNTERR_INVALID_NUMBER);
  EXPECT_EQ(slurp(path("num.txt")), "Infinity ok\n");

  struct {
    int recorded, caller, result;
  } cases[] = {{0, 0, 0}, {0, 7, 7}, {1426, 0, 1426}, {1426, 7, 1426}, {1426, 1001, 1001}, {7, 0, 7}};
  for (auto &c : cases) {
    ASSERT_EQ(io_open(env, path("s.txt").c_str(), nullptr, "w", nullptr, "", 1, 0, &ts), 0);
    io_set_error(ts, c.recorded);
    EXPECT_EQ(io_close(env, nullptr, &ts, c.caller), c.result) << c.recorded << " " << c.caller;
  }
  EXPECT_EQ(io_close(env, nullptr, &ts, 3), 3);  // null handle
}

TEST_F(TextStream, CompressedFilesRoundTrip) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "x" + std::to_string(i) + " + 2.5 y\xC3\xA9 >= " + std::to_string(i % 7) + "\n";
  struct {
    const char *name;
    const char *magic;
  } cases[] = {{"m.lp.gz", "\x1F\x8B"}, {"m.lp.GZ", "\x1F\x8B"}, {"m.lp.bz2", "BZh"}, {"m.lp.Bz2", "BZh"},
               {"m.lp.Z", "\x1F\x8B"},  // a .Z name is written in gzip format
               {"odd name; $(touch pwned) `x`.gz", "\x1F\x8B"}};
  for (auto &c : cases) {
    std::string p = path(c.name);
    ASSERT_EQ(write_file(p, text, "ISO-8859-1"), 0) << c.name;
    std::string bytes = slurp(p);
    EXPECT_EQ(bytes.compare(0, std::strlen(c.magic), c.magic), 0) << c.name;
    EXPECT_LT(bytes.size(), text.size() / 3) << c.name;
    std::string back;
    EXPECT_EQ(read_file(p, back, "ISO-8859-1", 100), 0) << c.name;
    EXPECT_EQ(back, text) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(path("pwned")));
  // A compressed file closed before its end is no error.
  {
    textstream *ts = nullptr;
    ASSERT_EQ(io_open(env, path("m.lp.bz2").c_str(), nullptr, "r", nullptr, "ISO-8859-1", 1, 1, &ts), 0);
    char line[64];
    int64_t len = 0;
    EXPECT_EQ(io_read_line(line, sizeof line, &len, ts), 0);
    EXPECT_STREQ(line, "x0 + 2.5 y\xC3\xA9 >= 0\n");
    EXPECT_EQ(io_close(env, nullptr, &ts, 0), 0);
  }
  // Without the compression flag the bytes are taken as they are.
  ASSERT_EQ(write_file(path("plain.gz"), "abc\n", "UTF-8", 0), 0);
  EXPECT_EQ(slurp(path("plain.gz")), "abc\n");

  // Two gzip members one after the other read as one text.
  std::string two = path("two.gz");
  for (const char *part : {"first\n", "second\n"}) {
    gzFile g = gzopen(two.c_str(), "ab");
    gzputs(g, part);
    gzclose(g);
  }
  std::string back;
  EXPECT_EQ(read_file(two, back, "UTF-8"), 0);
  EXPECT_EQ(back, "first\nsecond\n");
}

TEST(CompressionKind, Names) {
  struct {
    const char *name;
    int kind;
  } cases[] = {{"a.lp.gz", 1}, {"a.lp.GZ", 1}, {"a.lp.Z", 1}, {"a.lp.z", 0}, {"a.lp.bz2", 2}, {"a.lp.Bz2", 2},
               {".Z", 0},      {"a.Z", 1},     {"gz", 0},     {"a.lp", 0},   {"abz2", 0},     {nullptr, 0}};
  for (auto &c : cases) EXPECT_EQ(io_compression_kind(c.name), c.kind) << (c.name ? c.name : "null");
}

TEST_F(TextStream, DamagedCompressedInputIsAnError) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
  for (const char *name : {"d.gz", "d.bz2"}) {
    std::string p = path(name);
    ASSERT_EQ(write_file(p, text, "UTF-8"), 0);
    const std::string good = slurp(p);
    std::string back;
    struct {
      const char *what;
      std::string bytes;
    } bad[] = {
        {"truncated", good.substr(0, good.size() * 2 / 3)},
        {"last byte missing", good.substr(0, good.size() - 1)},
        {"corrupt", good.substr(0, 40) + std::string(30, '\x55') + good.substr(70)},
        {"not compressed", text},
        {"empty", ""},
    };
    for (auto &b : bad) {
      spit(p, b.bytes);
      EXPECT_EQ(read_file(p, back, "UTF-8"), VNTERR_FILE_IO) << name << " " << b.what;
    }
  }
  // Old LZW .Z data cannot be read: refused with the open report.
  spit(path("old.Z"), std::string("\x1F\x9D\x90 abc", 6));
  textstream *ts = nullptr;
  EXPECT_EQ(io_open(env, path("old.Z").c_str(), nullptr, "r", nullptr, "UTF-8", 1, 1, &ts), -VNTERR_FAIL_OPEN_READ);
  EXPECT_EQ(count_lines("Could not open file '" + path("old.Z") + "' for reading"), 1);
}

TEST_F(TextStream, FailedWritesAreErrors) {
  // A full device: the plain and the compressed writer both fail at the latest
  // when the stream is closed.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
  std::filesystem::create_symlink("/dev/full", path("full.gz"));
  EXPECT_EQ(write_file("/dev/full", std::string(100000, 'a'), "UTF-8"), VNTERR_FILE_IO);
  EXPECT_EQ(write_file("/dev/full", "short\n", "UTF-8"), VNTERR_FILE_IO);
  EXPECT_EQ(write_file(path("full.gz"), "short\n", "UTF-8"), VNTERR_FILE_IO);
  // Files that cannot be made: 1422, nothing printed (the writer reports).
  textstream *ts = nullptr;
  EXPECT_EQ(io_open(env, path("no/dir/f.txt").c_str(), nullptr, "w", nullptr, "", 1, 0, &ts), VNTERR_FAIL_OPEN_WRITE);
  EXPECT_EQ(io_open(env, dir.c_str(), nullptr, "w", nullptr, "", 1, 0, &ts), VNTERR_FAIL_OPEN_WRITE);
  EXPECT_EQ(io_open(env, path("no/dir/f.bz2").c_str(), nullptr, "w", nullptr, "", 1, 1, &ts), VNTERR_FAIL_OPEN_WRITE);
  EXPECT_EQ(ts, nullptr);
  EXPECT_TRUE(errors.empty());
}

TEST_F(TextStream, OpeningForReadingTriesTheExtension) {
  spit(path("model.lp"), "max x\n");
  textstream *ts = nullptr;
  // Only model.lp exists: "model" finds it without a message.
  ASSERT_EQ(io_open(env, path("model").c_str(), nullptr, "r", ".lp", "", 0, 1, &ts), 0);
  EXPECT_EQ(io_close(env, nullptr, &ts, 0), 0);
  EXPECT_TRUE(errors.empty());

  struct {
    const char *name;
    int exact;
    std::vector<std::string> reported;
  } cases[] = {
      {"other", 0, {"other", "other.lp"}},  // neither exists: two reports
      {"other.LP", 0, {"other.LP"}},         // already ends with the extension
      {"other", 1, {"other"}},               // exact name
      {"other.gz", 0, {"other.gz"}},         // compressed names take no extension
      {"", 0, {}},                           // 1421, nothing printed
  };
  for (auto &c : cases) {
    errors.clear();
    std::string p = *c.name ? path(c.name) : "";
    int st = io_open(env, p.c_str(), nullptr, "r", ".lp", "", c.exact, 1, &ts);
    EXPECT_EQ(st, *c.name ? -1423 : 1421) << c.name;
    EXPECT_EQ(ts, nullptr);
    std::string expect;
    for (auto &r : c.reported) expect += "VANTO Error  1423: Could not open file '" + path(r) + "' for reading.\n";
    EXPECT_EQ(errors, expect) << c.name;
  }
  // A directory given as a file.
  errors.clear();
  EXPECT_EQ(io_open(env, dir.c_str(), nullptr, "r", nullptr, "", 1, 1, &ts), -VNTERR_FAIL_OPEN_READ);
  EXPECT_EQ(count_lines("1423"), 1);
  // An unreadable file (unless the tests run with the privilege to read it).
  spit(path("secret"), "x\n");
  chmod(path("secret").c_str(), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(io_open(env, path("secret").c_str(), nullptr, "r", nullptr, "", 1, 1, &ts), -VNTERR_FAIL_OPEN_READ);
  }
}

TEST_F(TextStream, FileLevelServices) {
  int st = 0;
  FILE *f = io_open_compressed(env, path("none").c_str(), "r", ".lp", 0, 1, &st);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(st, -VNTERR_FAIL_OPEN_READ);
  EXPECT_EQ(count_lines("1423"), 2);

  f = io_open_compressed_write(path("w.gz").c_str(), "w", 1);
  ASSERT_NE(f, nullptr);
  std::fputs("  \n <?xml version=\"1.0\"?>\n", f);
  EXPECT_EQ(io_close_compressed(path("w.gz").c_str(), &f), 0);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(io_close_compressed("x", &f), 0);
  EXPECT_EQ(io_file_is_xml(env, path("w.gz").c_str(), nullptr), 1);
  spit(path("sol.txt"), "\n x <");
  EXPECT_EQ(io_file_is_xml(env, path("sol").c_str(), ".txt"), 0);
  if (std::filesystem::exists("/dev/full")) {
    f = io_open_compressed_write("/dev/full", "w", 1);
    ASSERT_NE(f, nullptr);
    std::fputs("data", f);
    EXPECT_EQ(io_close_file(&f), VNTERR_FILE_IO);
  }
}

TEST_F(TextStream, LongLinesAndLastLines) {
  // Cut at a character boundary, without the newline; the next call goes on.
  spit(path("l.txt"), "\xC3\xA9\xC3\xA9\xC3\xA9\nend");
  std::string all;
  std::vector<std::string> lines;
  EXPECT_EQ(read_file(path("l.txt"), all, "UTF-8", 6, &lines), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"\xC3\xA9\xC3\xA9", "\xC3\xA9\n", "end"}));

  // io_read_long_line: a 20000-byte line whole, then the unterminated last.
  std::string longline(20000, 'q');
  longline[19999] = '\n';
  spit(path("long.txt"), longline + "tail");
  textstream *ts = nullptr;
  ASSERT_EQ(io_open(env, path("long.txt").c_str(), nullptr, "r", nullptr, "UTF-8", 1, 0, &ts), 0);
  char *buf = nullptr;
  int64_t cap = 0, len = -1;
  ASSERT_EQ(io_read_long_line(ts, &buf, &cap, &len), 0);
  EXPECT_EQ(len, 20000);
  EXPECT_EQ(std::string(buf, size_t(len)), longline);
  const int64_t grown = cap;
  EXPECT_GT(grown, 20000);
  ASSERT_EQ(io_read_long_line(ts, &buf, &cap, &len), 0);
  EXPECT_STREQ(buf, "tail");
  EXPECT_EQ(cap, grown);  // never shrinks
  ASSERT_EQ(io_read_long_line(ts, &buf, &cap, &len), 0);
  EXPECT_EQ(len, 0);
  // At the end with no buffer: nothing is stored through a missing buffer.
  char *none = nullptr;
  int64_t nocap = 0;
  EXPECT_EQ(io_read_long_line(ts, &none, &nocap, &len), 0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(io_close(env, nullptr, &ts, 0), 0);
  mem_free(&buf);

  // Memory running out while the buffer grows: 1001, the old buffer kept.
  ASSERT_EQ(io_open(env, path("long.txt").c_str(), nullptr, "r", nullptr, "UTF-8", 1, 0, &ts), 0);
  mem_test_fail_at(1);
  EXPECT_EQ(io_read_long_line(ts, &none, &nocap, &len), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(io_close(env, nullptr, &ts, 0), 0);
}

TEST_F(TextStream, OpenRunsOutOfMemory) {
  textstream *ts = nullptr;
  for (int k = 1; k <= 8; ++k) {
    mem_test_fail_at(k);
    int st = io_open(env, path("oom.gz").c_str(), nullptr, "w", nullptr, "UTF-8", 1, 1, &ts);
    mem_test_fail_at(0);
    if (st == 0) {
      EXPECT_EQ(io_close(env, nullptr, &ts, 0), 0);
      continue;
    }
    EXPECT_EQ(st, VNTERR_NO_MEMORY) << k;
    EXPECT_EQ(ts, nullptr);
  }
}

TEST_F(TextStream, StandardInputIsReadCharacterByCharacter) {
  spit(path("in.txt"), "\xE2\x82\xAC" "ab\n\x80");
  ASSERT_NE(std::freopen(path("in.txt").c_str(), "rb", stdin), nullptr);
  textstream *ts = nullptr;
  ASSERT_EQ(io_open(env, nullptr, stdin, nullptr, nullptr, "UTF-8", 0, 0, &ts), 0);
  EXPECT_EQ(io_owns_file(ts), 0);
  int32_t cp = 0;
  EXPECT_EQ(io_read_char(ts, &cp), 0);
  EXPECT_EQ(cp, 0x20AC);
  char line[16];
  int64_t len = 0;
  EXPECT_EQ(io_read_line(line, sizeof line, &len, ts), 0);
  EXPECT_STREQ(line, "ab\n");
  EXPECT_EQ(io_read_char(ts, &cp), VNTERR_ENCODING_CONVERSION);  // a lone continuation byte
  EXPECT_EQ(cp, -1);
  EXPECT_EQ(io_read_char(ts, &cp), 0);
  EXPECT_EQ(cp, -1);
  EXPECT_EQ(io_close(env, nullptr, &ts, 0), VNTERR_ENCODING_CONVERSION);
  EXPECT_NE(std::ftell(stdin), -1);  // the caller's FILE stays open
}

TEST_F(TextStream, EnvironmentKeepsAStreamOverStandardInput) {
  ASSERT_NE(env->stdinstream, nullptr);
  EXPECT_EQ(io_file(env->stdinstream), stdin);
  EXPECT_EQ(io_owns_file(env->stdinstream), 0);
  EXPECT_STREQ(io_name(env->stdinstream), "");
}

}  // namespace

// Block compression: exact bytes of the format, round trips, and damaged
// blocks that must give an error instead of a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "base/io_blockzip.h"
#include "base/util_detclock.h"

namespace {

std::vector<uint8_t> compress(const std::vector<uint32_t> &w, int64_t len = -1) {
  if (len < 0) len = int64_t(w.size()) * 4;
  std::vector<uint8_t> out(size_t(len) + 32, 0xAB);
  int64_t outlen = -5;
  int64_t r = util_compress(len, w.data(), &outlen, out.data(), nullptr);
  EXPECT_EQ(r, outlen);
  EXPECT_LE(r, len + 1);
  out.resize(size_t(r));
  return out;
}

// Decompresses into a buffer of ulen + 32 bytes with guard words behind it.
int decompress(const std::vector<uint8_t> &blk, int64_t ulen, std::vector<uint32_t> &words) {
  const size_t cap = size_t(ulen + 32) / 4;
  std::vector<uint32_t> buf(cap + 16, 0xDEADBEEF);
  int st = util_decompress(int64_t(blk.size()), blk.data(), ulen, buf.data(), nullptr);
  for (size_t i = cap; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xDEADBEEFu) << "write past the buffer";
  words.assign(buf.begin(), buf.begin() + (ulen + 3) / 4);
  return st;
}

void expect_round_trip(const std::vector<uint32_t> &w, const char *what) {
  const int64_t len = int64_t(w.size()) * 4;
  auto blk = compress(w);
  if (int64_t(blk.size()) == len + 1 && len > 0) return;  // kept uncompressed
  std::vector<uint32_t> back;
  ASSERT_EQ(decompress(blk, len, back), 0) << what;
  EXPECT_EQ(back, w) << what;
}

TEST(BlockZip, HundredZeroWordsIsOneZeroRun) {
  std::vector<uint32_t> w(100, 0);
  auto blk = compress(w);
  std::vector<uint8_t> expect = {0x01, 0xFF, 0xFF, 0x55};
  expect.resize(4 + 28, 0);
  expect.push_back(0x00);
  EXPECT_EQ(blk, expect);
}

TEST(BlockZip, RepeatedTenWordsIsOneReference) {
  std::vector<uint32_t> w;
  for (int r = 0; r < 2; ++r)
    for (uint32_t i = 1; i <= 10; ++i) w.push_back(i);
  auto blk = compress(w);
  std::vector<uint8_t> expect = {0x00};
  for (uint32_t i = 1; i <= 8; ++i) expect.insert(expect.end(), {uint8_t(i), 0, 0, 0});
  expect.push_back(0x04);
  expect.insert(expect.end(), {9, 0, 0, 0, 10, 0, 0, 0, 0x90, 0x09});
  expect.resize(expect.size() + 20, 0);
  expect.push_back(0x00);
  ASSERT_EQ(blk.size(), 65u);
  EXPECT_EQ(blk, expect);
}

// Builds a block from its items (format only, no match finding): the
// expected bytes of the cases below.
struct Item {
  bool ref;
  std::vector<uint8_t> bytes;
};
std::vector<uint8_t> build_block(const std::vector<Item> &items) {
  std::vector<uint8_t> out{0};
  size_t flagpos = 0;
  int k = 0;
  auto add = [&](const Item &it) {
    if (it.ref) out[flagpos] = uint8_t(out[flagpos] | (1u << k));
    out.insert(out.end(), it.bytes.begin(), it.bytes.end());
    if (++k == 8) {
      flagpos = out.size();
      out.push_back(0);
      k = 0;
    }
  };
  for (auto &it : items) add(it);
  while (k > 0) add({false, {0, 0, 0, 0}});
  return out;
}

// The two reference forms at their length limits, with distances that need
// the high bits of the first byte; matches never overlap their own start.
TEST(BlockZip, ReferenceFormsAtTheirLimits) {
  auto distinct = [](size_t n, size_t repeat) {
    std::vector<uint32_t> w;
    for (uint32_t i = 1; i <= n; ++i) w.push_back(i * 2654435761u);
    for (size_t i = 0; i < repeat; ++i) w.push_back(w[i]);
    return w;
  };
  auto literals = [](const std::vector<uint32_t> &w, size_t n) {
    std::vector<Item> items;
    for (size_t i = 0; i < n; ++i)
      items.push_back({false, {uint8_t(w[i]), uint8_t(w[i] >> 8), uint8_t(w[i] >> 16), uint8_t(w[i] >> 24)}});
    return items;
  };
  struct {
    const char *what;
    size_t n, repeat;
    std::vector<Item> refs;
  } cases[] = {
      {"L 15, d 20", 20, 15, {{true, {0xE0, 0x13}}}},
      {"L 16, d 20", 20, 16, {{true, {0xF0, 0x13, 0x01}}}},
      {"L 270 and 30, d 300", 300, 300, {{true, {0xF1, 0x2B, 0xFF}}, {true, {0xF1, 0x2B, 0x0F}}}},
  };
  for (auto &c : cases) {
    auto w = distinct(c.n, c.repeat);
    auto items = literals(w, c.n);
    items.insert(items.end(), c.refs.begin(), c.refs.end());
    EXPECT_EQ(compress(w), build_block(items)) << c.what;
  }
  // The farthest distance: A B, a constant stretch, then A B again 4095 words
  // after the first: reference L = 2, D = 4094.
  {
    std::vector<uint32_t> far = {0x11111111u, 0x22222222u};
    far.resize(4095, 7u);
    far.push_back(0x11111111u);
    far.push_back(0x22222222u);
    auto blk = compress(far);
    ASSERT_LT(blk.size(), far.size() * 4);
    const uint8_t ref[] = {0x1F, 0xFE};
    EXPECT_NE(std::search(blk.begin(), blk.end(), ref, ref + 2), blk.end());
    expect_round_trip(far, "far");
  }
  // A constant run: each match reaches back at most to its own start, and the
  // search stops at the first match of four words: lengths 1, 2, 4, 4, ...
  std::vector<uint32_t> w(16, 42u);
  std::vector<Item> items = {{false, {42, 0, 0, 0}}, {true, {0x00, 0x00}}, {true, {0x10, 0x01}}};
  for (int i = 0; i < 3; ++i) items.push_back({true, {0x30, 0x03}});
  EXPECT_EQ(compress(w), build_block(items));
}

TEST(BlockZip, ShortAndIncompressibleInputsAreKept) {
  struct {
    std::vector<uint32_t> w;
    int64_t len;
    int64_t result;
  } cases[] = {
      {{}, 0, 1},
      {std::vector<uint32_t>(8, 0), 32, 33},           // 32 bytes or less: never compressed
      {std::vector<uint32_t>(9, 7), 36, 37},           // first literal already passes len - 32
      {std::vector<uint32_t>(9, 0), 33, 32},           // 33 bytes = 9 words: one zero run
  };
  for (auto &c : cases) {
    std::vector<uint8_t> out(size_t(c.len) + 32);
    EXPECT_EQ(util_compress(c.len, c.w.data(), nullptr, out.data(), nullptr), c.result);
  }
  std::vector<uint8_t> out(32, 0xAB);
  util_compress(0, nullptr, nullptr, out.data(), nullptr);
  EXPECT_EQ(out[0], 0);
}

TEST(BlockZip, RoundTripsOnVariedData) {
  std::mt19937 rng(7);
  auto rnd = [&](uint32_t mod) { return mod ? uint32_t(rng()) % mod : uint32_t(rng()); };
  for (int n : {9, 10, 33, 270, 271, 541, 4095, 4096, 4097, 9000, 20000}) {
    std::vector<uint32_t> w(static_cast<size_t>(n), 0u);
    for (auto &x : w) x = rnd(0);
    expect_round_trip(w, "random");
    for (auto &x : w) x = rnd(3);  // tiny alphabet: many short matches
    expect_round_trip(w, "alphabet 3");
    for (auto &x : w) x = (rnd(10) < 7) ? 0 : rnd(5);  // zero runs of every length
    expect_round_trip(w, "sparse");
    for (size_t i = 0; i < w.size(); ++i) w[i] = uint32_t(i % 4100) * 0x10001u;  // period beyond the window
    expect_round_trip(w, "period 4100");
    for (size_t i = 0; i < w.size(); ++i) w[i] = uint32_t(i % 4095) ^ 0x5A5A0000u;  // period at the window edge
    expect_round_trip(w, "period 4095");
    std::fill(w.begin(), w.end(), 42u);  // runs longer than the longest reference
    expect_round_trip(w, "constant");
    if (n >= 270) {
      EXPECT_LT(compress(w).size(), w.size());  // a quarter of the bytes at most
    }
    for (size_t i = 0; i < w.size(); ++i) w[i] = (i / 300) % 2 ? 0 : 0x10000u;  // hash collisions with 1
    expect_round_trip(w, "collisions");
  }
  // A trailing partial word: ceil(len/4) words are read and written.
  std::vector<uint32_t> w(50, 0x01020304u);
  w.back() = 0x00000506u;
  auto blk = compress(w, 199);
  std::vector<uint32_t> back;
  ASSERT_EQ(decompress(blk, 199, back), 0);
  EXPECT_EQ(back, w);
}

TEST(BlockZip, ChargesWorkToTheClock) {
  std::vector<uint32_t> w(100, 0);
  detclock c{};
  std::vector<uint8_t> out(432);
  int64_t len = util_compress(400, w.data(), nullptr, out.data(), &c);
  // tables + zero run (run - 1) + the item (L) + positions passed + 1
  EXPECT_EQ(c.count, 73732u + 99 + 100 + 101);
  detclock d{};
  std::vector<uint32_t> back(108);
  ASSERT_EQ(util_decompress(len, out.data(), 400, back.data(), &d), 0);
  EXPECT_EQ(d.count, 3u + 101 + 1);  // one group, one zero run, the final unit
}

TEST(BlockZip, DamagedBlocksGiveAnError) {
  std::vector<uint32_t> w;
  for (int r = 0; r < 40; ++r)
    for (uint32_t i = 1; i <= 10; ++i) w.push_back(r % 3 ? i : 0);
  const int64_t len = int64_t(w.size()) * 4;
  const auto good = compress(w);
  ASSERT_LT(int64_t(good.size()), len);
  std::vector<uint32_t> back;
  // Hand-made faults.
  struct {
    const char *what;
    std::vector<uint8_t> blk;
    int64_t ulen;
  } bad[] = {
      {"reference before the start", {0x01, 0x00, 0x04}, 8},
      {"reference past the end", {0x01, 0xF0, 0x00, 0x20}, 8},
      {"zero run past the end", {0x01, 0x3F, 0xFF}, 8},
      {"missing literal bytes", {0x00, 0x01, 0x02}, 8},
      {"missing third byte", {0x01, 0xFF, 0xFF}, 400},
      {"long form with length 0", {0x01, 0xFF, 0xFF, 0x00}, 400},
      {"block ends early", {0x00}, 8},
      {"empty block", {}, 4},
  };
  for (auto &b : bad) EXPECT_EQ(decompress(b.blk, b.ulen, back), VNTERR_WORK_FILE_READ) << b.what;
  // Every truncation, and random byte damage: an error or some words, never
  // a read or write out of range (run under the address sanitizer too).
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<uint8_t> t(good.begin(), good.begin() + cut);
    int st = decompress(t, len, back);
    EXPECT_TRUE(st == 0 || st == VNTERR_WORK_FILE_READ);
  }
  std::mt19937 rng(99);
  for (int i = 0; i < 3000; ++i) {
    auto t = good;
    for (int k = 0; k < 3; ++k) t[rng() % t.size()] = uint8_t(rng());
    int st = decompress(t, len, back);
    EXPECT_TRUE(st == 0 || st == VNTERR_WORK_FILE_READ);
  }
}

}  // namespace

// Helpers of the SAV codec tests: octets as hexadecimal text, memory write
// and read streams, and a memory-backed SAV codec.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sav/sav_ber.h"
#include "sav/sav_codec.h"

// "0C 01 41" from octets.
inline std::string sav_hex(const unsigned char *p, size_t n) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    out += b;
  }
  return out;
}
inline std::string sav_hex(const std::vector<unsigned char> &v) { return sav_hex(v.data(), v.size()); }

// Octets from "0C 01 41" (blanks ignored).
inline std::vector<unsigned char> sav_unhex(const std::string &s) {
  std::vector<unsigned char> out;
  std::string digits;
  for (char ch : s)
    if (ch != ' ') digits += ch;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// A write stream into a memory block; octets() closes it and returns what
// was written.
struct MemWriter {
  std::vector<unsigned char> block;
  berwriter *w;
  explicit MemWriter(size_t capacity = size_t(1) << 20) : block(capacity) {
    w = ber_writer_open_memory(block.data(), int64_t(capacity));
  }
  ~MemWriter() { ber_writer_close(w); }
  std::vector<unsigned char> octets() {
    int64_t n = ber_writer_offset(w);
    EXPECT_EQ(ber_writer_close(w), 0);
    w = nullptr;
    return std::vector<unsigned char>(block.begin(), block.begin() + n);
  }
  std::string hex() { return sav_hex(octets()); }
};

// The octets a body writes into a fresh memory stream, as hexadecimal text.
template <class F> std::string ber_octets(F body) {
  MemWriter m;
  body(m.w);
  return m.hex();
}

// A read stream over a copy of the octets.
struct MemReader {
  std::vector<unsigned char> data;
  berreader *r;
  explicit MemReader(std::vector<unsigned char> d) : data(std::move(d)) {
    r = ber_reader_open_memory(data.data(), int64_t(data.size()));
  }
  explicit MemReader(const std::string &hex) : MemReader(sav_unhex(hex)) {}
  ~MemReader() { ber_reader_close(r); }
  int64_t offset() const { return ber_reader_offset(r); }
};

// A SAV codec writing into memory, then reading what it wrote.
struct MemCodec {
  std::vector<unsigned char> block;
  std::vector<unsigned char> data;
  savcodec c{};
  explicit MemCodec(size_t capacity = size_t(1) << 20) : block(capacity) {
    c.writer = ber_writer_open_memory(block.data(), int64_t(capacity));
    c.version = 1;
  }
  ~MemCodec() {
    ber_writer_close(c.writer);
    ber_reader_close(c.reader);
  }
  // Closes the writer; the octets written, as hexadecimal text.
  std::string finish() {
    int64_t n = ber_writer_offset(c.writer);
    EXPECT_EQ(ber_writer_close(c.writer), 0);
    c.writer = nullptr;
    data.assign(block.begin(), block.begin() + n);
    return sav_hex(data);
  }
  // Starts reading the given octets (or what was written).
  savcodec *read(const std::string &hex = "") {
    if (!hex.empty()) data = sav_unhex(hex);
    ber_reader_close(c.reader);
    c.reader = ber_reader_open_memory(data.data(), int64_t(data.size()));
    c.depth = 0;
    c.extra = 0;
    return &c;
  }
};

// Members of the fixed-width families that convert before they call.
#include <cstdarg>
#include <cstdio>

#include "vanto/vanto.h"

namespace {
// Formats into a message buffer (at most VNTMESSAGEBUFSIZE - 1 bytes of text;
// a longer result keeps its first bytes) and hands the text to VNTmsgstr.
int fw_vmsg(VNTCHANNELptr channel, const char *format, va_list ap) {
  if (!format) return VNTmsgstr(channel, nullptr);
  char buf[VNTMESSAGEBUFSIZE];
  if (std::vsnprintf(buf, sizeof buf, format, ap) < 0) buf[0] = '\0';
  return VNTmsgstr(channel, buf);
}
}  // namespace

extern "C" {

int VNTSmsg(VNTCHANNELptr channel, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = fw_vmsg(channel, format, ap);
  va_end(ap);
  return r;
}

int VNTLmsg(VNTCHANNELptr channel, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = fw_vmsg(channel, format, ap);
  va_end(ap);
  return r;
}

}  // extern "C"

// VNTEnsAddNames: adds names given in the API encoding to a name set.
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <cstring>
#include <new>

#include "env.h"
#include "mem.h"
#include "nameset.h"

namespace {

// One API name to NFC UTF-8 in a new block (*out, freed by the caller).
// Bytes that are not valid in the API encoding give 1235.
int ns_api_to_utf8(UConverter *conv, const char *in, char **out) {
  *out = nullptr;
  UErrorCode ue = U_ZERO_ERROR;
  size_t len = std::strlen(in);
  if (len > size_t(INT32_MAX / 4 - 1)) return 1012;
  int32_t inlen = int32_t(len);
  int32_t cap16 = 2 * inlen + 2;
  auto *u16 = static_cast<UChar *>(mem_alloc(size_t(cap16) * 2 * sizeof(UChar)));
  if (!u16) return 1001;
  UChar *nfc = u16 + cap16;
  int st = 0;
  ucnv_reset(conv);
  int32_t n16 = ucnv_toUChars(conv, u16, cap16, in, inlen, &ue);
  const UNormalizer2 *norm = U_SUCCESS(ue) ? unorm2_getNFCInstance(&ue) : nullptr;
  int32_t nn = U_SUCCESS(ue) ? unorm2_normalize(norm, u16, n16, nfc, cap16, &ue) : 0;
  int32_t n8 = 0;
  if (U_SUCCESS(ue)) {
    u_strToUTF8(nullptr, 0, &n8, nfc, nn, &ue);
    if (ue == U_BUFFER_OVERFLOW_ERROR) ue = U_ZERO_ERROR;
  }
  if (U_FAILURE(ue)) {
    st = 1235;
  } else if (!(*out = static_cast<char *>(mem_alloc(size_t(n8) + 1)))) {
    st = 1001;
  } else {
    u_strToUTF8(*out, n8 + 1, nullptr, nfc, nn, &ue);
    if (U_FAILURE(ue)) {
      mem_free(out);
      st = 1235;
    }
  }
  mem_free(&u16);
  return st;
}

int ns_add_api_names(const vntenv *env, nameset *ns, int n, const char **names) {
  if (!env_handle_ok(env)) return 1002;
  if (!ns) return 1004;
  if (n < 0) return 1200;
  if (!names || n == 0) return util_names_add(ns, n, nullptr, util_detclock_default());
  // A private copy of the API converter that stops at invalid input instead
  // of substituting, so the environment's converter is left as it is.
  UErrorCode ue = U_ZERO_ERROR;
  UConverter *conv = env->apiconv ? ucnv_clone(env->apiconv, &ue) : ucnv_open("ISO-8859-1", &ue);
  if (U_FAILURE(ue) || !conv) return 1235;
  ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &ue);
  char **conv_names = static_cast<char **>(mem_calloc(size_t(n), sizeof(char *)));
  int st = conv_names ? 0 : 1001;
  for (int i = 0; !st && i < n; i++)
    if (names[i]) st = ns_api_to_utf8(conv, names[i], &conv_names[i]);
  if (!st) st = util_names_add(ns, n, conv_names, util_detclock_default());
  for (int i = 0; conv_names && i < n; i++) mem_free(&conv_names[i]);
  mem_free(&conv_names);
  ucnv_close(conv);
  return st;
}

}  // namespace

extern "C" int VNTEnsAddNames(VNTCENVptr env, nameset *ns, int n, const char **names) {
  int st;
  try {
    st = ns_add_api_names(env, ns, n, names);
  } catch (const std::bad_alloc &) {
    st = 1001;
  }
  mem_thread_cache_release();
  return st;
}

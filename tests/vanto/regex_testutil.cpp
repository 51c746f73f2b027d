/*
 * Keeps one compiled std::regex behind a pointer to a type defined here, so test files that
 * include the header need no <regex>. match, search and all turn their std::smatch results into
 * strings through one shared helper.
 */
#include "regex_testutil.h"

#include <regex>

struct test_regex::impl {
  std::regex re;
};

namespace {

void groups_of(const std::smatch &m, std::vector<std::string> *groups) {
  if (!groups) return;
  groups->clear();
  // A group that took no part in the match still gets its slot, as an empty string, so indexes
  // stay equal to group numbers.
  for (size_t k = 0; k < m.size(); ++k) groups->push_back(m[k].str());
}

}  // namespace

test_regex::test_regex(const std::string &pattern) : p_(new impl{std::regex(pattern)}) {}
// Defaulted here and not in the header, because unique_ptr can delete an impl only where the type
// is complete.
test_regex::~test_regex() = default;

bool test_regex::match(const std::string &text, std::vector<std::string> *groups) const {
  std::smatch m;
  const bool ok = std::regex_match(text, m, p_->re);
  if (ok) groups_of(m, groups);
  return ok;
}

bool test_regex::search(const std::string &text, std::vector<std::string> *groups) const {
  std::smatch m;
  const bool ok = std::regex_search(text, m, p_->re);
  // After a failed search the caller's vector keeps its old contents.
  if (ok) groups_of(m, groups);
  return ok;
}

std::string test_regex::replace(const std::string &text, const std::string &with) const {
  return std::regex_replace(text, p_->re, with);
}

std::vector<std::vector<std::string>> test_regex::all(const std::string &text) const {
  std::vector<std::vector<std::string>> out;
  for (std::sregex_iterator it(text.begin(), text.end(), p_->re), end; it != end; ++it) {
    out.emplace_back();
    groups_of(*it, &out.back());
  }
  return out;
}

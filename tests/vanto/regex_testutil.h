// Regular expressions for the tests' checks of logs and files (ECMAScript
// syntax, as std::regex). The matching code is compiled once, in
// regex_testutil.cpp: std::regex used directly instantiates its whole
// compiler and matcher in every test file that uses it, about 3 CPU s each
// in both test builds.
#pragma once

#include <memory>
#include <string>
#include <vector>

class test_regex {
 public:
  explicit test_regex(const std::string &pattern);
  ~test_regex();
  test_regex(const test_regex &) = delete;
  test_regex &operator=(const test_regex &) = delete;
  // The whole text matches (std::regex_match); `groups`, when given,
  // receives the whole match and the sub-matches ([0], [1], ...).
  bool match(const std::string &text, std::vector<std::string> *groups = nullptr) const;
  // A part of the text matches (std::regex_search); groups as for match.
  bool search(const std::string &text, std::vector<std::string> *groups = nullptr) const;
  // Every match replaced by `with` (std::regex_replace, its format rules).
  std::string replace(const std::string &text, const std::string &with) const;
  // Every match in order (std::sregex_iterator), each as its groups.
  std::vector<std::vector<std::string>> all(const std::string &text) const;

 private:
  struct impl;
  std::unique_ptr<impl> p_;
};

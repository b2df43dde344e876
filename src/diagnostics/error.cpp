// SPDX-License-Identifier: MIT
#include <algorithm>
#include <utility>

#include "diagnostics/search.h"
#include "quon/diagnostics.h"

namespace Quon {

namespace {
constexpr char kItemEnd = '\t';
}  // namespace

Error::Error() : code(0) {}
Error::Error(unsigned int code) : code(code) {}
Error::Error(unsigned int code, Tag const& tag) : tag(tag), code(code) {}
Error::Error(Error const& other) = default;
Error::Error(Error&& other) noexcept = default;
Error& Error::operator=(Error const& other) = default;
Error& Error::operator=(Error&& other) noexcept = default;
Error::~Error() = default;

void Error::Append(Substring<char const> item) {
  // The item and its TAB go in together or not at all. The item may view
  // these very details, so when they must grow, the item is copied into the
  // new storage before the old storage is given back.
  std::size_t const size = details.size() + item.size() + 1;
  if (size > details.capacity()) {
    std::string grown;
    grown.reserve(size);
    grown.append(details).append(item.first, item.size()).push_back(kItemEnd);
    details.swap(grown);
    return;
  }
  details.append(item.first, item.size());
  details.push_back(kItemEnd);
}

Substring<char const> Error::GetDetails() const noexcept {
  return Substring<char const>(details.data(), details.data() + details.size());
}

std::string Error::GetDetails(Substring<char const> separator) const {
  if (details.empty()) return std::string();
  // Without the TAB that ends the last item.
  Substring<char const> items(details.data(), details.data() + details.size() - 1);
  if (separator.size() == 1) {
    std::string joined(items.first, items.last);
    std::replace(joined.begin(), joined.end(), kItemEnd, *separator.first);
    return joined;
  }
  static char const tab = kItemEnd;
  return search::ReplaceAll(items, Substring<char const>(&tab, &tab + 1), separator);
}

Error& operator<<(Error& error, char item) {
  error.Append(Substring<char const>(&item, &item + 1));
  return error;
}

Error& operator<<(Error& error, char const* item) {
  error.Append(Substring<char const>(item));
  return error;
}

Error& operator<<(Error& error, Substring<char const> item) {
  error.Append(item);
  return error;
}

Error& operator<<(Error& error, Substring<char> item) {
  error.Append(item);
  return error;
}

Error& operator<<(Error& error, std::string const& item) {
  error.Append(Substring<char const>(item));
  return error;
}

void OnError(Error& error) { throw Error(error); }

}  // namespace Quon

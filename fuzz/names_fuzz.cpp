// SPDX-License-Identifier: MIT
// The default name table against a model: a map from each distinct text to
// the canonical pointer that the first request returned. Checks that equal
// texts give the same pointer and distinct texts distinct ones, that the
// first request decides between the caller's pointer and a copy, that copies
// do not depend on the caller's buffer, that every name keeps its text while
// the table grows past several bucket-array sizes, that `size` in the dump
// counts the distinct texts, and the hash and order traits against plain
// reimplementations.
#include <fuzzer/FuzzedDataProvider.h>
#include <quon/quon.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "support/check.h"
#include "support/records.h"

namespace {

using quon_fuzz::Require;
using quon_fuzz::RequireEqual;

// The text hash, written out from its definition: h = n, then rotl(h, 5) ^ w
// for each little-endian 4-byte group and once more for the zero-padded rest.
std::uint32_t ModelHash(std::string const& text) {
  auto const rotate = [](std::uint32_t h) { return (h << 5) | (h >> 27); };
  std::uint32_t h = static_cast<std::uint32_t>(text.size());
  std::size_t i = 0;
  for (; i + 4 <= text.size(); i += 4) {
    std::uint32_t w = 0;
    for (int b = 3; b >= 0; --b) w = (w << 8) | static_cast<unsigned char>(text[i + b]);
    h = rotate(h) ^ w;
  }
  std::uint32_t tail = 0;
  for (std::size_t b = text.size(); b-- > i;)
    tail = (tail << 8) | static_cast<unsigned char>(text[b]);
  return rotate(h) ^ tail;
}

// A text without NUL bytes, as the table takes only NUL-terminated texts.
std::string TextFrom(FuzzedDataProvider& input, std::size_t most) {
  std::string text = input.ConsumeRandomLengthString(most);
  return text.substr(0, text.find('\0'));
}

class Session {
 public:
  Session() : names(Quon::NewDefaultNames()) {}
  Session(Session const&) = delete;
  Session& operator=(Session const&) = delete;

  ~Session() {
    CheckAll();
    Require(names->Detach() == 0, "the table's last reference destroys it");
  }

  // One request through a buffer of the caller's; returns the name.
  char const* Request(std::string const& text, bool copy) {
    auto found = canonical.find(text);
    // A buffer that is not kept is overwritten after the call: a copy must
    // not notice, and a text stored without a copy must come from a kept one.
    bool const keep = !copy && found == canonical.end();
    std::string* buffer = keep ? &kept.emplace_back(text) : &scratch;
    if (!keep) *buffer = text;
    char const* const name = names->GetName(buffer->c_str(), copy);
    Require(name != nullptr, "a name for every text");
    Require(std::strcmp(name, text.c_str()) == 0, "the name spells its text");
    if (found != canonical.end()) {
      Require(name == found->second, "an equal text gives the first pointer");
    } else {
      if (copy) {
        Require(name != buffer->c_str(), "a copied name is not the caller's buffer");
      } else {
        Require(name == buffer->c_str(), "a name kept without copy is the caller's pointer");
      }
      Require(pointers.insert(name).second, "a distinct text gives a distinct pointer");
      canonical.emplace(text, name);
    }
    if (!keep) buffer->assign(buffer->size(), '#');
    return name;
  }

  // Many new texts at once, to drive the table past its bucket-array sizes.
  void Batch(std::string const& prefix, unsigned int count, bool copy) {
    for (unsigned int i = 0; i < count; ++i) {
      Request(prefix + "#" + std::to_string(serial++), copy);
    }
  }

  void Again(std::size_t pick, bool copy) {
    if (canonical.empty()) return;
    auto it = canonical.begin();
    std::advance(it, pick % canonical.size());
    std::string const text = it->first;
    Request(text, copy);
  }

  void Null(bool copy) {
    Require(names->GetName(nullptr, copy) == nullptr, "a null text gives null");
    CheckDump();
  }

  void CheckDump() const {
    std::ostringstream dump;
    dump << *names;
    RequireEqual(dump.str(),
                 " {class {Quon::DefaultNames}} {references {1}} {size {" +
                     std::to_string(canonical.size()) + "}} {bucket {4}}",
                 "dump of the table");
    quon_fuzz::RequireWellFormed(dump.str(), "the table");
  }

  void CheckTraits(std::string const& a, std::string const& b) const {
    Quon::DefaultNames::hash const traits;
    Require(traits(a.c_str()) == ModelHash(a), "text hash");
    Require(traits(a.c_str(), b.c_str()) == (a < b), "order of texts, bytes unsigned");
    Require(traits(b.c_str(), a.c_str()) == (b < a), "order of texts, bytes unsigned");
  }

  // Every name still spells its text: growth moved nothing it should not.
  void CheckAll() const {
    for (auto const& [text, name] : canonical) {
      Require(std::strcmp(name, text.c_str()) == 0, "a name keeps its text while the table grows");
    }
    CheckDump();
  }

 private:
  Quon::Names* names;
  std::map<std::string, char const*> canonical;
  std::set<char const*> pointers;
  std::deque<std::string> kept;
  std::string scratch;
  unsigned int serial = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Session session;
  unsigned int batched = 0;
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange(0, 5)) {
      case 0: {
        bool const copy = input.ConsumeBool();
        session.Request(TextFrom(input, 64), copy);
        break;
      }
      case 1: {
        bool const copy = input.ConsumeBool();
        session.Again(input.ConsumeIntegral<std::uint16_t>(), copy);
        break;
      }
      case 2: {
        // Up to 20000 names per input: past 768 names and every doubling of
        // that the table grows. Large batches are rare, so that most inputs
        // stay quick.
        bool const large = input.ConsumeIntegralInRange(0, 63) == 63;
        unsigned int const count = large ? input.ConsumeIntegralInRange(4090u, 16400u)
                                         : input.ConsumeIntegralInRange(1u, 64u);
        bool const copy = input.ConsumeBool();
        std::string const prefix = TextFrom(input, 8);
        if (batched + count <= 20000) {
          session.Batch(prefix, count, copy);
          batched += count;
        }
        break;
      }
      case 3:
        session.CheckAll();
        break;
      case 4: {
        std::string const a = TextFrom(input, 16);
        session.CheckTraits(a, TextFrom(input, 16));
        break;
      }
      default:
        session.Null(input.ConsumeBool());
        break;
    }
  }
  return 0;
}

// SPDX-License-Identifier: MIT
// The compiled and executed state of a Qn module.
#include "code/program.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "support/budget.h"
#include "support/dump.h"

namespace qn {

namespace {

// The size of the blocks of the code store; larger pieces get their own.
constexpr std::size_t kStoreBlock = std::size_t{64} << 10;

}  // namespace

Program::Program(Quon::Module& module, Quon::Names& names, Quon::Environment& environment,
                 Runner& runner)
    : name(module.GetName().begin(), module.GetName().end()),
      module(&module),
      names(Quon::Share(&names)),
      environment(Quon::Share(&environment)),
      imports(Quon::Adopt(new Quon::DefaultEnvironment)),
      exports(Quon::Adopt(new Quon::DefaultEnvironment)),
      liveness(Quon::Adopt(new Liveness)),
      runner(Quon::Share(&runner)),
      account_(&budget::Current()) {
  liveness->program = this;
  host.program = this;
  account_->Attach();
}

Program::~Program() {
  {
    // What the compilation counted goes back to its account, wherever the
    // program goes.
    budget::Scope const scope(*account_, std::chrono::milliseconds(0));
    // Values first (they may be functions of the programs released below),
    // then the environments, the imported programs, and last the names.
    liveness->program = nullptr;
    liveness.reset();
    results.Clear();
    for (Cell& constant : constants) Release(constant);
    decltype(constants)().swap(constants);
    decltype(global_names)().swap(global_names);
    decltype(callee_names)().swap(callee_names);
    decltype(functions)().swap(functions);
    decltype(closures)().swap(closures);
    ReleaseTree();
    exports.reset();
    imports.reset();
    environment.reset();
    dependencies.clear();
    names.reset();
    store_.clear();
    budget::Give(stored_);
    runner.reset();
  }
  account_->Detach();
}

Range<Quon::Error const> Program::GetErrors() const {
  std::vector<Quon::Error> const& errors = results.errors();
  if (errors.empty()) return Range<Quon::Error const>();
  return Range<Quon::Error const>(errors.data(), errors.data() + errors.size());
}

void Program::Insert(std::ostream& stream) const {
  record::Header(stream, "qn::Program", references);
  record::Number(stream, "stage", results.stage());
  record::Open(stream, "imports");
  stream << *imports;
  record::Close(stream);
  record::Open(stream, "exports");
  stream << *exports;
  record::Close(stream);
}

void Program::Depend(Program& dependency, Syntax const& site) {
  if (DependsOn(dependency)) return;
  dependency_sites.reserve(dependency_sites.size() + 1);
  dependency_tags.reserve(dependency_tags.size() + 1);
  dependencies.push_back(Quon::Share(&dependency));
  dependency_sites.push_back(&site);
  dependency_tags.push_back(site.GetTag());
}

bool Program::DependsOn(Program const& dependency) const {
  return std::any_of(
      dependencies.begin(), dependencies.end(),
      [&](Quon::Handle<Program> const& known) { return known.get() == &dependency; });
}

namespace {

// The first block of the store; each next one is twice the last, up to
// `kStoreBlock`, so that a small module holds a small store.
constexpr std::size_t kFirstStoreBlock = std::size_t{4} << 10;

// A new block of `size` bytes at the end of the store, in the memory
// account; nothing changes when it cannot be had.
char* NewBlock(std::vector<std::unique_ptr<char[]>>& store, std::size_t& stored, std::size_t size) {
  store.reserve(store.size() + 1);
  budget::Take(size);
  try {
    store.push_back(std::unique_ptr<char[]>(new char[size]));
  } catch (...) {
    budget::Give(size);
    throw;
  }
  stored += size;
  return store.back().get();
}

template <class T>
T* Carve(std::vector<std::unique_ptr<char[]>>& store, char*& free, std::size_t& room,
         std::size_t& stored, std::size_t count) {
  std::size_t bytes = (sizeof(T) * count + 7) & ~std::size_t{7};
  if (bytes > room) {
    std::size_t const next = std::min(std::max(stored, kFirstStoreBlock), kStoreBlock);
    std::size_t size = std::max(bytes, next);
    free = NewBlock(store, stored, size);
    room = size;
  }
  T* result = reinterpret_cast<T*>(free);
  free += bytes;
  room -= bytes;
  return result;
}

}  // namespace

void Program::Store(Instruction const* code, Span const* spans, std::size_t count, Proto& proto) {
  Instruction* copy = Carve<Instruction>(store_, free_, room_, stored_, count);
  std::uninitialized_copy(code, code + count, copy);
  Span* whole = nullptr;
  if (!FitSpans(copy, spans, count, proto.base)) {
    whole = Carve<Span>(store_, free_, room_, stored_, count);
    std::uninitialized_copy(spans, spans + count, whole);
  }
  proto.code = copy;
  proto.spans = whole;
}

void Program::StorePiece(Instruction const* code, Span const* spans, std::size_t count,
                         std::uint16_t frame) {
  packing_.clear();
  PackedCode::Pack(code, spans, count, packing_);
  pieces.reserve(pieces.size() + 1);
  // A block of its own, of the piece's size: pieces would leave much of a
  // block of the store unused.
  auto* copy = reinterpret_cast<std::uint8_t*>(NewBlock(store_, stored_, packing_.size()));
  std::copy(packing_.begin(), packing_.end(), copy);
  pieces.push_back(PackedPiece{copy, static_cast<std::uint32_t>(count), frame});
}

char const* const* Program::StoreNames(char const* const* list, std::uint32_t count) {
  if (count == 0) return nullptr;
  char const** copy = Carve<char const*>(store_, free_, room_, stored_, count);
  std::copy(list, list + count, copy);
  return copy;
}

std::uint16_t const* Program::StoreRegisters(std::uint16_t const* registers, std::uint32_t count) {
  if (count == 0) return nullptr;
  std::uint16_t* copy = Carve<std::uint16_t>(store_, free_, room_, stored_, count);
  std::copy(registers, registers + count, copy);
  return copy;
}

Proto& Program::NewProto() {
  budget::Take(sizeof(Proto));
  stored_ += sizeof(Proto);
  Proto& proto = protos_.emplace_back();
  proto.program = this;
  return proto;
}

std::uint32_t Program::ConstantIndex(Object const& value) {
  if (value.kind() == Object::Kind::kNumber) {
    double const number = static_cast<NumberObject const&>(value).value;
    std::uint64_t bits;
    std::memcpy(&bits, &number, sizeof bits);
    // Looked up first: a table's emplace makes its entry before it looks.
    if (auto const known = number_index_.find(bits); known != number_index_.end()) {
      return known->second;
    }
    auto [entry, added] = number_index_.emplace(bits, 0);
    if (added) {
      try {
        constants.push_back(Cell::Number(number));
      } catch (...) {
        number_index_.erase(entry);
        throw;
      }
      entry->second = static_cast<std::uint32_t>(constants.size() - 1);
    }
    return entry->second;
  }
  if (auto const known = constant_index_.find(&value); known != constant_index_.end()) {
    return known->second;
  }
  auto [entry, added] = constant_index_.emplace(&value, 0);
  if (added) {
    try {
      constants.push_back(Cell::Of(value));
    } catch (...) {
      constant_index_.erase(entry);
      throw;
    }
    Retain(constants.back());
    entry->second = static_cast<std::uint32_t>(constants.size() - 1);
  }
  return entry->second;
}

void Program::ReleaseTree() noexcept {
  dependency_sites.clear();
  decltype(packing_)().swap(packing_);
  decltype(constant_index_)().swap(constant_index_);
  decltype(number_index_)().swap(number_index_);
}

}  // namespace qn

// SPDX-License-Identifier: MIT
// Qn values and shared values, both ways.
#include "bridge/bridge.h"

#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "code/operators.h"
#include "code/program.h"
#include "front/diagnostics.h"
#include "run/builtins.h"
#include "values/compound.h"

namespace qn {

namespace {

using SharedValue = Quon::Handle<Quon::Value const>;

// Converts between Qn cells and the host's shared values and lets either side call the other's
// functions. `Share` and `Adopt` send lists and records to `ShareNested` and `AdoptNested`, which
// walk them with explicit stacks, and send the rest to the scalar versions. An adopted list or
// record remembers its host value in `origin`, and sharing it again returns that value instead of
// a copy. References in cells are counted by hand with `Retain` and `Release`, so ownership must
// be followed at every step. `PublishExports` uses the same conversions to fill a program's
// exports after it has run.
bool HasPosition(Quon::Error const& error) {
  return error.GetHandle() != nullptr || error.GetOffset() != 0xFFFFFFFFu;
}

// The items of `error`, in order.
std::vector<std::string> Items(Quon::Error const& error) {
  // Each tab closes an item, so "a\tb\t" yields "a" and "b", and empty details yield an empty
  // vector.
  std::vector<std::string> items;
  Substring<char const> details = error.GetDetails();
  std::string item;
  for (char c : details) {
    if (c == '\t') {
      items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return items;
}

// `error` with its tag replaced, or with `suffix` after its message.
Quon::Error Rebuilt(Quon::Error const& error, Quon::Tag const& tag, std::string const& suffix) {
  Quon::Error rebuilt(error.GetCode(), tag);
  std::vector<std::string> items = Items(error);
  // Without this, `back()` would be called on an empty vector. An error that had no items
  // therefore leaves with one, holding just the suffix.
  if (items.empty()) items.emplace_back();
  items.back() += suffix;
  for (std::string const& item : items) rebuilt << item;
  return rebuilt;
}

// Cells that give back their references when they go.
class Cells {
 public:
  Cells() = default;
  ~Cells() {
    // A vector of cells does not give their references back by itself; doing it here covers
    // leaving by an exception as well.
    for (Cell& cell : cells_) Release(cell);
  }
  // A copy would release the same references a second time.
  Cells(Cells const&) = delete;
  Cells& operator=(Cells const&) = delete;
  // Adopts the reference that `cell` holds.
  void Add(Cell const& cell) { cells_.push_back(cell); }
  std::vector<Cell> const& all() const { return cells_; }

 private:
  std::vector<Cell> cells_;
};

// The function a host calls: a Qn function or builtin.
class SharedFunction final : public Quon::Function, public Unwrappable {
 public:
  // The wrapper keeps the function object through `function_` but not its program; `liveness_` is
  // how it later learns whether the program is still there.
  SharedFunction(qn::FunctionObject const& function, Liveness* liveness)
      : Quon::Function(function.proto.name, function.proto.arity),
        function_(Quon::Handle<Object const>::Share(&function)),
        liveness_(Quon::Handle<Liveness>::Share(liveness)) {}
  // A builtin with optional arguments is declared variadic: with a least count of 1 and an arity
  // of 2, no single arity would fit. `Invoke` then has to check the count itself.
  explicit SharedFunction(Builtin const& builtin)
      : Quon::Function(builtin.name,
                       builtin.least() == builtin.arity ? builtin.arity : Quon::Function::variadic),
        function_(Quon::Handle<Object const>::Share(&builtin)) {}

  // Builtins have a null `liveness_` and stay callable. For a Qn function the result turns null
  // once the cell's `program` is cleared, although the object itself is still held.
  Object const* Own() const override {
    return !liveness_ || liveness_->program ? function_.get() : nullptr;
  }

 protected:
  Value const* Invoke(Range<Value const* const> arguments) const override {
    Object const* function = Own();
    if (!function) {
      Substring<char const> name = GetName();
      Quon::Error error(kModuleGone);
      error << "'" + std::string(name.begin(), name.end()) +
                   "' belongs to a module that is no longer loaded";
      Quon::OnError(error);
    }
    // Owns the adopted arguments until the call is over, also when it ends in an exception.
    Cells values;
    for (Quon::Value const* argument : arguments) values.Add(Adopt(argument));
    Cell result;
    if (function->kind() == Object::Kind::kBuiltin) {
      try {
        auto const& builtin = static_cast<Builtin const&>(*function);
        auto const count = static_cast<unsigned>(values.all().size());
        if (!TakesCount(builtin, count)) {
          // Thrown to the handler just below, so a wrong count and a fault inside the builtin both
          // reach the host as a `Quon::Error` with code and message.
          throw Fault{kRuntimeArgumentCount,
                      ArityMessage(builtin.name, builtin.least(), builtin.arity, count)};
        }
        InvokeBuiltin(builtin, values.all().data(), count, result);
      } catch (Fault const& fault) {
        Quon::Error error(fault.code);
        error << fault.message;
        Quon::OnError(error);
      }
    } else {
      // On the run of the interpreter that compiled the function.
      auto const& own = static_cast<qn::FunctionObject const&>(*function);
      std::vector<Cell> const& all = values.all();
      // `program` and its runner may be used here because `Own` returned non-null, which for a Qn
      // function means that its program is alive.
      result = own.program.runner->Call(own, all.data(), static_cast<std::uint32_t>(all.size()));
    }
    // The result is shared before its cell is released, since sharing reads the object that the
    // cell's reference keeps alive. An empty result shares as null and is replaced by a `Nothing`,
    // so the host gets a value.
    SharedValue shared = Share(result);
    Release(result);
    if (!shared) shared = SharedValue::Adopt(new Quon::Nothing);
    return shared.release();
  }

 private:
  Quon::Handle<Object const> function_;
  Quon::Handle<Liveness> liveness_;
};

// The shared value of a cell that holds no other values.
SharedValue ShareScalar(Cell const& value);

// A shared list or record for a Qn one, built from the innermost out with
// a stack of its own, however deep the value nests.
SharedValue ShareNested(Cell const& value) {
  // One list or record being copied: `cell` borrows from the value being shared, `next` is the
  // index of the item to visit, and `items` holds the copies finished so far, in index order.
  struct Frame {
    Cell const* cell;
    std::size_t next = 0;
    std::vector<SharedValue> items;
  };
  // What was made of each list or record met so far, so that shared
  // sublists stay shared; and what a host's value became in Qn goes back as
  // that value.
  std::unordered_map<Object const*, SharedValue> made;
  auto known = [&made](Cell const& cell) -> SharedValue {
    // The host's own value takes precedence over a copy made earlier in this walk. A null handle
    // means that the list or record still has to be built.
    Quon::Value const* origin =
        cell.kind == Cell::kList ? cell.list().origin.get() : cell.record().origin.get();
    if (origin) return SharedValue::Share(origin);
    auto const found = made.find(cell.object);
    return found == made.end() ? SharedValue() : found->second;
  };
  // `made` is still empty here, so this succeeds just for a value with an `origin`, and nothing is
  // copied.
  if (SharedValue origin = known(value)) return origin;
  std::vector<Frame> frames;
  frames.push_back(Frame{&value, 0, {}});
  for (;;) {
    // This reference dies when `frames` grows or shrinks, so after a push the loop starts again
    // and fetches it anew.
    Frame& frame = frames.back();
    bool const list = frame.cell->kind == Cell::kList;
    std::size_t const size = list ? frame.cell->list().size() : frame.cell->record().size();
    if (frame.next < size) {
      // The index moves on before a nested item is opened, so the parent resumes behind it. For
      // [1, [2]] the outer frame stores 1, moves to index 2 and opens [2]; the finished inner list
      // is then appended as the outer frame's second item.
      std::size_t const at = frame.next++;
      Cell const& item = list ? frame.cell->list()[at] : frame.cell->record()[at].value;
      if (item.kind == Cell::kList || item.kind == Cell::kRecord) {
        if (SharedValue shared = known(item)) {
          frame.items.push_back(std::move(shared));
        } else {
          frames.push_back(Frame{&item, 0, {}});
        }
      } else {
        frame.items.push_back(ShareScalar(item));
      }
      continue;
    }
    SharedValue built;
    if (list) {
      // These pointers borrow from `frame.items`, so the frame must stay on the stack until the
      // list has been constructed.
      std::vector<Quon::Value const*> raw;
      raw.reserve(frame.items.size());
      for (SharedValue const& item : frame.items) raw.push_back(item.get());
      built = SharedValue::Adopt(
          new Quon::List(Range<Quon::Value const* const>(raw.data(), raw.data() + raw.size())));
    } else {
      RecordObject const& record = frame.cell->record();
      std::vector<Quon::Record::Field> fields;
      fields.reserve(frame.items.size());
      for (std::size_t i = 0; i < frame.items.size(); ++i) {
        // Every field adds exactly one entry to `frame.items`, in order, so entry `i` belongs to
        // the key at `i`. The key's bytes are borrowed from the Qn record.
        std::string_view const key = record[i].key->view();
        fields.push_back(Quon::Record::Field{
            Substring<char const>(key.data(), key.data() + key.size()), frame.items[i].get()});
      }
      built = SharedValue::Adopt(new Quon::Record(
          Range<Quon::Record::Field const>(fields.data(), fields.data() + fields.size())));
    }
    // Recorded before the pop, which destroys `frame`. A later item that refers to the same object
    // finds this copy instead of building another.
    made.emplace(frame.cell->object, built);
    frames.pop_back();
    if (frames.empty()) return built;
    frames.back().items.push_back(std::move(built));
  }
}

// The Qn value of a host's value that holds no other values.
Cell AdoptScalar(Quon::Value const* value);

// A Qn list or record for a shared one, built from the outermost in with a
// stack of its own.
Cell AdoptNested(Quon::Value const& value) {
  // Exactly one of `list` and `record` is set and tells which kind `made` is; `made` owns the
  // unfinished container, so an exception gives it back.
  struct Frame {
    Quon::List const* list;
    Quon::Record const* record;
    Quon::Handle<Object> made;
    std::size_t next = 0;
  };
  // Must be given a list or a record: whatever is not a list is taken to be a record and its size
  // read at once. Both places that open a frame follow a type test.
  auto open = [](Quon::Value const& shared) {
    Frame frame{dynamic_cast<Quon::List const*>(&shared), nullptr, {}, 0};
    if (frame.list) {
      frame.made = Quon::Handle<Object>::Adopt(ListObject::Make(frame.list->GetSize()));
    } else {
      frame.record = dynamic_cast<Quon::Record const*>(&shared);
      frame.made = Quon::Handle<Object>::Adopt(RecordObject::Make(frame.record->GetSize()));
    }
    return frame;
  };
  // Adds `item`, whose reference it takes over, to the value `frame` makes.
  auto add = [](Frame& frame, Cell item) {
    // Gives the item's reference back on every way out, also when making the key throws. The
    // container therefore has to hold a reference of its own.
    struct Drop {
      Cell& cell;
      ~Drop() { Release(cell); }
    } const drop{item};
    if (frame.list) {
      static_cast<ListObject&>(*frame.made).Append(item);
      return;
    }
    // `next` was advanced before the item was read, so the key belongs to `next - 1`. This also
    // holds for a nested item added much later, because the parent's `next` stands still while the
    // child is open.
    Substring<char const> const key = frame.record->GetKey(frame.next - 1);
    auto const text = Quon::Handle<TextObject const>::Adopt(
        TextObject::Make(std::string_view(key.begin(), key.size())));
    static_cast<RecordObject&>(*frame.made).Set(*text, item);
  };
  // What was made of each list or record met so far: a value whose items
  // share a sublist shares it in Qn too, so it stays as large as it is.
  std::unordered_map<Quon::Value const*, Quon::Handle<Object>> made;
  std::vector<Frame> frames;
  frames.push_back(open(value));
  for (;;) {
    Frame& frame = frames.back();
    std::size_t const size = frame.list ? frame.list->GetSize() : frame.record->GetSize();
    if (frame.next < size) {
      std::size_t const at = frame.next++;
      Quon::Value const* item =
          frame.list ? frame.list->GetItems().begin()[at] : frame.record->GetValue(at);
      if (item &&
          (dynamic_cast<Quon::List const*>(item) || dynamic_cast<Quon::Record const*>(item))) {
        if (auto const found = made.find(item); found != made.end()) {
          Cell shared = Cell::Of(*found->second);
          // `Cell::Of` does not count a reference and `add` gives one back, so one is taken here;
          // otherwise the reference held by `made` would be used up.
          Retain(shared);
          add(frame, shared);
        } else {
          frames.push_back(open(*item));
        }
      } else {
        // A null item comes here as well and becomes a `Foreign` holding nothing.
        add(frame, AdoptScalar(item));
      }
      continue;
    }
    Quon::Value const* const source =
        frame.list ? static_cast<Quon::Value const*>(frame.list) : frame.record;
    Object& object = *frame.made;
    if (frame.list) {
      // Remembering the host's value lets `ShareNested` hand back that very object later, without
      // walking the items again.
      static_cast<ListObject&>(object).origin = SharedValue::Share(source);
    } else {
      static_cast<RecordObject&>(object).origin = SharedValue::Share(source);
    }
    // The map takes a second reference of its own, while the frame's reference passes to `built`
    // on the next line. Both must happen before the pop destroys the frame.
    made.emplace(source, Quon::Handle<Object>::Share(&object));
    Cell built = Cell::Of(*frame.made.release());
    frames.pop_back();
    if (frames.empty()) return built;
    // `frames.back()` is now the parent, whose `next` still points just past this child; `add`
    // uses up the reference in `built`.
    add(frames.back(), built);
  }
}

}  // namespace

SharedValue Share(Cell const& value) {
  if (value.kind == Cell::kList || value.kind == Cell::kRecord) return ShareNested(value);
  return ShareScalar(value);
}

namespace {

SharedValue ShareScalar(Cell const& value) {
  switch (value.kind) {
    case Cell::kNumber:
      return SharedValue::Adopt(new Quon::Number(value.number));
    case Cell::kText: {
      std::string_view bytes = value.text().view();
      return SharedValue::Adopt(
          new Quon::Text(Substring<char const>(bytes.data(), bytes.data() + bytes.size())));
    }
    case Cell::kBoolean:
      return SharedValue::Adopt(new Quon::Boolean(value.boolean));
    case Cell::kFunction: {
      qn::FunctionObject const& function = value.function();
      // Each sharing makes a new wrapper, so the same Qn function shared twice gives two host
      // objects; `Unwrap` leads from either one to the one function.
      return SharedValue::Adopt(new SharedFunction(function, function.program.liveness.get()));
    }
    case Cell::kBuiltin:
      return SharedValue::Adopt(new SharedFunction(value.builtin()));
    case Cell::kForeign:
      // A host's value goes back as itself with one more reference, not inside a wrapper.
      return SharedValue::Share(static_cast<Foreign const&>(*value.object).value.get());
    case Cell::kList:
    case Cell::kRecord:
      return ShareNested(value);
    case Cell::kEmpty:
      break;
  }
  // An empty cell has no shared form; the null handle leaves it to the caller to choose one, as
  // `Invoke` does.
  return SharedValue();
}

}  // namespace

Cell Adopt(Quon::Value const* value) {
  if (value &&
      (dynamic_cast<Quon::List const*>(value) || dynamic_cast<Quon::Record const*>(value))) {
    return AdoptNested(*value);
  }
  return AdoptScalar(value);
}

namespace {

Cell AdoptScalar(Quon::Value const* value) {
  Cell cell;
  if (!value) {
    SharedValue nothing = SharedValue::Adopt(new Quon::Nothing);
    // The reference that comes with the new object passes straight to the cell, so no `Retain`
    // follows, unlike for the existing object below.
    cell = Cell::Of(*new Foreign(*nothing));
    return cell;
  }
  // Tested first so that a live Qn function regains its identity. If its program has gone, none of
  // the later tests match and it is carried as a `Foreign`, whose call raises the error.
  if (Object const* own = Unwrap(*value)) {
    cell = Cell::Of(*own);
    Retain(cell);
    return cell;
  }
  if (auto const* number = dynamic_cast<Quon::Number const*>(value)) {
    return Cell::Number(number->GetValue());
  }
  if (auto const* text = dynamic_cast<Quon::Text const*>(value)) {
    Substring<char const> bytes = text->GetValue();
    cell.object = TextObject::Make(std::string_view(bytes.begin(), bytes.size()));
    cell.kind = Cell::kText;
    return cell;
  }
  if (auto const* boolean = dynamic_cast<Quon::Boolean const*>(value)) {
    return Cell::Boolean(boolean->GetValue());
  }
  return Cell::Of(*new Foreign(*value));
}

}  // namespace

Object const* Unwrap(Quon::Value const& value) {
  auto const* exported = dynamic_cast<SharedFunction const*>(&value);
  // The pointer carries no reference; whoever keeps it must take one, as `AdoptScalar` does with
  // `Retain`. Null covers both a value that is no wrapper and a wrapper whose program has gone.
  return exported ? exported->Own() : nullptr;
}

void CallForeign(Quon::Function const& function, Cell const* arguments, std::uint32_t count,
                 Quon::Tag const& site, Cell& result) {
  // The handles in `shared` keep the converted arguments alive during the call, and `raw` lists
  // the same values as the plain pointers that `Call` takes.
  std::vector<SharedValue> shared;
  std::vector<Quon::Value const*> raw;
  shared.reserve(count);
  raw.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    shared.push_back(Share(arguments[i]));
    raw.push_back(shared.back().get());
  }
  SharedValue value;
  try {
    value = SharedValue::Adopt(
        function.Call(Range<Quon::Value const* const>(raw.data(), raw.data() + raw.size())));
  } catch (Quon::Error const& error) {
    // A position set deeper inside, for example by Qn code that the host called back, is more
    // exact than `site` and is kept.
    if (HasPosition(error)) throw;
    Quon::Error placed = Rebuilt(error, site, "");
    Quon::OnError(placed);
  } catch (std::bad_alloc const&) {
    // Needs a handler of its own, or the one below would turn running out of memory into an
    // ordinary error.
    throw;
  } catch (...) {
    // Neither an error nor a standard exception (`Call` turns those into
    // errors): contained here, naming the function.
    Substring<char const> name = function.GetName();
    Quon::Error error = MakeError(Quon::Function::failed, site,
                                  "'" + std::string(name.begin(), name.end()) +
                                      "' failed: it threw something that is not an exception");
    Quon::OnError(error);
  }
  // `value` still holds the host's result while it is converted. The assignment does not release
  // what `result` held before, which is why it must come in empty.
  result = Adopt(value.get());
}

std::vector<Quon::Handle<Object const>> PublishExports(Program& program) {
  std::vector<Quon::Handle<Object const>> values;
  values.reserve(program.exported.size());
  std::vector<Cell> const& globals = program.results.globals();
  for (Exported const& binding : program.exported) {
    // The result follows the order of `exported`, not of the slots: if the first binding has slot
    // 3, `values[0]` comes from `globals[3]`. The host's form is made separately from the same
    // cell.
    values.push_back(Quon::Adopt(Box(globals[binding.slot])));
    SharedValue shared = Share(globals[binding.slot]);
    program.exports->SetValue(binding.signature, shared.get());
  }
  return values;
}

}  // namespace qn

// SPDX-License-Identifier: MIT
// Qn values and shared values, both ways.
#include "bridge/bridge.h"

#include <new>
#include <string>
#include <vector>

#include "code/operators.h"
#include "code/program.h"
#include "front/diagnostics.h"
#include "run/builtins.h"

namespace qn {

namespace {

using SharedValue = Quon::Handle<Quon::Value const>;

bool HasPosition(Quon::Error const& error) {
  return error.GetHandle() != nullptr || error.GetOffset() != 0xFFFFFFFFu;
}

// The items of `error`, in order.
std::vector<std::string> Items(Quon::Error const& error) {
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
    for (Cell& cell : cells_) Release(cell);
  }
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
  SharedFunction(qn::FunctionObject const& function, Liveness* liveness)
      : Quon::Function(function.proto.name, function.proto.arity),
        function_(Quon::Handle<Object const>::Share(&function)),
        liveness_(Quon::Handle<Liveness>::Share(liveness)) {}
  explicit SharedFunction(Builtin const& builtin)
      : Quon::Function(builtin.name,
                       builtin.least() == builtin.arity ? builtin.arity : Quon::Function::variadic),
        function_(Quon::Handle<Object const>::Share(&builtin)) {}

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
    Cells values;
    for (Quon::Value const* argument : arguments) values.Add(Adopt(argument));
    Cell result;
    if (function->kind() == Object::Kind::kBuiltin) {
      try {
        auto const& builtin = static_cast<Builtin const&>(*function);
        auto const count = static_cast<unsigned>(values.all().size());
        if (!TakesCount(builtin, count)) {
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
      result = own.program.runner->Call(own, all.data(), static_cast<std::uint32_t>(all.size()));
    }
    SharedValue shared = Share(result);
    Release(result);
    if (!shared) shared = SharedValue::Adopt(new Quon::Nothing);
    return shared.release();
  }

 private:
  Quon::Handle<Object const> function_;
  Quon::Handle<Liveness> liveness_;
};

}  // namespace

SharedValue Share(Cell const& value) {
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
      return SharedValue::Adopt(new SharedFunction(function, function.program.liveness.get()));
    }
    case Cell::kBuiltin:
      return SharedValue::Adopt(new SharedFunction(value.builtin()));
    case Cell::kForeign:
      return SharedValue::Share(static_cast<Foreign const&>(*value.object).value.get());
    case Cell::kEmpty:
      break;
  }
  return SharedValue();
}

Cell Adopt(Quon::Value const* value) {
  Cell cell;
  if (!value) {
    SharedValue nothing = SharedValue::Adopt(new Quon::Nothing);
    cell = Cell::Of(*new Foreign(*nothing));
    return cell;
  }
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

Object const* Unwrap(Quon::Value const& value) {
  auto const* exported = dynamic_cast<SharedFunction const*>(&value);
  return exported ? exported->Own() : nullptr;
}

void CallForeign(Quon::Function const& function, Cell const* arguments, std::uint32_t count,
                 Quon::Tag const& site, Cell& result) {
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
    if (HasPosition(error)) throw;
    Quon::Error placed = Rebuilt(error, site, "");
    Quon::OnError(placed);
  } catch (std::bad_alloc const&) {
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
  result = Adopt(value.get());
}

std::vector<Quon::Handle<Object const>> PublishExports(Program& program) {
  std::vector<Quon::Handle<Object const>> values;
  values.reserve(program.exported.size());
  std::vector<Cell> const& globals = program.results.globals();
  for (Exported const& binding : program.exported) {
    values.push_back(Quon::Adopt(Box(globals[binding.slot])));
    SharedValue shared = Share(globals[binding.slot]);
    program.exports->SetValue(binding.signature, shared.get());
  }
  return values;
}

}  // namespace qn

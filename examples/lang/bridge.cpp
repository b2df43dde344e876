// SPDX-License-Identifier: MIT
// Qn values and shared values, both ways.
#include "bridge.h"

#include <iostream>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "evaluate.h"
#include "program.h"
#include "syntax.h"

namespace qn {

namespace {

using SharedValue = Quon::Handle<Quon::Value const>;

// Carries values and calls across the border between Qn objects and the host's shared values.
// `Share` makes the host's form of a Qn object and `Adopt` the Qn form of a host's value, asking
// `Unwrap` first so that a live Qn function which went out comes back as itself.
// `SharedFunction::Invoke` adopts its arguments, runs the function and shares the result;
// `CallForeign` is the mirror image. Errors that cross are copied by `Rebuilt`, except those that
// already have a position, meaning a handle or an offset other than 0xFFFFFFFF.
bool HasPosition(Quon::Error const& error) {
  return error.GetHandle() != nullptr || error.GetOffset() != 0xFFFFFFFFu;
}

// The items of `error`, in order.
std::vector<std::string> Items(Quon::Error const& error) {
  // A tab ends an item rather than standing between two: "a\tb\t" gives "a" and "b", and empty
  // details give no items.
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
  // `back()` needs an element, so an error without items gets one empty item to carry the suffix,
  // even when the suffix is empty too.
  if (items.empty()) items.emplace_back();
  items.back() += suffix;
  for (std::string const& item : items) rebuilt << item;
  return rebuilt;
}

// " (in 'f', called from 'g' ...)" for a chain of calls, innermost first.
std::string Chain(std::vector<char const*> const& chain) {
  std::string text;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    // For f, g and h the text is " (in 'f', called from 'g', from 'h')"; an empty chain stays
    // empty, without the closing bracket.
    text += i == 0 ? " (in '" : (i == 1 ? ", called from '" : ", from '");
    text += chain[i];
    text += "'";
  }
  return text.empty() ? text : text + ")";
}

// The function a host calls: a Qn function or builtin.
class SharedFunction final : public Quon::Function {
 public:
  SharedFunction(qn::Function const& function, Liveness* liveness)
      : Quon::Function(function.definition.name, function.definition.arity),
        function_(Ref::Share(&function)),
        liveness_(Quon::Share(liveness)) {}
  explicit SharedFunction(Builtin const& builtin)
      : Quon::Function(builtin.name, builtin.arity), function_(Ref::Share(&builtin)) {}

  // A builtin has no `liveness_` and is returned unconditionally; a Qn function is returned while
  // its cell still names a program. The pointer is borrowed from `function_`.
  Object const* own() const { return !liveness_ || liveness_->program ? function_.get() : nullptr; }

 protected:
  Value const* Invoke(Range<Value const* const> arguments) const override {
    Object const* function = own();
    if (!function) {
      Substring<char const> name = GetName();
      Quon::Error error(kModuleGone);
      error << "'" + std::string(name.begin(), name.end()) +
                   "' belongs to a module that is no longer loaded";
      Quon::OnError(error);
    }
    // `values` owns the converted arguments for the whole call; the `raw` pointers below borrow
    // from it.
    std::vector<Ref> values;
    values.reserve(arguments.size());
    for (Quon::Value const* argument : arguments) values.push_back(Adopt(argument));
    Ref result;
    if (function->kind() == Object::Kind::kBuiltin) {
      // A builtin wants a syntax node as its site, and a call from the host has none, so one
      // static root is passed in its place.
      static Root const nowhere(Kind::kRoot, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr);
      std::vector<Object const*> raw;
      for (Ref const& value : values) raw.push_back(value.get());
      result = static_cast<Builtin const&>(*function).call(raw.data(), nowhere);
    } else {
      // Declared outside the `try` block so that its chain of calls can still be read in the
      // handler, which appends it to the error's last item and keeps the tag.
      Machine machine(std::cout);
      try {
        result = machine.Apply(static_cast<qn::Function const&>(*function), values);
      } catch (Quon::Error const& error) {
        Quon::Error named = Rebuilt(error, error.GetTag(), Chain(machine.chain()));
        Quon::OnError(named);
      }
    }
    return Share(*result).release();
  }

 private:
  Ref function_;
  Quon::Handle<Liveness> liveness_;
};

}  // namespace

SharedValue Share(Object const& value) {
  switch (value.kind()) {
    case Object::Kind::kNumber:
      return SharedValue::Adopt(new Quon::Number(static_cast<Number const&>(value).value));
    case Object::Kind::kText:
      return SharedValue::Adopt(new Quon::Text(static_cast<Text const&>(value).value));
    case Object::Kind::kBoolean:
      return SharedValue::Adopt(new Quon::Boolean(static_cast<Boolean const&>(value).value));
    case Object::Kind::kFunction: {
      // The liveness cell is reached through the function's program, so that program must still
      // exist when the function is shared.
      auto const& function = static_cast<Function const&>(value);
      return SharedValue::Adopt(new SharedFunction(function, function.program.liveness));
    }
    case Object::Kind::kBuiltin:
      return SharedValue::Adopt(new SharedFunction(static_cast<Builtin const&>(value)));
    case Object::Kind::kForeign:
      return SharedValue::Share(&static_cast<Foreign const&>(value).value);
  }
  return SharedValue::Adopt(new Quon::Nothing);
}

Ref Adopt(Quon::Value const* value) {
  if (!value) {
    SharedValue nothing = SharedValue::Adopt(new Quon::Nothing);
    return Ref(new Foreign(*nothing));
  }
  // This comes before the type tests: a live function is taken back as the same object. One whose
  // program has gone yields null here and ends as a `Foreign`, so calling it reaches the error in
  // `Invoke`.
  if (Object const* own = Unwrap(*value)) return Ref::Share(own);
  if (auto const* number = dynamic_cast<Quon::Number const*>(value)) {
    return MakeNumber(number->GetValue());
  }
  if (auto const* text = dynamic_cast<Quon::Text const*>(value)) {
    Substring<char const> bytes = text->GetValue();
    return MakeText(std::string(bytes.begin(), bytes.end()));
  }
  if (auto const* boolean = dynamic_cast<Quon::Boolean const*>(value)) {
    return MakeBoolean(boolean->GetValue());
  }
  return Ref(new Foreign(*value));
}

Object const* Unwrap(Quon::Value const& value) {
  auto const* exported = dynamic_cast<SharedFunction const*>(&value);
  return exported ? exported->own() : nullptr;
}

Ref CallForeign(Quon::Function const& function, Object const* const* arguments, std::uint32_t count,
                Syntax const& site) {
  // `shared` holds the references and `raw` borrows from it in the same order, so both must last
  // until the call returns.
  std::vector<SharedValue> shared;
  std::vector<Quon::Value const*> raw;
  shared.reserve(count);
  raw.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    shared.push_back(Share(*arguments[i]));
    raw.push_back(shared.back().get());
  }
  SharedValue result;
  try {
    result = SharedValue::Adopt(
        function.Call(Range<Quon::Value const* const>(raw.data(), raw.data() + raw.size())));
  } catch (Quon::Error const& error) {
    // An error with a position already says where it arose, perhaps in Qn code further in, so it
    // passes unchanged; another one gets the tag of the call site.
    if (HasPosition(error)) throw;
    Quon::Error placed = Rebuilt(error, site.GetTag(), "");
    Quon::OnError(placed);
  }
  return Adopt(result.get());
}

}  // namespace qn

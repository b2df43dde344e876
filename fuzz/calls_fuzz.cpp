// SPDX-License-Identifier: MIT
// Calls with random argument values, as a host makes them: the input is read
// as a sequence of calls, each naming a function (one that a Qn module
// exported, or a host function) and giving it any number of shared values
// (numbers with any bit pattern, texts with any bytes, booleans, nothing,
// nested lists and records, functions, null). Every call either gives a new value of a
// known kind or raises a `Quon::Error` with a code, a message and a span
// inside the module; nothing else may escape, crash or leak; the result
// prints both as a dump and in Qn's syntax; and `echo` gives back what it
// was given.
#include <quon/quon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/check.h"

// Decodes each fuzzer input into at most 16 calls and checks what each one gives back. A Reader
// hands out the bytes in order: some pick a function from the tables in World, others feed
// ReadValue, which builds the arguments. The outcome then goes through the result checks or, when
// a Quon::Error is caught, to CheckError. The World, with its interpreter, compiled script and
// host functions, is built at the first input and shared by later ones. Arguments are passed as
// bare pointers, so the handles that own them have to outlive the call.
extern "C" Quon::Library* quon_plugin_library(void);

namespace {

using quon_fuzz::Require;
using Shared = Quon::Handle<Quon::Value const>;
using Items = Range<Quon::Value const* const>;

// CheckError measures error spans against the length of this text, so it must stay an array whose
// sizeof counts the characters. `host` uses `half` and `count`, which TheWorld binds before it
// compiles the script.
constexpr char kScript[] =
    "export fn echo(x) = x;\n"
    "export fn add(a, b) = a + b;\n"
    "export fn apply(f, x) = f(x);\n"
    "export fn twice(f, x) = f(f(x));\n"
    "export fn pick(c, a, b) = if c then a else b;\n"
    "export fn size(s) = len(s);\n"
    "export fn shown(x) = str(x);\n"
    "export fn divide(a, b) = a / b;\n"
    "export fn both(a, b) = a == b and a != b;\n"
    "export fn host(x) = half(x) + count(x, x);\n"
    "export fn three(f) = f(1, \"two\", 3 < 4);\n"
    "export fn cut(s, a, b) = slice(s, a, b) + slice(s, b);\n"
    "export fn seek(s, part) = find(s, part) + ord(slice(s + \"x\", 0, 1));\n"
    "export fn swap(s, a, b) = replace(trim(s), a, upper(b)) + lower(s);\n"
    "export fn code(n, d) = chr(n) + fixed(n, d) + str(num(str(n)));\n"
    "export fn order(xs) = sort(xs);\n"
    "export fn order_by(xs, f) = sort(xs, f);\n"
    "export fn mapped(xs, f) = map(filter(xs, f), f);\n"
    "export fn folded(xs, x, f) = fold(reverse(xs), x, f);\n"
    "export fn joined(xs, sep) = join(xs, sep) + str(has(xs, sep)) + str(get(xs, -1, sep));\n"
    "export fn pieces(s, sep) = chars(join(split(s, sep), sep));\n"
    "export fn fields(r, k, d) = str(keys(r)) + str(values(r)) + str(has(r, k)) +\n"
    "  str(get(r, k, d)) + str(set(r, k, d));\n"
    "export fn counted(a, b) = range(a % 1000, b % 1000);\n"
    "export fn reshaped(r, xs, k) = {whole: r, first: xs[0], keyed: r[k], rest: xs[1:]}\n"
    "  with {has: k in r, size: len(xs) + len(r), items: [[x, x == r] for x in xs if x != k]};\n"
    "export fn grown(xs, x) = xs + [x] + xs;\n"
    "export let cutter = slice;\n"
    "export let mapper = map;\n"
    "export let folder = fold;\n"
    "export let rounder = fixed;\n"
    "export let none = 0;\n";

// The values a call may be given, read from the input.
class Reader {
 public:
  Reader(std::uint8_t const* data, std::size_t size) : data_(data), size_(size) {}

  bool done() const { return at_ >= size_; }
  // Past the end this yields 0 for ever, so decoding needs no length checks and still ends:
  // ReadValue then sees kind 0 and builds the number 0 from zero bits.
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

  // An odd first byte gives a small whole number from -128 to 127, so 01 FF is -1. An even one
  // takes the next eight bytes as the raw bits, highest first, so 00 3F F0 and six zero bytes give
  // 1.0; infinities, NaNs and subnormals arise this way.
  double Number() {
    std::uint8_t kind = Byte();
    if (kind & 1) return static_cast<double>(static_cast<std::int8_t>(Byte()));
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | Byte();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  std::string Text() {
    // At most 15 bytes; the loop also stops at the end of the input, so a cut-off text comes out
    // shorter instead of padded with zeros.
    std::size_t length = Byte() % 16;
    std::string text;
    while (length-- > 0 && !done()) text += static_cast<char>(Byte());
    return text;
  }

 private:
  std::uint8_t const* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Bare pointers that are valid for the whole run: the interpreter and the module are never
// released, and each host function gets an extra reference in TheWorld.
struct World {
  Quon::Interpreter* interpreter;
  Quon::Module* module;
  std::vector<Quon::Function const*> exported;
  std::vector<Quon::Function const*> host;
};

// One interpreter and module for the whole run, kept until the process ends.
World const& TheWorld() {
  // The lambda runs once, at the first call; later inputs get the same object and pay nothing for
  // compiling.
  static World const world = [] {
    World made{};
    Quon::Library* library = quon_plugin_library();
    Require(library != nullptr, "the plug-in hands out its library");
    made.interpreter = library->NewInterpreter();
    // These handles drop their references when the lambda returns. `boom` throws a standard
    // exception and `raise` a Quon::Error, so both ways for a host function to fail are tried.
    std::vector<Shared> host = {
        Quon::Adopt<Quon::Value const>(Quon::NewFunction("half", [](double x) { return x / 2; })),
        Quon::Adopt<Quon::Value const>(Quon::NewFunction("count", Quon::Function::variadic,
                                                         [](Items items) -> Quon::Value const* {
                                                           return new Quon::Number(
                                                               static_cast<double>(items.size()));
                                                         })),
        Quon::Adopt<Quon::Value const>(Quon::NewFunction(
            "boom", [](std::string text) -> bool { throw std::runtime_error(text); })),
        Quon::Adopt<Quon::Value const>(Quon::NewFunction("raise",
                                                         [](Quon::Value const*) {
                                                           Quon::Error error(42);
                                                           error << "raised by the host";
                                                           Quon::OnError(error);
                                                         })),
    };
    // Works on a copy of the interpreter's environment, which keeps the bindings already there,
    // and installs it before Compile because the script names host functions.
    auto environment =
        Quon::Adopt(new Quon::DefaultEnvironment(*made.interpreter->GetEnvironment()));
    for (Shared const& function : host) {
      auto const* typed = static_cast<Quon::Function const*>(function.get());
      environment->AddValue(Quon::Signature(typed->GetName(), Quon::TypeOf(typed), "host"), typed);
      made.host.push_back(typed);
      typed->Attach();  // kept for the whole run
    }
    made.interpreter->SetEnvironment(environment.get());
    made.module = new Quon::Module("calls");
    made.module->SetText(kScript);
    Require(made.interpreter->Compile(*made.module) && made.interpreter->Execute(*made.module),
            "the script compiles and runs");
    // The position in this list decides which byte selects a function, so inserting or reordering
    // names changes what saved inputs do. `none` is left out because it is a number and would fail
    // the cast below.
    for (char const* name :
         {"echo",    "add",      "apply",    "twice",  "pick",   "size",   "shown",  "divide",
          "both",    "host",     "three",    "cut",    "seek",   "swap",   "code",   "cutter",
          "rounder", "order",    "order_by", "mapped", "folded", "joined", "pieces", "fields",
          "counted", "reshaped", "grown",    "mapper", "folder"}) {
      auto const* function =
          dynamic_cast<Quon::Function const*>(Quon::FindValue(*made.module->GetExports(), name));
      Require(function != nullptr, "every exported function is a shared function");
      made.exported.push_back(function);
    }
    library->Release();
    return made;
  }();
  return world;
}

// One byte modulo 10 picks the kind; 8 falls to the default, a whole number from 0 to 255. `depth`
// is 0 for an argument and grows by one per nesting level.
Shared ReadValue(Reader& in, World const& world, unsigned depth) {
  switch (in.Byte() % 10) {
    case 0:
      return Quon::Adopt<Quon::Value const>(new Quon::Number(in.Number()));
    case 1:
      return Quon::Adopt<Quon::Value const>(new Quon::Text(in.Text()));
    case 2:
      return Quon::Adopt<Quon::Value const>(new Quon::Boolean(in.Byte() & 1));
    case 3:
      return Quon::Adopt<Quon::Value const>(new Quon::Nothing);
    case 4: {
      std::vector<Shared> items;
      // Containers at depth 0 to 2 hold up to three items. At depth 3 they are empty and read no
      // count byte, which bounds the recursion: one argument has at most 1 + 3 + 9 + 27 = 40
      // values.
      for (unsigned n = depth < 3 ? in.Byte() % 4 : 0; n > 0; --n) {
        items.push_back(ReadValue(in, world, depth + 1));
      }
      // The list is built from bare pointers, while `items` keeps the elements alive until the
      // constructor is done.
      std::vector<Quon::Value const*> raw;
      for (Shared const& item : items) raw.push_back(item.get());
      return Quon::Adopt<Quon::Value const>(
          new Quon::List(Items(raw.data(), raw.data() + raw.size())));
    }
    case 9: {
      // A record of any shape: keys of any bytes, repeated ones too.
      std::vector<std::string> keys;
      std::vector<Shared> values;
      for (unsigned n = depth < 3 ? in.Byte() % 4 : 0; n > 0; --n) {
        keys.push_back(in.Text());
        values.push_back(ReadValue(in, world, depth + 1));
      }
      std::vector<Quon::Record::Field> fields;
      // A second loop, because each field views the bytes of its key: growing `keys` after a view
      // was taken could move the strings and leave the view dangling.
      for (std::size_t i = 0; i < keys.size(); ++i) {
        fields.push_back({Substring<char const>(keys[i].data(), keys[i].data() + keys[i].size()),
                          values[i].get()});
      }
      return Quon::Adopt<Quon::Value const>(new Quon::Record(
          Range<Quon::Record::Field const>(fields.data(), fields.data() + fields.size())));
    }
    case 5:
      // Shares instead of adopting, since the table goes on using the function after this handle
      // is gone.
      return Shared::Share(world.exported[in.Byte() % world.exported.size()]);
    case 6:
      return Shared::Share(world.host[in.Byte() % world.host.size()]);
    case 7:
      return Shared();
    default:
      return Quon::Adopt<Quon::Value const>(new Quon::Number(in.Byte()));
  }
}

std::string Text(Substring<char const> text) { return std::string(text.begin(), text.end()); }

// `echo` gives back an equal value: the same bits, bytes or truth, the same
// object for what Qn only carries, the same function for a Qn function.
void CheckEcho(Quon::Value const* given, Quon::Value const& result, World const& world) {
  if (!given) {
    Require(dynamic_cast<Quon::Nothing const*>(&result) != nullptr, "null comes back as nothing");
  } else if (auto const* number = dynamic_cast<Quon::Number const*>(given)) {
    auto const* back = dynamic_cast<Quon::Number const*>(&result);
    Require(back != nullptr, "a number comes back as a number");
    double a = number->GetValue();
    double b = back->GetValue();
    // Comparing bits tells -0.0 from 0.0, which == would not. A NaN may come back with other bits,
    // so any NaN matches any other.
    Require(std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)),
            "a number comes back with its value");
  } else if (auto const* text = dynamic_cast<Quon::Text const*>(given)) {
    auto const* back = dynamic_cast<Quon::Text const*>(&result);
    Require(back && Text(back->GetValue()) == Text(text->GetValue()),
            "a text comes back with its bytes");
  } else if (auto const* boolean = dynamic_cast<Quon::Boolean const*>(given)) {
    auto const* back = dynamic_cast<Quon::Boolean const*>(&result);
    Require(back && back->GetValue() == boolean->GetValue(), "a boolean comes back");
  } else if (std::find(world.exported.begin(), world.exported.end(), given) !=
             world.exported.end()) {
    // Compared by name, not by address, so a different object for the same function is accepted.
    auto const* back = dynamic_cast<Quon::Function const*>(&result);
    Require(
        back && Text(back->GetName()) == Text(static_cast<Quon::Function const*>(given)->GetName()),
        "a Qn function comes back as that function");
  } else {
    // Reached by lists, records, nothing objects and host functions, for which an equal copy is
    // not enough.
    Require(given == &result, "a value Qn only carries comes back as itself");
  }
}

void CheckError(Quon::Error const& error, World const& world) {
  Require(error.GetCode() != 0, "every error has a code");
  Require(!error.GetDetails().empty(), "every error has a message");
  // An error without a place has both this offset and a null handle; only the checks on code and
  // message apply to it.
  if (error.GetOffset() == 0xFFFFFFFFu && error.GetHandle() == nullptr) return;
  Require(error.GetHandle() == world.module, "a placed error names the module");
  // The extent is an end position, not a length, and may equal the script's length; the subtracted
  // 1 is the closing NUL.
  Require(error.GetOffset() <= error.GetExtent() && error.GetExtent() <= sizeof kScript - 1,
          "a placed error's span lies inside the script");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  World const& world = TheWorld();
  Reader in(data, size);
  for (unsigned calls = 0; calls < 16 && !in.done(); ++calls) {
    std::uint8_t choice = in.Byte();
    // The top bit picks the table and the whole byte, modulo its size, the entry: 0x81 is 129, and
    // 129 % 4 = 1 selects `count`.
    bool host = choice & 0x80;
    auto const& table = host ? world.host : world.exported;
    Quon::Function const& function = *table[choice % table.size()];
    std::vector<Shared> arguments;
    // Zero to four arguments, whatever the function declares, so wrong argument counts are tried
    // too.
    for (unsigned n = in.Byte() % 5; n > 0; --n) arguments.push_back(ReadValue(in, world, 0));
    std::vector<Quon::Value const*> raw;
    for (Shared const& argument : arguments) raw.push_back(argument.get());
    // Only Quon::Error and running out of memory are accepted. The std::runtime_error from `boom`
    // must therefore arrive as a Quon::Error, or it leaves this function uncaught.
    try {
      Shared result = Quon::Adopt(function.Call(Items(raw.data(), raw.data() + raw.size())));
      Require(static_cast<bool>(result), "a call gives a value");
      Require(Quon::TypeOf(result.get()) != "any", "a call gives a value of a known kind");
      if (!host && Text(function.GetName()) == "echo") CheckEcho(raw[0], *result, world);
      std::ostringstream dump;
      result->Insert(dump);
      std::ostringstream qn;
      // The interpreter is set on the stream just for this one value and taken off again with
      // null.
      qn << Quon::imbue(world.interpreter) << *result << Quon::imbue(nullptr);
      Require(!qn.str().empty(), "a result prints in Qn's syntax");
    } catch (Quon::Error const& error) {
      CheckError(error, world);
    } catch (std::bad_alloc const&) {
    }
  }
  return 0;
}

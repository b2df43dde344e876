// SPDX-License-Identifier: MIT
// A host that embeds Qn through the installed headers alone: the host helper
// loads the plug-in by name from the installed plug-in folder, the host
// binds a setting and a function, runs a script and calls what it exports.
#include <quon/host.h>

#include <iostream>
#include <string>

int main() {
  // QUON_PLUGIN_DIR: `pkg-config --variable=plugindir quon`, or
  // `Quon_PLUGIN_DIR` after `find_package(Quon)`.
  std::string problem;
  Quon::Plugin plugin = Quon::Plugin::OpenNamed(QUON_PLUGIN_DIR, "quon-lang", problem);
  Quon::Handle<Quon::Interpreter> qn = plugin.NewInterpreter(problem);  // goes before `plugin`
  if (!qn) {
    std::cerr << "host: " << problem << '\n';
    return 2;
  }
  auto env = Quon::Adopt(new Quon::DefaultEnvironment(*qn->GetEnvironment()));
  auto rate = Quon::Adopt<Quon::Value const>(new Quon::Number(0.25));
  auto log = Quon::Adopt<Quon::Value const>(
      Quon::NewFunction("log", [](std::string line) { std::cout << line << '\n'; }));
  env->AddValue(Quon::Signature("rate", Quon::TypeOf(rate.get())), rate.get());  // "num"
  env->AddValue(Quon::Signature("log", Quon::TypeOf(log.get())), log.get());     // "fn(1)"
  qn->SetEnvironment(env.get());  // seen by every module compiled from now on

  auto rules = Quon::Adopt(new Quon::Module("rules", ""));
  rules->SetText(
      "log(\"rules loaded\");\n"
      "export fn price(quantity, unit) = quantity * unit * (1 + rate);\n");
  if (!qn->Compile(*rules) || !qn->Execute(*rules)) {
    for (Quon::Error const& error : rules->GetErrors()) {
      std::cerr << "host: error " << error.GetCode() << ": " << Quon::MessageOf(error) << '\n';
    }
    return 1;
  }
  // Exports are shared values too; FindValue reads one by its name alone.
  auto const* price =
      dynamic_cast<Quon::Function const*>(Quon::FindValue(*rules->GetExports(), "price"));
  auto quantity = Quon::Adopt<Quon::Value const>(new Quon::Number(4));
  auto unit = Quon::Adopt<Quon::Value const>(new Quon::Number(10));
  Quon::Value const* row[] = {quantity.get(), unit.get()};
  auto result = Quon::Adopt(price->Call({row, row + 2}));  // Quon::Error on a fault
  // Printed in Qn's syntax, through the interpreter.
  std::cout << Quon::imbue(qn.get()) << "price: " << *result << '\n' << Quon::imbue(nullptr);
  return 0;
}

// SPDX-License-Identifier: MIT
// The Qn language plug-in on a program of 1,000,000 lines: compiles it (lex,
// parse, resolve, check, declare) and runs it, the way quon-run does, and
// reports lines per second and the process's peak resident memory.
//
// The plug-in is found through the environment variable QUON_PLUGIN, else
// next to this program in the build tree (<build>/examples/lang/); without
// it the benchmarks are skipped with a message.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <quon/quon.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <streambuf>
#include <string>

namespace {

constexpr int kLines = 1000000;

// One group of four lines: a function with a block, a binding that calls
// it, a string built with a builtin, and a print.
std::string Program() {
  std::string text;
  text.reserve(static_cast<std::size_t>(kLines) * 72);
  for (int i = 0; i < kLines / 4; ++i) {
    std::string n = std::to_string(i);
    std::string previous = i ? "v" + std::to_string(i - 1) : "0";
    text += "fn f" + n + "(x) = if x < " + std::to_string(i % 97) +
            " then x * 2 + 1 else { let y = x - " + std::to_string(i % 13) + "; y * y % 1000 };\n";
    text +=
        "let v" + n + " = f" + n + "(" + previous + " % 100) + " + std::to_string(i % 7) + ";\n";
    text += "let s" + n + " = \"item \" + str(v" + n + " % 10);\n";
    text += "print s" + n + ", v" + n + " > 500;\n";
  }
  return text;
}

// A stream buffer that drops what `print` writes.
class Discard : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(char const*, std::streamsize count) override { return count; }
};

class Plugin {
 public:
  bool Load(std::string const& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return false;
    auto version = reinterpret_cast<int (*)()>(dlsym(handle_, "quon_plugin_version"));
    auto entry = reinterpret_cast<Quon::Library* (*)()>(dlsym(handle_, "quon_plugin_library"));
    if (!version || !entry || version() != QUON_VERSION_MAJOR) return false;
    Quon::Library* offered = entry();
    void* object = nullptr;
    if (!offered) return false;
    HRESULT result = offered->QueryInterface(Quon::Library::GetInterfaceID(), &object);
    offered->Release();
    library_ = result == S_OK ? static_cast<Quon::Library*>(object) : nullptr;
    return library_ != nullptr;
  }
  ~Plugin() {
    if (library_) library_->Release();
    if (handle_) dlclose(handle_);
  }
  Quon::Library& library() { return *library_; }

 private:
  void* handle_ = nullptr;
  Quon::Library* library_ = nullptr;
};

std::string PluginPath() {
  if (char const* path = std::getenv("QUON_PLUGIN")) return path;
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (self.parent_path().parent_path() / "examples" / "lang" / "libquon-lang.so").string();
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// Compiles the program with a new interpreter per iteration, and runs it too
// when `run` is set.
void CompileProgram(benchmark::State& state, Quon::Library* library, std::string const* text,
                    bool run) {
  Discard discard;
  std::streambuf* saved = std::cout.rdbuf(&discard);
  for (auto _ : state) {
    Quon::Interpreter* interpreter = library->NewInterpreter();
    auto* module = new Quon::Module("bench");
    module->SetText(*text);
    bool done = interpreter->Compile(*module) && (!run || interpreter->Execute(*module));
    if (!done) {
      std::cout.rdbuf(saved);
      state.SkipWithError("the generated program did not compile and run");
    }
    module->Detach();
    interpreter->Detach();
    if (!done) return;
  }
  std::cout.rdbuf(saved);
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(kLines) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["peak_MiB"] = PeakMiB();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string path = PluginPath();
  Plugin plugin;
  if (!plugin.Load(path)) {
    std::cerr << "lang_bench: skipped: no usable Qn plug-in at '" << path
              << "' (build the examples, or set QUON_PLUGIN to the plug-in's path)\n";
    return 0;
  }
  static std::string const text = Program();
  Quon::Library* library = &plugin.library();
  benchmark::RegisterBenchmark("Qn/compile/1M_lines", CompileProgram, library, &text, false)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Qn/compile_and_run/1M_lines", CompileProgram, library, &text, true)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// SPDX-License-Identifier: MIT
// Qn against its peers, Lua 5.4 (`lua5.4`) and CPython (`python3 -S`), on the
// same programs: each is written out in the three languages, and each run
// is one process (quon-run, lua5.4 or python3) reading its file, compiling
// and running it, with its output thrown away. Measured: the wall time of
// the process and its peak resident memory. The table at the end gives
// every ratio as Qn's figure over the peer's (below 1: Qn wins).
//
// quon-run is found through the environment variable QUON_RUN, else next to
// this program in the build tree (<build>/examples/host/); the peers on the
// PATH. A missing program is skipped with a message.
//
// A few cases alone, against Lua only (the summary skips the others):
//   quon_lang_bench --benchmark_filter='^(calls_3_to_5_arguments|list_sum_1M)/(qn|lua)/'
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "ratios.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 1000000;

// One program in the three languages; `repetitions` runs of each.
struct Workload {
  std::string name;
  std::string qn;
  std::string lua;
  std::string python;  // empty: not run with python3 (say why in `no_python`)
  int repetitions;
  std::string no_python;
  // The largest ratios over Lua wanted (0: none).
  double time_target = 0;
  double memory_target = 0;
};

struct Peer {
  char const* key;
  char const* title;
  bool lua;
};

std::vector<Peer> Peers() { return {{"lua", "Lua 5.4", true}, {"python", "CPython", false}}; }

// The builtin library on large lists and texts, each side with its own
// library as its users would use it: Qn's builtins, Lua's tables, `for`
// loops, `table.sort`, `gmatch` and `table.concat`.
void AddLibraryWorkloads(std::vector<Workload>& all) {
  // 1,000,000 words of a vocabulary of 1,000, joined by spaces, counted.
  all.push_back(
      {"word_count_1M_words",
       "let vocabulary = map(range(1000), fn (i) => \"w\" + str(i));\n"
       "let text = join(map(range(1000000), fn (i) => vocabulary[i * 7919 % 1000]), \" \");\n"
       "let counts = fold(split(text, \" \"), {}, fn (counts, word) => {\n"
       "  let seen = get(counts, word, 0);\n  set(counts, word, seen + 1)\n});\n"
       "print len(counts), counts.w1;\n",
       "local vocabulary = {}\nfor i = 0, 999 do vocabulary[#vocabulary + 1] = \"w\" .. i end\n"
       "local words = {}\n"
       "for i = 0, 999999 do words[#words + 1] = vocabulary[i * 7919 % 1000 + 1] end\n"
       "local text = table.concat(words, \" \")\nlocal counts = {}\n"
       "for word in text:gmatch(\"%S+\") do counts[word] = (counts[word] or 0) + 1 end\n"
       "local distinct = 0\nfor _ in pairs(counts) do distinct = distinct + 1 end\n"
       "print(distinct, counts[\"w1\"])\n",
       "vocabulary = [\"w\" + str(i) for i in range(1000)]\n"
       "text = \" \".join(vocabulary[i * 7919 % 1000] for i in range(1000000))\n"
       "counts = {}\nfor word in text.split(\" \"):\n    counts[word] = counts.get(word, 0) + 1\n"
       "print(len(counts), counts[\"w1\"])\n",
       5, "", 1.5, 1.5});
  all.push_back({"sort_1M_numbers",
                 "let sorted = sort(map(range(1000000), fn (i) => i * 7919 % 1000003));\n"
                 "print get(sorted, 0), get(sorted, -1);\n",
                 "local xs = {}\nfor i = 0, 999999 do xs[#xs + 1] = i * 7919 % 1000003 end\n"
                 "table.sort(xs)\nprint(xs[1], xs[#xs])\n",
                 "xs = sorted(i * 7919 % 1000003 for i in range(1000000))\n"
                 "print(xs[0], xs[-1])\n",
                 5, "", 1.5, 1.5});
  // About 11 MB in 600,000 lines.
  all.push_back({"split_join_10MB_lines",
                 "let text = join(map(range(600000), fn (i) => \"line number \" + str(i)), "
                 "\"\\n\");\nlet back = join(split(text, \"\\n\"), \"\\n\");\n"
                 "print len(back), back == text;\n",
                 "local parts = {}\nfor i = 0, 599999 do parts[#parts + 1] = \"line number \" .. i "
                 "end\nlocal text = table.concat(parts, \"\\n\")\nlocal lines = {}\n"
                 "for line in text:gmatch(\"[^\\n]+\") do lines[#lines + 1] = line end\n"
                 "local back = table.concat(lines, \"\\n\")\nprint(#back, back == text)\n",
                 "text = \"\\n\".join(\"line number \" + str(i) for i in range(600000))\n"
                 "back = \"\\n\".join(text.split(\"\\n\"))\nprint(len(back), back == text)\n",
                 5, "", 1.0, 1.5});
  all.push_back({"map_1M_items",
                 "let xs = range(1000000);\nlet ys = map(xs, fn (x) => x * 2 + 1);\n"
                 "print get(ys, -1);\n",
                 "local xs = {}\nfor i = 0, 999999 do xs[#xs + 1] = i end\n"
                 "local f = function(x) return x * 2 + 1 end\nlocal ys = {}\n"
                 "for i = 1, #xs do ys[i] = f(xs[i]) end\nprint(ys[#ys])\n",
                 "xs = list(range(1000000))\nys = list(map(lambda x: x * 2 + 1, xs))\n"
                 "print(ys[-1])\n",
                 5, "", 1.5, 1.5});
}

// Lists of 1,000,000 items, each side as its users would write it: Qn with
// `range`, a comprehension, a loop in tail position over the indices or
// repeated `+`; Lua with tables and `for` loops.
void AddListWorkloads(std::vector<Workload>& all) {
  all.push_back({"list_sum_1M",
                 "let xs = range(1000000);\n"
                 "fn sum(xs, i, acc) = if i == len(xs) then acc else sum(xs, i + 1, acc + xs[i]);\n"
                 "print sum(xs, 0, 0);\n",
                 "local xs = {}\nfor i = 0, 999999 do xs[#xs + 1] = i end\n"
                 "local total = 0\nfor i = 1, #xs do total = total + xs[i] end\nprint(total)\n",
                 "xs = list(range(1000000))\ntotal = 0\nfor x in xs:\n    total += x\n"
                 "print(total)\n",
                 5, "", 1.0, 1.5});
  all.push_back({"list_comprehension_1M",
                 "let xs = [i * 2 for i in range(1000000)];\nprint len(xs), xs[999999];\n",
                 "local xs = {}\nfor i = 0, 999999 do xs[#xs + 1] = i * 2 end\n"
                 "print(#xs, xs[#xs])\n",
                 "xs = [i * 2 for i in range(1000000)]\nprint(len(xs), xs[-1])\n", 5, "", 1.0,
                 1.5});
  all.push_back(
      {"list_append_1M",
       "fn build(acc, i) = if i == 1000000 then acc else build(acc + [i * 2], i + 1);\n"
       "let xs = build([], 0);\nprint len(xs), xs[999999];\n",
       "local xs = {}\nfor i = 0, 999999 do table.insert(xs, i * 2) end\n"
       "print(#xs, xs[#xs])\n",
       "xs = []\nfor i in range(1000000):\n    xs.append(i * 2)\nprint(len(xs), xs[-1])\n", 5, "",
       1.0, 1.5});
  all.push_back({"record_update_100k",
                 "fn count(r, i) = if i == 100000 then r\n"
                 "  else count(r with {total: r.total + i, last: i}, i + 1);\n"
                 "print count({total: 0, last: 0}, 0).total;\n",
                 "local r = {total = 0, last = 0}\nfor i = 0, 99999 do\n"
                 "  r.total = r.total + i\n  r.last = i\nend\nprint(r.total)\n",
                 "r = {'total': 0, 'last': 0}\nfor i in range(100000):\n"
                 "    r['total'] += i\n    r['last'] = i\nprint(r['total'])\n",
                 5, "", 0, 0});
}

std::vector<Workload> Workloads() {
  std::vector<Workload> all;
  AddLibraryWorkloads(all);
  AddListWorkloads(all);
  all.push_back({"fib30",
                 "fn fib(n) = if n < 2 then n else fib(n - 1) + fib(n - 2);\nprint fib(30);\n",
                 "local function fib(n)\n  if n < 2 then return n else return fib(n - 1) + "
                 "fib(n - 2) end\nend\nprint(fib(30))\n",
                 "def fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\n"
                 "print(fib(30))\n",
                 5, "", 1.5});
  // A text of the numbers 0 to 99,999, joined by halves.
  all.push_back({"text_100k_pieces",
                 "fn build(lo, hi) = if hi - lo == 1 then str(lo) else {\n"
                 "  let mid = floor((lo + hi) / 2);\n  build(lo, mid) + build(mid, hi)\n};\n"
                 "print len(build(0, 100000));\n",
                 "local function build(lo, hi)\n  if hi - lo == 1 then return tostring(lo) end\n"
                 "  local mid = (lo + hi) // 2\n  return build(lo, mid) .. build(mid, hi)\nend\n"
                 "print(#build(0, 100000))\n",
                 "def build(lo, hi):\n    if hi - lo == 1:\n        return str(lo)\n"
                 "    mid = (lo + hi) // 2\n    return build(lo, mid) + build(mid, hi)\n"
                 "print(len(build(0, 100000)))\n",
                 5, "", 1.5});
  all.push_back({"recursion_300k_deep",
                 "fn depth(n) = if n == 0 then 0 else 1 + depth(n - 1);\nprint depth(300000);\n",
                 "local function depth(n)\n  if n == 0 then return 0 else return 1 + depth(n - 1) "
                 "end\nend\nprint(depth(300000))\n",
                 "import sys\nsys.setrecursionlimit(400000)\n"
                 "def depth(n):\n    return 0 if n == 0 else 1 + depth(n - 1)\n"
                 "print(depth(300000))\n",
                 5, "", 2, 2});
  // Start-up: a program of one line, where the time and memory are those
  // of starting the interpreter at all.
  all.push_back({"startup_one_line", "print 1;\n", "print(1)\n", "print(1)\n", 20, "", 1.0, 1.3});
  // Deep recursion with %, sqrt and floor at every level, ten times over.
  all.push_back(
      {"recursion_remainder_sqrt_floor",
       "fn deep(n) = if n == 0 then 0 else (deep(n - 1) + floor(sqrt(n)) % 7) % 1000003;\n"
       "fn times(k) = if k == 0 then 0 else deep(150000) + times(k - 1);\n"
       "print times(10);\n",
       "local floor, sqrt = math.floor, math.sqrt\n"
       "local function deep(n)\n  if n == 0 then return 0 end\n"
       "  return (deep(n - 1) + floor(sqrt(n)) % 7) % 1000003\nend\n"
       "local total = 0\nfor _ = 1, 10 do total = total + deep(150000) end\n"
       "print(total)\n",
       "import sys\nfrom math import floor, sqrt\nsys.setrecursionlimit(200000)\n"
       "def deep(n):\n    if n == 0:\n        return 0\n"
       "    return (deep(n - 1) + floor(sqrt(n)) % 7) % 1000003\n"
       "print(sum(deep(150000) for _ in range(10)))\n",
       5, "", 1.0});
  // 3,000,000 constant texts joined into one, each language through its
  // joining of a list.
  all.push_back({"join_3M_texts", "print len(join(map(range(3000000), fn (i) => \"ab\"), \"\"));\n",
                 "local parts = {}\nfor i = 1, 3000000 do parts[i] = \"ab\" end\n"
                 "print(#table.concat(parts))\n",
                 "print(len(\"\".join(\"ab\" for _ in range(3000000))))\n", 5, "", 1.0});
  // Floating point with sqrt and floor over 1,000,000 numbers: a loop, in Qn
  // a recursion in tail position.
  all.push_back({"float_sqrt_floor_1M",
                 "fn sum(i, total) = if i > 1000000 then total\n"
                 "  else sum(i + 1, total + (sqrt(i) - floor(sqrt(i)) + floor(i / 3) * 0.5));\n"
                 "print sum(1, 0);\n",
                 "local floor, sqrt = math.floor, math.sqrt\nlocal total = 0.0\n"
                 "for i = 1, 1000000 do\n"
                 "  total = total + (sqrt(i) - floor(sqrt(i)) + floor(i / 3) * 0.5)\nend\n"
                 "print(total)\n",
                 "from math import floor, sqrt\ntotal = 0.0\nfor i in range(1, 1000001):\n"
                 "    total += sqrt(i) - floor(sqrt(i)) + floor(i / 3) * 0.5\nprint(total)\n",
                 5, "", 1.0});
  // A loop of 10,000,000 steps written as a recursion in tail position,
  // which both languages run in constant space.
  all.push_back({"tail_loop_10M",
                 "fn loop(n, acc) = if n == 0 then acc else loop(n - 1, acc + 1);\n"
                 "print loop(10000000, 0);\n",
                 "local function loop(n, acc)\n  if n == 0 then return acc end\n"
                 "  return loop(n - 1, acc + 1)\nend\nprint(loop(10000000, 0))\n",
                 "", 5, "CPython has no tail calls: 10,000,000 nested calls", 1.5});
  // 2,000,000 rounds of three calls of 3 to 5 arguments each; Qn's rounds
  // are a loop in tail position, Lua's a for loop.
  all.push_back(
      {"calls_3_to_5_arguments",
       "fn mix3(a, b, c) = a + b * c;\nfn mix4(a, b, c, d) = mix3(a, b, c) - d;\n"
       "fn mix5(a, b, c, d, e) = mix4(a, b, c, d) + e;\n"
       "fn run(n, acc) = if n > 2000000 then acc\n"
       "  else run(n + 1, (acc + mix5(n, 1, 2, 3, 4)) % 1000003);\n"
       "print run(1, 0);\n",
       "local function mix3(a, b, c) return a + b * c end\n"
       "local function mix4(a, b, c, d) return mix3(a, b, c) - d end\n"
       "local function mix5(a, b, c, d, e) return mix4(a, b, c, d) + e end\n"
       "local acc = 0\nfor n = 1, 2000000 do acc = (acc + mix5(n, 1, 2, 3, 4)) % 1000003 end\n"
       "print(acc)\n",
       "def mix3(a, b, c):\n    return a + b * c\n"
       "def mix4(a, b, c, d):\n    return mix3(a, b, c) - d\n"
       "def mix5(a, b, c, d, e):\n    return mix4(a, b, c, d) + e\n"
       "acc = 0\nfor n in range(1, 2000001):\n    acc = (acc + mix5(n, 1, 2, 3, 4)) % 1000003\n"
       "print(acc)\n",
       5, "", 1.0});
  // Takeuchi's function: triple recursion, calls as arguments of calls.
  all.push_back({"takeuchi_26_18_9",
                 "fn tak(x, y, z) = if y < x then tak(tak(x - 1, y, z), tak(y - 1, z, x), "
                 "tak(z - 1, x, y)) else z;\nprint tak(26, 18, 9);\n",
                 "local function tak(x, y, z)\n  if y < x then\n"
                 "    return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))\n"
                 "  end\n  return z\nend\nprint(tak(26, 18, 9))\n",
                 "def tak(x, y, z):\n    if y < x:\n"
                 "        return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))\n"
                 "    return z\nprint(tak(26, 18, 9))\n",
                 5, "", 1.0});
  // Ackermann's function A(3, 10): calls nested about 8,000 deep.
  all.push_back({"ackermann_3_10",
                 "fn ack(m, n) = if m == 0 then n + 1\n  else if n == 0 then ack(m - 1, 1)\n"
                 "  else ack(m - 1, ack(m, n - 1));\nprint ack(3, 10);\n",
                 "local function ack(m, n)\n  if m == 0 then return n + 1 end\n"
                 "  if n == 0 then return ack(m - 1, 1) end\n"
                 "  return ack(m - 1, ack(m, n - 1))\nend\nprint(ack(3, 10))\n",
                 "", 5, "CPython takes about 7 s, most of it growing its stack", 1.0});
  // A generated program of 15 MB: its peak memory against Lua's.
  Workload big{"generated_15MB",
               "",
               "",
               "",
               3,
               "CPython takes about 7 s and 2 GB for this program",
               1.0,
               1.0};
  for (int i = 0; big.qn.size() < (std::size_t{15} << 20); ++i) {
    std::string n = std::to_string(i);
    std::string line = n + " % 97 + " + std::to_string(i % 13) + " * 2";
    big.qn += "print " + line + ";\n";
    big.lua += "print(" + line + ")\n";
  }
  all.push_back(std::move(big));
  // Four lines per group: a function with a block, a binding that calls
  // it, a string built with a builtin, and a print. Lua allows at most
  // 131,071 functions in one function, so its groups sit in functions of
  // 10,000 that are called at once.
  Workload lines{"compile_and_run_1M_lines",
                 "",
                 "",
                 "",
                 3,
                 "CPython takes about 30 s and 5 GB for this program",
                 0.66,
                 1};
  lines.qn.reserve(static_cast<std::size_t>(kLines) * 48);
  lines.lua.reserve(static_cast<std::size_t>(kLines) * 52);
  for (int i = 0; i < kLines / 4; ++i) {
    std::string n = std::to_string(i);
    std::string previous = i ? "v" + std::to_string(i - 1) : "0";
    std::string small = std::to_string(i % 97);
    std::string step = std::to_string(i % 13);
    std::string extra = std::to_string(i % 7);
    lines.qn += "fn f" + n + "(x) = if x < " + small + " then x * 2 + 1 else { let y = x - " +
                step + "; y * y % 1000 };\n";
    lines.qn += "let v" + n + " = f" + n + "(" + previous + " % 100) + " + extra + ";\n";
    lines.qn += "let s" + n + " = \"item \" + str(v" + n + " % 10);\n";
    lines.qn += "print s" + n + ", v" + n + " > 500;\n";
    if (i % 10000 == 0) lines.lua += ";(function()\n";
    lines.lua += "function f" + n + "(x) if x < " + small +
                 " then return x * 2 + 1 else local y = x - " + step +
                 "; return y * y % 1000 end end\n";
    lines.lua += "v" + n + " = f" + n + "(" + previous + " % 100) + " + extra + "\n";
    lines.lua += "s" + n + " = \"item \" .. tostring(v" + n + " % 10)\n";
    lines.lua += "print(s" + n + ", v" + n + " > 500)\n";
    if (i % 10000 == 9999 || i == kLines / 4 - 1) lines.lua += "end)()\n";
  }
  all.push_back(std::move(lines));
  return all;
}

// Where a command is: `name` itself when it holds a slash, else the first
// executable on the PATH; empty when there is none.
std::string Find(std::string const& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  char const* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    std::size_t colon = rest.find(':');
    std::string dir = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// The interpreter that `python3` runs (not a wrapper script in front of it,
// whose start would be timed too).
std::string Python() {
  std::string python = Find("python3");
  if (python.empty()) return python;
  std::string command = "'" + python + "' -S -c 'import sys; print(sys.executable)' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return python;
  char line[4096] = {};
  bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  std::string executable = read ? std::string(line) : std::string();
  while (!executable.empty() && (executable.back() == '\n' || executable.back() == '\r')) {
    executable.pop_back();
  }
  executable = Find(executable);
  return executable.empty() ? python : executable;
}

// A program built beside this one, or empty when it is not there.
std::string Beside(std::string const& name) {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? "" : Find((self.parent_path() / name).string());
}

// What starting any C++ program costs on this machine, and what quon-run
// costs with the smallest plug-in there is, run beside the start-up case:
// a plain program built beside the bench, or quon-run with the installed
// `plugin` on a one-line module of it (`program` is then the module's text).
struct Floor {
  char const* peer;
  char const* program;
  char const* title;
  char const* plugin = nullptr;
};

std::vector<Floor> Floors() {
  return {{"cxx_empty", "quon_floor_empty", "an empty C++ program (C++ and math libraries)"},
          {"cxx_streams", "quon_floor_streams", "a C++ program printing through std::cout"},
          {"sums", "1 + 2\n", "quon-run with the smallest plug-in (sums), one line", "quon-sums"}};
}

constexpr char kStartup[] = "startup_one_line";

std::string QuonRun() {
  if (char const* path = std::getenv("QUON_RUN")) return Find(path);
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return Find((self.parent_path().parent_path() / "examples" / "host" / "quon-run").string());
}

struct Outcome {
  bool ok;
  double seconds;
  double peak_mib;
};

// Runs commands for the benchmark: a small process of its own, forked before
// the benchmark allocates anything large. A child's peak memory as the
// system reports it is at least that of the process it was forked from, so
// the children are forked from this one. Requests come through one pipe as
// NUL-separated arguments ended by an empty one; outcomes go back through
// another.
class Launcher {
 public:
  bool Start() {
    int request[2];
    int reply[2];
    if (pipe(request) != 0) return false;
    if (pipe(reply) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      close(request[1]);
      close(reply[0]);
      Serve(request[0], reply[1]);
      _exit(0);
    }
    close(request[0]);
    close(reply[1]);
    to_ = request[1];
    from_ = reply[0];
    return true;
  }

  ~Launcher() {
    if (pid_ <= 0) return;
    close(to_);
    close(from_);
    waitpid(pid_, nullptr, 0);
  }

  // Runs `argv` with its output going nowhere and waits for it.
  Outcome Run(std::vector<std::string> const& argv) {
    std::string message;
    for (std::string const& arg : argv) message.append(arg).push_back('\0');
    message.push_back('\0');
    Outcome outcome{false, 0, 0};
    if (!WriteAll(to_, message.data(), message.size())) return outcome;
    if (!ReadAll(from_, &outcome, sizeof outcome)) return Outcome{false, 0, 0};
    return outcome;
  }

 private:
  static bool WriteAll(int file, void const* data, std::size_t size) {
    auto const* bytes = static_cast<char const*>(data);
    while (size > 0) {
      ssize_t written = write(file, bytes, size);
      if (written <= 0) return false;
      bytes += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  }

  static bool ReadAll(int file, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
      ssize_t got = read(file, bytes, size);
      if (got <= 0) return false;
      bytes += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

  [[noreturn]] static void Serve(int in, int out) {
    std::vector<std::string> argv;
    std::string arg;
    char c;
    while (read(in, &c, 1) == 1) {
      if (c != '\0') {
        arg.push_back(c);
        continue;
      }
      if (!arg.empty()) {
        argv.push_back(arg);
        arg.clear();
        continue;
      }
      Outcome outcome = Spawn(argv);
      argv.clear();
      if (!WriteAll(out, &outcome, sizeof outcome)) break;
    }
    _exit(0);
  }

  static Outcome Spawn(std::vector<std::string> const& argv) {
    std::vector<char*> args;
    for (std::string const& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) return {false, 0, 0};
    if (child == 0) {
      int nowhere = open("/dev/null", O_WRONLY);
      if (nowhere >= 0) dup2(nowhere, 1);
      execv(args[0], args.data());
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return {false, 0, 0};
    auto stop = std::chrono::steady_clock::now();
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return {ok, std::chrono::duration<double>(stop - start).count(),
            static_cast<double>(usage.ru_maxrss) / 1024.0};  // ru_maxrss is in KiB
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

Launcher launcher;

// The fastest time and the smallest peak of every case, by name.
std::map<std::string, Outcome> best;

void Run(benchmark::State& state, std::vector<std::string> argv, std::string name) {
  for (auto _ : state) {
    Outcome outcome = launcher.Run(argv);
    if (!outcome.ok) {
      state.SkipWithError((argv[0] + " failed on " + argv.back()).c_str());
      return;
    }
    state.SetIterationTime(outcome.seconds);
    state.counters["peak_MiB"] = outcome.peak_mib;
    auto [entry, added] = best.emplace(name, outcome);
    if (!added) {
      entry->second.seconds = std::min(entry->second.seconds, outcome.seconds);
      entry->second.peak_mib = std::min(entry->second.peak_mib, outcome.peak_mib);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!launcher.Start()) {
    std::cerr << "lang_bench: cannot start the process that runs the programs\n";
    return 1;
  }
  if (!quon_bench::InitializeInterleaved(argc, argv)) return 1;
  std::string qn = QuonRun();
  if (qn.empty()) {
    std::cerr << "lang_bench: skipped: no quon-run (build the examples, or set QUON_RUN to its "
                 "path)\n";
    return 0;
  }
  std::string lua = Find("lua5.4");
  std::string python = Python();
  if (lua.empty()) std::cerr << "lang_bench: lua5.4 is not on the PATH: its cases are skipped\n";
  if (python.empty()) {
    std::cerr << "lang_bench: python3 is not on the PATH: its cases are skipped\n";
  }

  std::error_code error;
  fs::path dir = fs::temp_directory_path(error) / ("quon-lang-bench-" + std::to_string(getpid()));
  fs::create_directories(dir, error);
  std::vector<Workload> workloads = Workloads();
  for (Workload& work : workloads) {
    auto write = [&](std::string const& extension, std::string const& text) {
      fs::path file = dir / (work.name + extension);
      std::ofstream(file, std::ios::binary) << text;
      return file.string();
    };
    auto add = [&](std::string const& peer, std::vector<std::string> command) {
      std::string name = work.name + "/" + peer;
      benchmark::RegisterBenchmark(name.c_str(), Run, command, name)
          ->Iterations(1)
          ->Repetitions(work.repetitions)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    };
    add("qn", {qn, write(".qn", work.qn)});
    if (work.name == kStartup) {
      for (Floor const& floor : Floors()) {
        if (floor.plugin) {
          add(floor.peer, {qn, "--plugin", floor.plugin, write(".sums", floor.program)});
          continue;
        }
        std::string program = Beside(floor.program);
        if (program.empty()) {
          std::cerr << "lang_bench: " << floor.program << " is not built: its floor is skipped\n";
        } else {
          add(floor.peer, {program});
        }
      }
    }
    if (!lua.empty()) add("lua", {lua, write(".lua", work.lua)});
    if (!python.empty() && !work.python.empty()) {
      add("python", {python, "-S", write(".py", work.python)});
    } else if (!python.empty()) {
      std::cerr << "lang_bench: " << work.name << " is not run with python3: " << work.no_python
                << "\n";
    }
    std::string().swap(work.qn);  // written out: only the files are needed
    std::string().swap(work.lua);
    std::string().swap(work.python);
  }
  Outcome floor = launcher.Run({Find("true")});
  std::printf("A process that does nothing: %.1f MiB at its peak\n", floor.peak_mib);
  benchmark::RunSpecifiedBenchmarks();

  auto figure = [](std::string const& name) {
    auto found = best.find(name);
    return found == best.end() ? Outcome{false, 0, 0} : found->second;
  };
  std::printf("\nFastest time and smallest peak memory of each case:\n");
  for (auto const& [name, outcome] : best) {
    std::printf("  %-36s %9.1f ms %8.1f MiB\n", name.c_str(), outcome.seconds * 1e3,
                outcome.peak_mib);
  }
  Outcome lines = figure("compile_and_run_1M_lines/qn");
  if (lines.peak_mib > 0) {
    std::printf("  Qn's peak memory per source line of the 1,000,000: %.0f bytes\n",
                lines.peak_mib * 1048576.0 / kLines);
  }
  // Start-up against what any C++ program pays here, and what quon-run pays
  // with a plug-in that does nearly nothing: the floors' own ratios over Lua
  // are the least Qn's could be while its host and plug-ins are C++ programs
  // linked to the shared C++ library.
  Outcome startup_lua = figure(std::string(kStartup) + "/lua");
  Outcome startup_qn = figure(std::string(kStartup) + "/qn");
  for (Floor const& floor : Floors()) {
    Outcome ours = figure(std::string(kStartup) + "/" + floor.peer);
    if (ours.seconds <= 0 || startup_lua.seconds <= 0) continue;
    std::printf(
        "  start-up floor, %s: time %.3f, peak memory %.3f of Lua's; Qn: %.3f, %.3f "
        "of this floor's\n",
        floor.title, ours.seconds / startup_lua.seconds, ours.peak_mib / startup_lua.peak_mib,
        startup_qn.seconds / ours.seconds, startup_qn.peak_mib / ours.peak_mib);
  }
  for (Peer const& peer : Peers()) {
    quon_bench::Family times(std::string("Qn against ") + peer.title + ", time");
    for (Workload const& work : workloads) {
      Outcome ours = figure(work.name + "/qn");
      Outcome theirs = figure(work.name + "/" + peer.key);
      if (theirs.seconds <= 0) {
        times.Skip(work.name, "not run with " + std::string(peer.title));
        continue;
      }
      times.Add(work.name, ours.seconds, theirs.seconds, peer.lua ? work.time_target : 0);
    }
    times.PrintMean();
    std::printf("\nQn against %s, peak memory (Qn's / the peer's, below 1 = Qn smaller):\n",
                peer.title);
    std::vector<double> ratios;
    for (Workload const& work : workloads) {
      Outcome ours = figure(work.name + "/qn");
      Outcome theirs = figure(work.name + "/" + peer.key);
      if (theirs.peak_mib <= 0 || ours.peak_mib <= 0) continue;
      double ratio = ours.peak_mib / theirs.peak_mib;
      ratios.push_back(ratio);
      std::printf("  %6.3f  %s", ratio, work.name.c_str());
      if (peer.lua && work.memory_target > 0) {
        std::printf("  (target <= %.2f: %s)", work.memory_target,
                    ratio <= work.memory_target ? "met" : "MISSED");
      }
      std::printf("\n");
    }
    if (!ratios.empty()) {
      std::printf("  %6.3f  geometric mean over %zu ratios\n", quon_bench::GeometricMean(ratios),
                  ratios.size());
    }
  }
  benchmark::Shutdown();
  fs::remove_all(dir, error);
  return 0;
}

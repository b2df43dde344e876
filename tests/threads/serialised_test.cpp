// SPDX-License-Identifier: MIT
// The thread rule: the library is used by one thread at a time. Eight threads
// whose every call into it is serialised by one mutex each build, copy, bind,
// dump and release their own objects, all of which share the process-wide
// default objects; scripts/tsan.sh runs this program under ThreadSanitizer.
#include <gtest/gtest.h>
#include <quon/quon.h>

#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/observe.h"

namespace {

using quon_test::CountOf;

struct Plain : Quon::Interpreter {
  bool Compile(Quon::Module&) override { return false; }
  bool Execute(Quon::Module&) override { return false; }
};

// One round of a thread's work: every kind of object that holds or hands out
// a shared default object. Returns the module's dump.
std::string Round(Quon::Module& kept, int thread, int round) {
  Quon::Module module("m" + std::to_string(thread), "p");
  Quon::Module copy(module);
  kept = copy;
  Quon::DefaultEnvironment environment;
  environment.AddValue(Quon::Signature("module"), &copy);
  Quon::DefaultEnvironment const again(environment);
  auto const identity = Quon::Adopt(Quon::NewDefaultPhase());
  Quon::Phase* phases[] = {identity.get(), identity.get()};
  auto const composition =
      Quon::Adopt(Quon::NewDefaultPhase(Range<Quon::Phase* const>(phases, phases + 2)));
  composition->Apply(&round);
  if (round % 2 == 0) {
    Quon::Error error(7);
    copy.SetState(Quon::NewState(Range<Quon::Error const>(&error, &error + 1)));
  }
  Plain interpreter;
  std::ostringstream out;
  out << again << *interpreter.GetEnvironment() << kept;
  return out.str();
}

TEST(Threads, CallsSerialisedByAMutexShareTheDefaultObjects) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  auto const ready = Quon::Adopt(Quon::NewState());
  unsigned int const before = CountOf(ready.get());

  std::mutex library;
  std::vector<std::string> last(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::unique_lock<std::mutex> lock(library);
      // Each thread keeps a module of its own between rounds; it touches it
      // only while it holds the lock.
      auto kept = Quon::Adopt(new Quon::Module);
      lock.unlock();
      for (int round = 0; round < kRounds; ++round) {
        lock.lock();
        last[t] = Round(*kept, t, round);
        lock.unlock();
        std::this_thread::yield();
      }
      lock.lock();
      kept.reset();  // under the lock, like every call into the library
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(CountOf(ready.get()), before);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_NE(last[t].find("{name {m" + std::to_string(t) + "}}"), std::string::npos) << last[t];
  }
}

}  // namespace

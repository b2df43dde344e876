// SPDX-License-Identifier: MIT
// Allocation-failure sweeps over environments: building, copying, assigning
// and merging. Whatever allocation fails, std::bad_alloc reaches the caller,
// no block is left over, every value's count is one per binding holding it,
// and the environments that survive are whole and usable.
#include <gtest/gtest.h>
#include <quon/quon.h>

#include <sstream>
#include <string>
#include <vector>

#include "reliability/sweep.h"

namespace {

using quon_test::CountOf;
using quon_test::Sweep;
using quon_test::Unarmed;
using quon_test::Values;

// Long enough that every copy of a part takes a block of its own.
std::string Part(char const* stem, int i) {
  return std::string(stem) + "-long-enough-to-need-the-heap-" + std::to_string(i);
}

// The signatures of the scenarios, built once and unarmed, so that only the
// environments' own allocations are swept.
Quon::Signature const& SignatureOf(int i) {
  static std::vector<Quon::Signature> const all = [] {
    Unarmed unarmed;
    std::vector<Quon::Signature> made;
    for (int j = 0; j < 256; ++j) {
      made.emplace_back(Part("name", j % 7), Part("type", j), Part("module", j % 3));
    }
    return made;
  }();
  return all.at(static_cast<std::size_t>(i));
}

// Fills `environment` unarmed with `count` bindings, every third one null.
void Fill(Quon::Environment& environment, Values const& values, int count, int offset = 0) {
  Unarmed unarmed;
  for (int i = offset; i < offset + count; ++i) {
    Quon::Value const* value = i % 3 == 2 ? nullptr : values[i % values.size()];
    ASSERT_TRUE(environment.AddValue(SignatureOf(i), value));
  }
}

// Adding one more binding proves an environment usable after a failure.
void ExpectUsable(Quon::Environment& environment) {
  Unarmed unarmed;
  Quon::Signature const extra("usable-after-a-failure-with-a-long-name");
  unsigned int const before = environment.GetSignatures();
  EXPECT_TRUE(environment.AddValue(extra));
  EXPECT_EQ(environment.GetSignatures(), before + 1);
  EXPECT_NE(quon_test::PrintOf(environment).find("usable-after-a-failure"), std::string::npos);
}

TEST(EnvironmentSweep, BuildingQueryingAndDumping) {
  Values const values(4);
  SignatureOf(0);
  Sweep(
      "build an environment",
      [&] {
        auto const environment = Quon::Adopt(Quon::NewDefaultEnvironment());
        for (int i = 0; i < 30; ++i) {
          Quon::Signature const& signature = SignatureOf(i);
          Quon::Value const* const value = values[i % values.size()];
          unsigned int const bindings = environment->GetSignatures();
          unsigned int const count = CountOf(value);
          try {
            environment->AddValue(signature, value);
          } catch (std::bad_alloc const&) {
            // A failed AddValue leaves the table and the count as they were.
            Unarmed unarmed;
            EXPECT_EQ(environment->GetSignatures(), bindings);
            EXPECT_FALSE(environment->GetValue(signature));
            EXPECT_EQ(CountOf(value), count);
            throw;
          }
        }
        EXPECT_TRUE(environment->SetValue(SignatureOf(4), values[0]));
        EXPECT_TRUE(environment->SetValue(SignatureOf(5), nullptr));
        std::vector<Quon::Signature const*> found;
        EXPECT_EQ(environment->GetSignatures(SignatureOf(3).GetName(), found), 4u);
        quon_test::PrintOf(*environment);
      },
      [&] {
        values.ExpectHeldBy({});
        EXPECT_EQ(quon_test::Counted::alive, 4);
      });
}

TEST(EnvironmentSweep, CopyingAndFillingFromAnyEnvironment) {
  Values const values(4);
  Quon::DefaultEnvironment source;
  Fill(source, values, 24);
  Sweep(
      "copy an environment",
      [&] {
        Quon::DefaultEnvironment const copy(source);
        EXPECT_EQ(copy.GetSignatures(), 24u);
        Quon::DefaultEnvironment const filled(static_cast<Quon::Environment const&>(source));
        EXPECT_EQ(filled.GetSignatures(), 24u);
        auto const counted = Quon::Adopt(new Quon::DefaultEnvironment(copy));
        Unarmed unarmed;
        values.ExpectHeldBy({&source, &copy, &filled, counted.get()});
      },
      [&] { values.ExpectHeldBy({&source}); });
}

TEST(EnvironmentSweep, AssigningKeepsEveryCountBalanced) {
  Values const values(5);
  Quon::DefaultEnvironment source;
  Fill(source, values, 20);
  Sweep(
      "assign an environment",
      [&] {
        Quon::DefaultEnvironment target;
        Fill(target, values, 12, 100);
        // Whatever part of an assignment took place, each value left bound
        // carries its reference and the target stays usable.
        auto const checked = [&](auto assign) {
          try {
            assign();
          } catch (std::bad_alloc const&) {
            values.ExpectHeldBy({&source, &target});
            ExpectUsable(target);
            throw;
          }
        };
        checked([&] { target = source; });
        EXPECT_EQ(target.GetSignatures(), 20u);
        Fill(target, values, 6, 200);
        checked([&] { target = static_cast<Quon::Environment const&>(source); });
        EXPECT_EQ(target.GetSignatures(), 20u);
        Unarmed unarmed;
        values.ExpectHeldBy({&source, &target});
      },
      [&] { values.ExpectHeldBy({&source}); });
}

TEST(EnvironmentSweep, MergingKeepsWhatWasBoundBefore) {
  Values const values(5);
  Quon::DefaultEnvironment source;
  Fill(source, values, 20);
  Sweep(
      "merge environments",
      [&] {
        Quon::DefaultEnvironment target;
        Fill(target, values, 10, 15);
        try {
          target += source;
        } catch (std::bad_alloc const&) {
          // The bindings that were there before keep their values.
          Unarmed unarmed;
          for (int i = 15; i < 25; ++i) {
            Quon::Value const* value = values[0];
            EXPECT_TRUE(target.GetValue(SignatureOf(i), value));
            EXPECT_EQ(value, i % 3 == 2 ? nullptr : values[i % values.size()]);
          }
          values.ExpectHeldBy({&source, &target});
          ExpectUsable(target);
          throw;
        }
        EXPECT_EQ(target.GetSignatures(), 25u);
        Unarmed unarmed;
        values.ExpectHeldBy({&source, &target});
      },
      [&] { values.ExpectHeldBy({&source}); });
}

}  // namespace

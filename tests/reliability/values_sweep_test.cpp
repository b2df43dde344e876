// SPDX-License-Identifier: MIT
// Allocation-failure sweeps over the shared values that hold others: lists
// and records, small (searched from the front) and large (indexed), with
// repeated keys and long ones, made, searched, dumped and given back.
// Whatever allocation fails, std::bad_alloc reaches the caller, no block is
// left over and every item's count is back to the fixture's own.
#include <gtest/gtest.h>
#include <quon/quon.h>

#include <string>
#include <vector>

#include "reliability/sweep.h"

namespace {

using quon_test::CountOf;
using quon_test::Sweep;
using quon_test::Unarmed;
using quon_test::Values;

TEST(ValuesSweep, ListsAndRecordsOfEverySize) {
  Values const values(12);
  std::vector<std::string> keys;
  for (int i = 0; i < 12; ++i) {
    keys.push_back(i % 4 == 3 ? keys[static_cast<std::size_t>(i - 3)]
                              : "a-key-long-enough-for-the-heap-" + std::to_string(i));
  }
  Sweep(
      "lists and records",
      [&] {
        for (std::size_t count : {std::size_t{3}, std::size_t{12}}) {
          std::vector<Quon::Record::Field> fields;
          for (std::size_t i = 0; i < count; ++i) fields.push_back({keys[i], values[i]});
          auto const record = Quon::Adopt(new Quon::Record(
              Range<Quon::Record::Field const>(fields.data(), fields.data() + fields.size())));
          Quon::Value const* items[] = {values[0], record.get(), nullptr};
          auto const list =
              Quon::Adopt(new Quon::List(Range<Quon::Value const* const>(items, items + 3)));
          std::string const dump = quon_test::PrintOf(*list);
          Unarmed unarmed;
          EXPECT_EQ(record->Lookup(keys[count - 1]), values[count - 1]);
          EXPECT_NE(dump.find(keys[0]), std::string::npos);
        }
      },
      [&] {
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(CountOf(values[i]), 1u) << i;
      });
}

}  // namespace

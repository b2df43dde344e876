// SPDX-License-Identifier: MIT
// The allocation-failure sweep over the template language, reached as a
// host reaches it: the plug-in is loaded with dlopen, a page with a partial
// (served by a host's loader) and a lambda is compiled and rendered over a
// record of lists, with allocation 1, 2, 3 ... failing. Whatever fails, the
// plug-in gives back every block and every reference, and the failure
// reaches the host as std::bad_alloc.
#include <gtest/gtest.h>
#include <quon/plugin.h>
#include <quon/quon.h>

#include <new>
#include <string>

#include "mustache/harness.h"
#include "reliability/sweep.h"

namespace {

using mustache_test::L;
using mustache_test::N;
using mustache_test::R;
using mustache_test::S;
using quon_test::Sweep;
using quon_test::Unarmed;

TEST(MustacheSweep, CompilingAndRenderingAPageWithAPartialAndALambda) {
  mustache_test::Harness harness;
  ASSERT_NE(&harness.library(), nullptr) << harness.problem();
  std::string const page =
      "<h1>{{title}}</h1>\n{{#rows}}\n  {{> row}}\n{{/rows}}\n{{#upper}}{{title}}{{/upper}}\n";
  mustache_test::Partials const partials = {{"row", "{{name}}: {{price}}{{^price}}-{{/price}}\n"}};
  std::string expected;
  auto render = [&] {
    auto const upper = mustache_test::F(1, [](Range<Quon::Value const* const> arguments) {
      return S("[" + mustache_test::TextOf(*arguments.begin()) + "]");
    });
    auto const data =
        R({{"title", S("A & B")},
           {"rows", L({R({{"name", S("one")}, {"price", N(1.5)}}), R({{"name", S("two")}})})},
           {"upper", upper}});
    std::string const text = harness.Render(page, data, partials);
    if (text.rfind("error", 0) == 0) throw std::bad_alloc();  // a partial's failed load
    return text;
  };
  expected = render();
  ASSERT_EQ(expected, "<h1>A &amp; B</h1>\n  one: 1.5\n  two: -\n[A &amp; B]\n");
  Sweep("compiling and rendering a template", [&] {
    std::string const text = render();
    Unarmed unarmed;
    EXPECT_EQ(text, expected);
  });
}

}  // namespace

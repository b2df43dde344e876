// SPDX-License-Identifier: MIT
// Rendering a page of a thousand rows (sections over lists and booleans, a
// partial per row, escaped and raw interpolation, numbers) with the Mustache
// plug-in, loaded as a host loads it, against the C++ Mustache library that
// Debian ships (kainjow, header-only, an optional peer: `scripts/
// install-deps.sh --bench`). Both compile the template once and render it
// many times; both write into a string. The peer's data holds numbers as
// texts made beforehand, since it has no numbers; ours holds numbers and
// writes them while rendering.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <quon/plugin.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ratios.h"

#if QUON_HAVE_KAINJOW
#include <kainjow/mustache.hpp>
#endif

namespace {

// Both data builders loop to this count, and the size check in `main` adds it as one byte per row,
// so the two pages are comparable only while both sides use the same number.
constexpr int kRows = 1000;

// The partial tag stands alone on its line, which is where the two libraries differ by a line end
// per row. The inverted `rows` section prints only for an empty list, so it adds nothing to this
// page.
char const kPage[] =
    "<h1>{{title}}</h1>\n"
    "<table>\n"
    "{{#rows}}\n"
    "  {{> row}}\n"
    "{{/rows}}\n"
    "</table>\n"
    "{{^rows}}<p>nothing</p>{{/rows}}\n";
// Inside `tags`, `{{.}}` is the current list item. Exactly one of the two `available` sections
// prints in a row, and the raw `note` appears only in the inverted one.
char const kRow[] =
    "<tr><td>{{name}}</td><td>{{price}}</td><td>{{#tags}}<i>{{.}}</i>{{/tags}}</td>"
    "{{#available}}<td>in stock</td>{{/available}}{{^available}}<td>{{{note}}}</td>"
    "{{/available}}</tr>\n";

// Row 8 gives "Item 8 <1> & co": the angle brackets and the ampersand give the escaping work to do
// in every row.
std::string NameOf(int row) {
  return "Item " + std::to_string(row) + " <" + std::to_string(row % 7) + "> & co";
}
double PriceOf(int row) { return row * 1.25 + 0.5; }
#if QUON_HAVE_KAINJOW
// The peer's data holds texts only.
std::string PriceText(int row) {
  char buffer[32];
  // `%g` keeps six significant digits, enough for the dearest row: 999 * 1.25 + 0.5 = 1249.25.
  // With many more rows, prices such as 10001.75 would be rounded and the two pages would no
  // longer show the same numbers.
  std::snprintf(buffer, sizeof buffer, "%g", PriceOf(row));
  return buffer;
}
#endif

// The plug-in's library, and a loader that serves the row partial.
class Plugin {
 public:
  Plugin() {
    // `RTLD_NOW` resolves the symbols here, so a missing one fails the load instead of a later
    // call. On failure `library_` stays null, which is what users of `library()` test.
    handle_ = dlopen(QUON_BENCH_MUSTACHE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return;
    auto const entry =
        reinterpret_cast<Quon::PluginLibraryFunction>(dlsym(handle_, Quon::PluginLibrarySymbol));
    library_ = entry ? entry() : nullptr;
  }
  // The library is released before `dlclose`, because its code is in the mapping that `dlclose`
  // may remove.
  ~Plugin() {
    if (library_) library_->Release();
    if (handle_) dlclose(handle_);
  }
  Plugin(Plugin const&) = delete;
  Plugin& operator=(Plugin const&) = delete;
  Quon::Library* library() const { return library_; }

 private:
  void* handle_ = nullptr;
  Quon::Library* library_ = nullptr;
};

// Loaded on first use. The constructor of `Ours` calls this, so the plug-in is complete before the
// page is and, statics being destroyed in reverse order, is closed only after the page has gone.
Plugin& ThePlugin() {
  static Plugin plugin;
  return plugin;
}

class RowLoader final : public Quon::Loader {
 public:
  // Serves a single name; any other sets `refusal` and returns null. The first request builds the
  // partial, and later ones reuse the same module.
  Quon::Module* Load(Quon::Module const&, Substring<char const> import,
                     Quon::Error& refusal) override {
    if (std::string(import) != "row.mustache") {
      refusal = Quon::Error(not_found);
      return nullptr;
    }
    if (!row_) {
      row_ = Quon::Adopt(new Quon::Module("row", "row.mustache"));
      row_->SetText(kRow);
      // This second interpreter serves only to prepare the partial and goes away with the block,
      // while the module stays in `row_`.
      auto interpreter = Quon::Adopt(Quon::NewInterpreter(*ThePlugin().library(), this));
      interpreter->Compile(*row_);
      interpreter->Execute(*row_);
    }
    // The caller gets a reference of its own through the released handle, and `row_` keeps the
    // loader's.
    return Quon::Share(row_.get()).release();
  }

 private:
  Quon::Handle<Quon::Module> row_;
};

using Data = Quon::Handle<Quon::Value const>;

Data Text(std::string const& text) { return Data::Adopt(new Quon::Text(text)); }

// Builds the tree from the leaves up. The constructors take ranges of raw pointers, so the handles
// must stay alive until the list or record around them has been made.
Data OurData() {
  std::vector<Data> rows;
  for (int row = 0; row < kRows; ++row) {
    Data const tags[] = {Text("new"), Text(row % 2 ? "odd" : "even"), Text("\"quoted\"")};
    Quon::Value const* const tag_items[] = {tags[0].get(), tags[1].get(), tags[2].get()};
    auto const tag_list =
        Data::Adopt(new Quon::List(Range<Quon::Value const* const>(tag_items, tag_items + 3)));
    auto const name = Text(NameOf(row));
    auto const price = Data::Adopt(new Quon::Number(PriceOf(row)));
    // False for rows 0, 3, 6 and so on up to 999, so 334 of the 1,000 rows take the `note` branch.
    auto const available = Data::Adopt(new Quon::Boolean(row % 3 != 0));
    auto const note = Text("<b>back soon</b>");
    Quon::Record::Field const fields[] = {{Substring<char const>("name"), name.get()},
                                          {Substring<char const>("price"), price.get()},
                                          {Substring<char const>("tags"), tag_list.get()},
                                          {Substring<char const>("available"), available.get()},
                                          {Substring<char const>("note"), note.get()}};
    rows.push_back(
        Data::Adopt(new Quon::Record(Range<Quon::Record::Field const>(fields, fields + 5))));
  }
  std::vector<Quon::Value const*> items;
  for (Data const& row : rows) items.push_back(row.get());
  auto const list = Data::Adopt(
      new Quon::List(Range<Quon::Value const* const>(items.data(), items.data() + items.size())));
  auto const title = Text("Prices & <stock>");
  Quon::Record::Field const page[] = {{Substring<char const>("title"), title.get()},
                                      {Substring<char const>("rows"), list.get()}};
  return Data::Adopt(new Quon::Record(Range<Quon::Record::Field const>(page, page + 2)));
}

// The page compiled once, with the data; the rendered text of one call.
struct Ours {
  Quon::Handle<Quon::Interpreter> interpreter;
  Quon::Handle<Quon::Loader> loader;
  Quon::Module page{"page", "page.mustache"};
  Data data;
  // Not owned: it points at a value found in the exports of `page`. It stays null when the load,
  // compile or execute step fails, so check it before calling `Render`.
  Quon::Function const* render = nullptr;

  Ours() {
    if (!ThePlugin().library()) return;
    loader = Quon::Adopt<Quon::Loader>(new RowLoader);
    interpreter = Quon::Adopt(Quon::NewInterpreter(*ThePlugin().library(), loader.get()));
    page.SetText(kPage);
    // The order matters: the exports searched below are read only after the module has been
    // compiled and executed.
    if (!interpreter->Compile(page) || !interpreter->Execute(page)) return;
    render = dynamic_cast<Quon::Function const*>(Quon::FindValue(*page.GetExports(), ""));
    data = OurData();
  }

  // Needs a non-null `render`. The handle adopts the call's result and frees it on return, after
  // the text has been copied into the string; a result that is not a `Text` would throw
  // `std::bad_cast`.
  std::string Render() const {
    Quon::Value const* const arguments[] = {data.get()};
    auto text =
        Quon::Adopt(render->Call(Range<Quon::Value const* const>(arguments, arguments + 1)));
    return std::string(dynamic_cast<Quon::Text const&>(*text).GetValue());
  }
};

Ours& OurPage() {
  static Ours ours;
  return ours;
}

void BM_Quon_Render(benchmark::State& state) {
  // Fetched before the loop, so loading, compiling and building the data are not timed.
  Ours& ours = OurPage();
  if (!ours.render) {
    state.SkipWithError("the Mustache plug-in did not load");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string const text = ours.Render();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Quon_Render)->Unit(benchmark::kMicrosecond)->Apply(quon_bench::Compared);

#if QUON_HAVE_KAINJOW
namespace km = kainjow::mustache;

struct Theirs {
  km::mustache page{kPage};
  km::data data;

  Theirs() {
    km::list rows;
    for (int row = 0; row < kRows; ++row) {
      km::data entry;
      entry.set("name", NameOf(row));
      entry.set("price", PriceText(row));
      km::list tags{km::data("new"), km::data(row % 2 ? "odd" : "even"), km::data("\"quoted\"")};
      entry.set("tags", tags);
      entry.set("available", row % 3 != 0);
      entry.set("note", "<b>back soon</b>");
      rows.push_back(entry);
    }
    data.set("title", "Prices & <stock>");
    data.set("rows", rows);
    // The peer finds its partial in the data, under the tag's name, where the plug-in asks a
    // loader.
    data.set("row", km::partial([] { return std::string(kRow); }));
  }

  std::string Render() {
    std::string out;
    // The output arrives in pieces, which are joined so that both sides end with one string.
    page.render(data, [&out](std::string const& piece) { out += piece; });
    return out;
  }
};

Theirs& TheirPage() {
  static Theirs theirs;
  return theirs;
}

void BM_Kainjow_Render(benchmark::State& state) {
  Theirs& theirs = TheirPage();
  for (auto _ : state) {
    std::string const text = theirs.Render();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_Kainjow_Render)->Unit(benchmark::kMicrosecond)->Apply(quon_bench::Compared);
#endif

}  // namespace

int main(int argc, char** argv) {
  return quon_bench::Main(argc, argv, [](quon_bench::Collector const& collector) {
    quon_bench::Family family("Mustache: a page of 1,000 rows, compiled once, rendered many times");
#if QUON_HAVE_KAINJOW
    if (OurPage().render) {
      std::string const ours = OurPage().Render();
      std::string const theirs = TheirPage().Render();
      // The peer keeps the line end of a partial tag that stands alone on
      // its line, which the language takes with the line: one byte a row.
      if (ours.size() + kRows != theirs.size()) {
        std::printf(
            "  note: the pages differ beyond the peer's standalone lines (%zu and %zu bytes)\n",
            ours.size(), theirs.size());
      }
    }
    // The names must match the registered benchmark functions; 1.0 is the target for our time
    // divided by the peer's.
    collector.Compare(family, "BM_Quon_Render", "BM_Kainjow_Render", 1.0);
#else
    (void)collector;
    family.Skip("render / kainjow render",
                "kainjow/mustache.hpp not found (Debian: libkainjow-mustache-dev)");
#endif
    family.PrintMean();
  });
}

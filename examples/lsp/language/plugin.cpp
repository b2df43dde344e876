// SPDX-License-Identifier: MIT
// A language plug-in, its library object and its tooling.
#include "language/plugin.h"

namespace quon_lsp {

// Wraps a language plug-in, loaded through a handle or linked in, and holds its library object and
// optional tooling until destruction. Each `Of` creates the object first, because the guarded
// calls that fetch the library need it, and then looks for tooling. A call that throws something
// unexpected ends in `Break`, after which `Call` refuses to enter the plug-in.
std::unique_ptr<Plugin> Plugin::Of(Quon::Plugin handle, std::string name, std::string& problem) {
  std::unique_ptr<Plugin> plugin(new Plugin(std::move(name)));
  plugin->handle_ = std::move(handle);
  problem.clear();
  plugin->library_ = plugin->handle_.GetLibrary(problem, Guard{*plugin, problem});
  if (!plugin->library_) {
    if (problem.empty()) problem = "the plug-in " + plugin->name_ + " gave no library object";
    return nullptr;
  }
  plugin->FindTooling();
  return plugin;
}

std::unique_ptr<Plugin> Plugin::Of(Quon::Library& library, std::string name) {
  std::unique_ptr<Plugin> plugin(new Plugin(std::move(name)));
  std::string ignored;
  if (!plugin->Call("AddRef", ignored, [&] { library.AddRef(); })) return nullptr;
  plugin->library_ = &library;
  // Set only once AddRef has returned, so the destructor gives back just a reference that was
  // taken.
  plugin->own_reference_ = true;
  plugin->FindTooling();
  return plugin;
}

void Plugin::FindTooling() {
  void* object = nullptr;
  HRESULT result = E_NOINTERFACE;
  std::string ignored;
  Call("QueryInterface", ignored,
       [&] { result = library_->QueryInterface(Quon::Tooling::GetInterfaceID(), &object); });
  // Otherwise `tooling_` stays null, which callers read as no tooling.
  if (result == S_OK && object) tooling_ = static_cast<Quon::Tooling*>(object);
}

Plugin::~Plugin() {
  std::string ignored;
  if (!broken_) {
    if (tooling_) Call("Release", ignored, [&] { tooling_->Release(); });
    // Releasing the tooling may itself break the plug-in; this call is then refused, and `broken_`
    // is tested again below.
    if (own_reference_) Call("Release", ignored, [&] { library_->Release(); });
  }
  // A plug-in that broke keeps its library object's reference: it is not
  // called again, not even to give that back.
  if (broken_) {
    handle_.Reset([](char const*, auto&&) { return false; });
  } else {
    handle_.Reset(Guard{*this, ignored});
  }
}

void Plugin::Break(char const* what, char const* thrown, std::string& problem) {
  broken_ = true;
  problem = "the plug-in " + name_ + " failed in " + what + ": " + thrown;
  std::cerr << "quon-lsp: " << problem << '\n';
}

}  // namespace quon_lsp

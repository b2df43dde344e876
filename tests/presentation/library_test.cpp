// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <quon/presentation.h>

#include <cstring>

namespace {

TEST(LibraryInterfaceID, IsOneFixedTimeBasedIdentifier) {
  _GUID const& id = Quon::Library::GetInterfaceID();
  // Equal addresses show that each call returns the same object, so a caller may hold on to the
  // reference.
  EXPECT_EQ(&id, &Quon::Library::GetInterfaceID());
  EXPECT_EQ(sizeof(_GUID), 16u);
  EXPECT_EQ(id.Data3 >> 12, 1) << "version 1 (time-based)";
  // The top two bits must be 10: 0xa8 & 0xC0 gives 0x80.
  EXPECT_EQ(id.Data4[0] & 0xC0, 0x80) << "RFC 4122 variant";

  GUID const expected = {0xa3d3ebf2u, 0xfdc2u, 0x11f1u, {0xa8, 0x77, 0x02, 0xfc, 0, 0, 0, 1}};
  EXPECT_TRUE(IsEqualGUID(id, expected));
  EXPECT_TRUE(id == expected);
  GUID different = expected;
  // Flips one bit in the last byte, which a comparison that stopped short of all 16 bytes would
  // miss.
  different.Data4[7] ^= 1;
  EXPECT_FALSE(IsEqualGUID(id, different));
  EXPECT_TRUE(id != different);
}

// A plug-in's library object as a host would write it against the
// stand-ins: identified by `GetInterfaceID`, released through `Release`.
struct Language final : Quon::Library {
  struct Interpreter : Quon::Interpreter {
    bool Compile(Quon::Module&) override { return false; }
    bool Execute(Quon::Module&) override { return false; }
  };

  HRESULT QueryInterface(IID const& iid, void** object) override {
    // This check comes first because the mismatch path below already writes through object.
    if (object == nullptr) return E_POINTER;
    if (iid != GetInterfaceID()) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    // The reference is taken on the caller's behalf, who must give it back with Release.
    AddRef();
    *object = static_cast<Quon::Library*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++count; }
  ULONG Release() override {
    // The result is kept in a local because count no longer exists after delete this.
    ULONG const left = --count;
    if (left == 0) delete this;
    return left;
  }
  // Inside Language the name means the nested type. The caller owns the new object's single
  // reference.
  Quon::Interpreter* NewInterpreter() override { return new Interpreter; }

  // The creator holds the first reference, so new needs no AddRef.
  ULONG count = 1;
};

TEST(Library, ServesItsInterfaceThroughTheStandIns) {
  // The count runs 1 after new, 2 after QueryInterface, then 1 and 0 through the two releases at
  // the end.
  IUnknown* unknown = new Language;
  void* object = nullptr;
  ASSERT_EQ(unknown->QueryInterface(Quon::Library::GetInterfaceID(), &object), S_OK);
  // The void pointer was stored from a Quon::Library pointer, so it must be cast back to exactly
  // that type.
  auto* library = static_cast<Quon::Library*>(object);

  GUID other{};
  // Starts out non-null, so the null check below proves that the refusal cleared it.
  void* none = &other;
  EXPECT_EQ(library->QueryInterface(other, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(library->QueryInterface(other, nullptr), E_POINTER);

  Quon::Interpreter* interpreter = library->NewInterpreter();
  EXPECT_EQ(interpreter->Detach(), 0u);
  EXPECT_EQ(library->Release(), 1u);
  EXPECT_EQ(unknown->Release(), 0u);
}

}  // namespace

// SPDX-License-Identifier: MIT
// `PackedCode`: a run of instructions and their spans held in a few bytes
// each, for code that runs once (a module's top-level code): it is kept
// packed for as long as the program lives and unpacked into a reused buffer
// right before it runs.
//
// Each instruction is written as its opcode, a byte that says which of its
// fields differ from the last instruction of the same opcode and how its
// span is written, the fields that differ as variable-length integers, and
// its span from the previous instruction's. An instruction that repeats the
// last of its opcode, with a span near the previous one, is two bytes.
// Top-level code repeats itself (the same registers, the same few
// opcodes), so most instructions take two to five bytes instead of twelve
// and a span.
//
// Usage:
//   PackedCode::Pack(code, spans, count, bytes);   // appends to `bytes`
//   PackedCode::Unpack(bytes.data(), count, code, spans);
#ifndef QN_PACKED_CODE_H
#define QN_PACKED_CODE_H

#include <cstddef>
#include <cstdint>

#include "code/code.h"
#include "support/counted.h"

namespace qn {

class PackedCode {
 public:
  // Appends the packed form of the `count` instructions of `code`, with the
  // span of each from `spans`, to `out`. Every field but `start` and
  // `length` (which `Unpack` leaves 0: they are the proto's business) is
  // kept exactly, whatever its value. Throws what growing `out` throws.
  static void Pack(Instruction const* code, Span const* spans, std::size_t count,
                   CountedVector<std::uint8_t>& out);
  // Reads `count` instructions that `Pack` wrote from `bytes` into `code`
  // and their spans into `spans` (room for `count` each); returns one past
  // the last byte read. `bytes` must be what `Pack` wrote.
  static std::uint8_t const* Unpack(std::uint8_t const* bytes, std::size_t count, Instruction* code,
                                    Span* spans);
};

// A piece of top-level code as the program keeps it: packed, with what the
// machine needs before it unpacks it.
struct PackedPiece {
  std::uint8_t const* bytes = nullptr;  // in the program's code store
  std::uint32_t count = 0;              // instructions
  std::uint16_t frame = 0;              // registers, temporaries included
};

// Where a piece of top-level code runs from: its instructions unpacked,
// their spans when they do not fit the instructions, and a proto over them.
// Owned by whoever runs pieces; reused piece after piece, so it holds the
// largest one it was given. Its buffers are counted against the memory
// budget.
class UnpackedPiece {
 public:
  // Makes room for pieces of `count` instructions, so that `Load` need
  // not; throws what growing the buffers throws.
  void Reserve(std::size_t count);
  // Unpacks `piece` of `program` and gives the proto that runs it, valid
  // until the next `Load` or `Free`. Throws what growing the buffers throws.
  Proto const& Load(PackedPiece const& piece, Program* program);
  // Gives back the buffers.
  void Free() noexcept;

 private:
  CountedVector<Instruction> code_;
  CountedVector<Span> spans_;
  Proto proto_;
};

}  // namespace qn

#endif  // QN_PACKED_CODE_H

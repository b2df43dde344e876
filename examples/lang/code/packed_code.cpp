// SPDX-License-Identifier: MIT
// Top-level code packed, and unpacked to run.
#include "code/packed_code.h"

#include <array>

#include "code/program.h"

namespace qn {

namespace {

// The high bit of the opcode's byte: the instruction repeats the last of
// its opcode but for its span, which is `kNear`; no byte follows to say so.
constexpr std::uint8_t kRepeat = 0x80;
static_assert(kOpcodeCount <= kRepeat, "opcodes leave the high bit of their byte free");

// The byte after the opcode: which fields follow (they differ from the last
// instruction of the same opcode), and how the span is written.
constexpr std::uint8_t kFlags = 1;
constexpr std::uint8_t kA = 2;
constexpr std::uint8_t kB = 4;
constexpr std::uint8_t kC = 8;
constexpr unsigned kSpanShift = 4;
enum SpanForm : std::uint8_t {
  kSameSpan,  // the previous instruction's span
  kNear,      // one byte: the moves of its start and its end from the
              // previous span's, each zigzagged into 4 bits
  kFar,       // its start from the previous span's end, and its length,
              // zigzagged, as variable-length integers
};

// The last instruction of each opcode, every field 0 before the first.
using Lasts = std::array<Instruction, kOpcodeCount>;

Lasts FirstLasts() {
  Lasts lasts{};
  for (std::size_t i = 0; i < kOpcodeCount; ++i) lasts[i].op = static_cast<Opcode>(i);
  return lasts;
}

// A signed number as an unsigned one, small either way: 0, -1, 1, -2, ...
// as 0, 1, 2, 3, ...
std::uint64_t Zigzag(std::int64_t value) {
  std::uint64_t const bits = static_cast<std::uint64_t>(value);
  return value < 0 ? ~(bits << 1) : bits << 1;
}

std::int64_t Unzigzag(std::uint64_t value) {
  auto const half = static_cast<std::int64_t>(value >> 1);
  return value & 1 ? -half - 1 : half;
}

void PutVarint(std::uint64_t value, CountedVector<std::uint8_t>& out) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

std::uint64_t GetVarint(std::uint8_t const*& at) {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    std::uint8_t const byte = *at++;
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

}  // namespace

void PackedCode::Pack(Instruction const* code, Span const* spans, std::size_t count,
                      CountedVector<std::uint8_t>& out) {
  Lasts lasts = FirstLasts();
  Span previous;
  for (std::size_t i = 0; i < count; ++i) {
    Instruction const& at = code[i];
    Instruction& last = lasts[static_cast<std::size_t>(at.op)];
    Span const span = spans[i];
    std::uint8_t fields = 0;
    if (at.flags != last.flags) fields |= kFlags;
    if (at.a != last.a) fields |= kA;
    if (at.b != last.b) fields |= kB;
    if (at.c != last.c) fields |= kC;
    std::int64_t const start_move = std::int64_t{span.offset} - previous.offset;
    std::int64_t const end_move = std::int64_t{span.extent} - previous.extent;
    SpanForm form = kFar;
    if (start_move == 0 && end_move == 0) {
      form = kSameSpan;
    } else if (Zigzag(start_move) < 16 && Zigzag(end_move) < 16) {
      form = kNear;
    }
    if (fields == 0 && form == kNear) {
      out.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(at.op) | kRepeat));
    } else {
      out.push_back(static_cast<std::uint8_t>(at.op));
      out.push_back(static_cast<std::uint8_t>(fields | form << kSpanShift));
    }
    if (fields & kFlags) PutVarint(at.flags, out);
    if (fields & kA) PutVarint(at.a, out);
    if (fields & kB) PutVarint(at.b, out);
    if (fields & kC) PutVarint(at.c, out);
    if (form == kNear) {
      out.push_back(static_cast<std::uint8_t>(Zigzag(start_move) | Zigzag(end_move) << 4));
    } else if (form == kFar) {
      PutVarint(Zigzag(std::int64_t{span.offset} - previous.extent), out);
      PutVarint(Zigzag(std::int64_t{span.extent} - span.offset), out);
    }
    last = at;
    previous = span;
  }
}

std::uint8_t const* PackedCode::Unpack(std::uint8_t const* bytes, std::size_t count,
                                       Instruction* code, Span* spans) {
  Lasts lasts = FirstLasts();
  Span previous;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t const first = *bytes++;
    auto const op = static_cast<Opcode>(first & ~kRepeat);
    std::uint8_t const header = first & kRepeat ? kNear << kSpanShift : *bytes++;
    Instruction& last = lasts[static_cast<std::size_t>(op)];
    if (header & kFlags) last.flags = static_cast<std::uint8_t>(GetVarint(bytes));
    if (header & kA) last.a = static_cast<std::uint16_t>(GetVarint(bytes));
    if (header & kB) last.b = static_cast<std::uint16_t>(GetVarint(bytes));
    if (header & kC) last.c = static_cast<std::uint16_t>(GetVarint(bytes));
    Span span = previous;
    switch (header >> kSpanShift) {
      case kNear: {
        std::uint8_t const moves = *bytes++;
        span.offset = static_cast<std::uint32_t>(previous.offset + Unzigzag(moves & 0xF));
        span.extent = static_cast<std::uint32_t>(previous.extent + Unzigzag(moves >> 4));
        break;
      }
      case kFar: {
        std::int64_t const start = previous.extent + Unzigzag(GetVarint(bytes));
        span.offset = static_cast<std::uint32_t>(start);
        span.extent = static_cast<std::uint32_t>(start + Unzigzag(GetVarint(bytes)));
        break;
      }
      default:
        break;
    }
    code[i] = last;
    spans[i] = span;
    previous = span;
  }
  return bytes;
}

void UnpackedPiece::Reserve(std::size_t count) {
  if (code_.size() >= count) return;
  code_.reserve(count);  // no more than asked
  spans_.reserve(count);
  code_.resize(count);
  spans_.resize(count);
}

Proto const& UnpackedPiece::Load(PackedPiece const& piece, Program* program) {
  Reserve(piece.count);
  PackedCode::Unpack(piece.bytes, piece.count, code_.data(), spans_.data());
  proto_ = Proto();
  proto_.program = program;
  proto_.frame = piece.frame;
  proto_.code = code_.data();
  bool const fits = FitSpans(code_.data(), spans_.data(), piece.count, proto_.base);
  proto_.spans = fits ? nullptr : spans_.data();
  return proto_;
}

void UnpackedPiece::Free() noexcept {
  decltype(code_)().swap(code_);
  decltype(spans_)().swap(spans_);
  proto_ = Proto();
}

}  // namespace qn

// SPDX-License-Identifier: MIT
// Top-level code packed and unpacked again is the code that was packed:
// every field of every instruction, whatever its opcode and however large,
// and every span, wherever it lies and however far from the one before;
// and the proto that runs an unpacked piece finds each instruction's span
// as the proto of the same code stored whole does.
#include "code/packed_code.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "code/code.h"

namespace {

using qn::Instruction;
using qn::Opcode;
using qn::Span;

struct Coded {
  Instruction instruction;
  Span span;
};

Coded Make(Opcode op, std::uint8_t flags, std::uint16_t a, std::uint16_t b, std::uint16_t c,
           std::uint32_t offset, std::uint32_t extent) {
  Coded coded;
  coded.instruction.op = op;
  coded.instruction.flags = flags;
  coded.instruction.a = a;
  coded.instruction.b = b;
  coded.instruction.c = c;
  coded.span = Span{offset, extent};
  return coded;
}

// With a wide operand.
Coded MakeX(Opcode op, std::uint16_t a, std::uint32_t x, std::uint32_t offset,
            std::uint32_t extent) {
  Coded coded = Make(op, 0, a, 0, 0, offset, extent);
  coded.instruction.set_x(x);
  return coded;
}

std::string Show(Instruction const& at, Span const& span) {
  std::ostringstream text;
  text << static_cast<unsigned>(at.op) << " flags " << unsigned{at.flags} << " a " << at.a << " b "
       << at.b << " c " << at.c << " start " << at.start << " length " << at.length << " span "
       << span.offset << ".." << span.extent;
  return text.str();
}

struct Sequence {
  char const* what;
  std::vector<Coded> code;
};

std::vector<Sequence> Sequences() {
  std::vector<Sequence> all;
  // Every opcode, first with every field empty, then with each field set in
  // turn, then with all of them at their largest, then repeated.
  Sequence every{"every opcode's fields", {}};
  std::uint32_t at = 0;
  for (std::size_t i = 0; i < qn::kOpcodeCount; ++i) {
    auto const op = static_cast<Opcode>(i);
    every.code.push_back(Make(op, 0, 0, 0, 0, at, at + 3));
    every.code.push_back(Make(op, 1, 0, 0, 0, at, at + 3));
    every.code.push_back(Make(op, 0, 7, 0, 0, at + 1, at + 2));
    every.code.push_back(Make(op, 0, 0, 300, 0, at + 2, at + 9));
    every.code.push_back(Make(op, 0, 0, 0, 20000, at, at + 40));
    every.code.push_back(Make(op, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF, at + 5, at + 200));
    every.code.push_back(Make(op, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF, at + 6, at + 201));
    every.code.push_back(Make(op, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF, at + 6, at + 201));
    at += 50;
  }
  all.push_back(every);
  // Jumps far forward and back, and the wide operand at its limits.
  all.push_back(
      {"long jumps",
       {MakeX(Opcode::kJump, 0, 0x7FFFFFFF, 10, 20), MakeX(Opcode::kJump, 0, 0x80000000, 10, 20),
        MakeX(Opcode::kJumpIfFalse, 3, static_cast<std::uint32_t>(-70000), 10, 20),
        MakeX(Opcode::kLoop, 0, 0xFFFFFFFF, 10, 20), MakeX(Opcode::kLoop, 0, 0x10000, 10, 20),
        MakeX(Opcode::kJump, 0, 1, 10, 20)}});
  // Spans at the edges of the text: at its first byte, at the last that a
  // tag can name, empty, reversed, as long as the text can be, and moving
  // by each amount that the short forms hold and just past it.
  all.push_back(
      {"spans at the edges",
       {Make(Opcode::kLoadConstant, 0, 0, 1, 0, 0, 0),
        Make(Opcode::kPrint, 0, 0, 0, 1, 0xFFFFFFFF, 0xFFFFFFFF),
        Make(Opcode::kPrint, 0, 0, 0, 1, 0, 0xFFFFFFFF),
        Make(Opcode::kPrint, 0, 0, 0, 1, 0xFFFFFFFF, 0), Make(Opcode::kPrint, 0, 0, 0, 1, 100, 90),
        Make(Opcode::kPrint, 0, 0, 0, 1, 107, 97), Make(Opcode::kPrint, 0, 0, 0, 1, 99, 89),
        Make(Opcode::kPrint, 0, 0, 0, 1, 91, 98), Make(Opcode::kPrint, 0, 0, 0, 1, 99, 90),
        Make(Opcode::kPrint, 0, 0, 0, 1, 107, 98), Make(Opcode::kPrint, 0, 0, 0, 1, 98, 107),
        Make(Opcode::kPrint, 0, 0, 0, 1, 98, 107),
        Make(Opcode::kEnd, 0, 0, 0, 0, 0x10000, 0x20000)}});
  // What a piece of top-level code looks like: a constant loaded and
  // printed, statement after statement, with the piece's end.
  Sequence statements{"statements", {}};
  std::uint32_t offset = 70000;
  for (std::uint16_t i = 0; i < 300; ++i) {
    std::uint32_t const digits = i < 10 ? 1 : (i < 100 ? 2 : 3);
    statements.code.push_back(
        MakeX(Opcode::kLoadConstant, 4, i % 121, offset + 6, offset + 6 + digits + 11));
    statements.code.push_back(Make(Opcode::kPrint, 0, 4, 0, 1, offset, offset + 6 + digits + 12));
    offset += 6 + digits + 13;
  }
  statements.code.push_back(Make(Opcode::kEnd, 0, 0, 0, 0, offset - 20, offset - 1));
  all.push_back(statements);
  all.push_back({"nothing", {}});
  return all;
}

TEST(PackedCodeTest, UnpackingGivesBackWhatWasPacked) {
  for (Sequence const& sequence : Sequences()) {
    std::vector<Instruction> code;
    std::vector<Span> spans;
    for (Coded const& coded : sequence.code) {
      code.push_back(coded.instruction);
      spans.push_back(coded.span);
    }
    qn::CountedVector<std::uint8_t> bytes;
    qn::PackedCode::Pack(code.data(), spans.data(), code.size(), bytes);
    std::vector<Instruction> unpacked(code.size());
    std::vector<Span> unpacked_spans(code.size());
    std::uint8_t const* end =
        qn::PackedCode::Unpack(bytes.data(), code.size(), unpacked.data(), unpacked_spans.data());
    EXPECT_EQ(bytes.data() + bytes.size(), end) << sequence.what;
    std::string expected;
    std::string got;
    for (std::size_t i = 0; i < code.size(); ++i) {
      expected += Show(code[i], spans[i]) + "\n";
      got += Show(unpacked[i], unpacked_spans[i]) + "\n";
    }
    EXPECT_EQ(expected, got) << sequence.what;
  }
}

// A piece whose spans all lie within 64 KiB of its first keeps them in its
// instructions, from its earliest; one that does not keeps them whole. In
// both the proto gives each instruction the span it was packed with.
TEST(PackedCodeTest, AnUnpackedPieceFindsEachInstructionsSpan) {
  struct Case {
    char const* what;
    std::vector<Span> spans;
    bool whole;
  };
  std::vector<Case> const cases = {
      {"close together", {{500, 520}, {494, 521}, {522, 530}, {494, 0xFFFF + 494}}, false},
      {"too far apart", {{500, 520}, {494, 521}, {0x10000 + 494, 0x10000 + 500}}, true},
      {"too long", {{500, 520}, {0, 0x10000}}, true},
      {"reversed", {{500, 520}, {510, 505}}, true},
  };
  for (Case const& each : cases) {
    std::vector<Instruction> code(each.spans.size());
    for (Instruction& instruction : code) instruction.op = Opcode::kPrint;
    qn::CountedVector<std::uint8_t> bytes;
    qn::PackedCode::Pack(code.data(), each.spans.data(), code.size(), bytes);
    qn::PackedPiece const piece{bytes.data(), static_cast<std::uint32_t>(code.size()), 9};
    qn::UnpackedPiece unpacked;
    qn::Proto const& proto = unpacked.Load(piece, nullptr);
    EXPECT_EQ(9, proto.frame) << each.what;
    EXPECT_EQ(each.whole, proto.spans != nullptr) << each.what;
    std::string expected;
    std::string got;
    for (std::size_t i = 0; i < code.size(); ++i) {
      expected += Show(code[i], each.spans[i]) + "\n";
      got += Show(Instruction{proto.code[i].op, proto.code[i].flags, proto.code[i].a,
                              proto.code[i].b, proto.code[i].c, 0, 0},
                  proto.SpanOf(proto.code[i])) +
             "\n";
    }
    EXPECT_EQ(expected, got) << each.what;
    unpacked.Free();
  }
}

}  // namespace

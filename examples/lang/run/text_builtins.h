// SPDX-License-Identifier: MIT
// The builtins that read and make texts. Each is a `Builtin::Body` of the
// table of builtins (builtins.cpp), which has checked the kinds of its
// arguments before it runs. Texts are counted by characters, as `len`
// counts them: every byte that is not a UTF-8 continuation byte (10xxxxxx)
// starts one, so a valid text is counted by code points.
#ifndef QN_TEXT_BUILTINS_H
#define QN_TEXT_BUILTINS_H

#include "values/cell.h"

namespace qn::text {

// len(s): the number of characters.
void Length(Cell const* arguments, Cell& result);
// slice(s, start[, end]): the characters from `start` up to (without) `end`,
// by default the end; a negative index counts from the end, and indices past
// either end stand at that end.
void Slice(Cell const* arguments, Cell& result);
// find(s, part): the index of the first character of the first `part` in
// `s`, -1 when there is none; 0 for an empty `part`.
void Find(Cell const* arguments, Cell& result);
// replace(s, old, new): `s` with every `old`, from the left and not
// overlapping, replaced by `new`; an empty `old` is refused.
void Replace(Cell const* arguments, Cell& result);
// trim(s): `s` without the ASCII white space (space, tab, line feed,
// vertical tab, form feed, carriage return) at either end.
void Trim(Cell const* arguments, Cell& result);
// upper(s), lower(s): `s` with its ASCII letters changed; other bytes stay.
void Upper(Cell const* arguments, Cell& result);
void Lower(Cell const* arguments, Cell& result);
// ord(s): the code point of a text of exactly one valid UTF-8 character.
void Ordinal(Cell const* arguments, Cell& result);
// chr(n): the one-character text of the code point `n` (0 to 10FFFF, without
// the surrogates D800 to DFFF).
void Character(Cell const* arguments, Cell& result);
// num(s): the number that the whole of `s` spells: an optional sign, then a
// number as Qn writes it in source (`12`, `-0.5`, `1e3`), rounded to the
// nearest double; anything else, spaces too, is refused.
void Number(Cell const* arguments, Cell& result);
// fixed(x, digits): `x` with `digits` (0 to 100) digits after the point,
// correctly rounded from the double's exact value, as C's `%.*f` writes it
// (a tie rounds to even: fixed(0.125, 2) is "0.12", while 2.675 is a little
// below, so "2.67"); `inf`, `-inf` and `nan` as Qn writes them.
void Fixed(Cell const* arguments, Cell& result);

}  // namespace qn::text

#endif  // QN_TEXT_BUILTINS_H

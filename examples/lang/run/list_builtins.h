// SPDX-License-Identifier: MIT
// The builtins of lists and records, and those that make lists of texts.
// Each is a `Builtin::Body` of the table of builtins (builtins.cpp), which
// has checked the kinds of its arguments before it runs. Texts are cut by
// characters as `len` counts them (text_builtins.h).
#ifndef QN_LIST_BUILTINS_H
#define QN_LIST_BUILTINS_H

#include "values/cell.h"

namespace qn::lists {

// split(s, sep): the pieces of `s` between the `sep`s, from the left and
// not overlapping: n separators make n + 1 pieces (`split("", ",")` is
// `[""]`); an empty `sep` is refused (`chars` cuts a text into characters).
void Split(Cell const* arguments, Cell& result);
// join(xs, sep): the items of `xs` as `print` writes them, `sep` between
// each two.
void Join(Cell const* arguments, Cell& result);
// chars(s): the characters of `s`, each a text.
void Characters(Cell const* arguments, Cell& result);
// range(n): 0, 1, ... n - 1; range(a, b): a, a + 1, ... b - 1; empty when
// the end is not past the start. Whole numbers.
void Range(Cell const* arguments, Cell& result);
// reverse(xs): the items of a list, or the characters of a text, last first.
void Reverse(Cell const* arguments, Cell& result);
// keys(r), values(r): the keys (texts) or the values of a record's fields,
// in the record's order.
void Keys(Cell const* arguments, Cell& result);
void Values(Cell const* arguments, Cell& result);
// has(r, key): whether the record has a field of `key`; has(xs, x):
// whether an item of the list equals `x` (as `==` sees it).
void Has(Cell const* arguments, Cell& result);
// get(r, key[, default]): the value of the field of `key`; get(xs, i[,
// default]): the item at index `i` (a negative one from the end). Without
// the field or item: `default`, or a fault when none is given.
void Get(Cell const* arguments, Cell& result);
// set(r, key, value): a record like `r` with the field of `key` set to
// `value` (a new key goes at the end); set(xs, i, value): a list like `xs`
// with the item at index `i` (a negative one from the end) replaced. `r`
// or `xs` itself changes only when nothing else holds it.
void Set(Cell const* arguments, Cell& result);
// sort(xs[, key]): the items in order, the same order for equal ones
// (stable): all numbers, by value (`nan` last), or all texts, by their
// bytes; with `key`, the items in the order of what `key` gives for each,
// called once per item.
void Sort(Cell const* arguments, Cell& result);
// map(xs, f): f(x) for each item; filter(xs, f): the items for which f(x)
// is true (any other result but false is a fault); fold(xs, init, f):
// f(f(f(init, x0), x1), ...).
void Map(Cell const* arguments, Cell& result);
void Filter(Cell const* arguments, Cell& result);
void Fold(Cell const* arguments, Cell& result);

}  // namespace qn::lists

#endif  // QN_LIST_BUILTINS_H

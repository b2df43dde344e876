// SPDX-License-Identifier: MIT
// `file:` URIs, as the editor names documents, and the paths that plug-ins
// and imports use.
#ifndef QUON_LSP_DOCUMENTS_URI_H
#define QUON_LSP_DOCUMENTS_URI_H

#include <string>
#include <string_view>

namespace quon_lsp {

// The absolute path that a `file:` URI names (percent escapes decoded; an
// authority other than empty or "localhost" refused), or the empty string
// when it names none: another scheme, a relative path, a NUL byte.
std::string PathOfUri(std::string_view uri);
// The `file://` URI of an absolute path, every byte outside the unreserved
// set and '/' percent-escaped.
std::string UriOfPath(std::string_view path);

}  // namespace quon_lsp

#endif  // QUON_LSP_DOCUMENTS_URI_H

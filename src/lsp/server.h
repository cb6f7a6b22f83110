// rvorpex-lsp: the language server for ZAQ sources and their change files. It reads
// JSON-RPC messages from `in` and answers on `out` until the input closes or the
// client says exit; the result is the process's exit code.
#pragma once

#include <istream>
#include <ostream>

namespace lsp {

// `may_compile` false: a save never runs a compiler, whatever the client asks (for
// the fuzz target, whose input is the client).
int serve(std::istream& in, std::ostream& out, bool may_compile = true);

} // namespace lsp

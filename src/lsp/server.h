// rvorpex-lsp: the language server for ZAQ sources and their change files. It reads
// JSON-RPC messages from `in` and answers on `out` until the input closes or the
// client says exit; the result is the process's exit code.
#pragma once

#include <istream>
#include <ostream>

namespace lsp {

int serve(std::istream& in, std::ostream& out);

} // namespace lsp

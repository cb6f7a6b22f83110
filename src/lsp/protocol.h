// JSON-RPC over a byte stream, as the Language Server Protocol frames it: a header
// of "Name: value" lines with Content-Length, an empty line, then that many bytes.
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace lsp {

enum class Read { MESSAGE, BAD_HEADER, END };

// The largest body taken; a longer one is a bad header.
inline constexpr std::size_t MAX_BODY = 256u << 20;

// Reads one message's body; BAD_HEADER (with what was wrong in `error`) when the
// header is not understood, END when the input is closed.
Read read_message(std::istream& in, std::string& body, std::string& error);
// Writes one message's body with its header, and flushes.
void write_message(std::ostream& out, const std::string& body);

// JSON-RPC error codes.
inline constexpr int PARSE_ERROR = -32700;
inline constexpr int INVALID_REQUEST = -32600;
inline constexpr int METHOD_NOT_FOUND = -32601;
inline constexpr int INVALID_PARAMS = -32602;
inline constexpr int INTERNAL_ERROR = -32603;
inline constexpr int SERVER_NOT_INITIALIZED = -32002;
inline constexpr int REQUEST_FAILED = -32803;

} // namespace lsp

-- The real rvorpex-lsp in Neovim's own client: examples/hello with a change file
-- that does not fit it. The diagnostics arrive in the change file, a definition
-- jumps from a module name to its module, and a hover shows a macro's value.
-- Writes one line per check ("ok ..." or "FAIL ...") to $RESULTS; $WORK is a scratch
-- folder holding prog.zaq and fix.chg; $RVORPEX_LSP is the server.

local results = assert(io.open(os.getenv('RESULTS'), 'a'))
local work = os.getenv('WORK')
local rvorpex = require('rvorpex')

local function report(name, got, want)
  results:write(vim.deep_equal(got, want) and ('ok ' .. name) or
    string.format('FAIL %s: %s, expected %s', name, vim.inspect(got), vim.inspect(want)), '\n')
end

rvorpex.setup({ cmd = os.getenv('RVORPEX_LSP') })
vim.cmd('edit! ' .. work .. '/fix.chg')
local change = vim.api.nvim_get_current_buf()
vim.cmd('edit! ' .. work .. '/prog.zaq')
local source = vim.api.nvim_get_current_buf()
vim.wait(20000, function() return #vim.diagnostic.get(change) > 0 end, 50)

local diagnostics = vim.diagnostic.get(change)
report('server: diagnostics in the change file',
  diagnostics[1] and { diagnostics[1].lnum, diagnostics[1].message },
  { 6, 'Файл изменений не подходит к данному ZAQ-файлу' })

-- "@<Переменные@>" on line 11 of prog.zaq leads to the module that defines it.
local function ask(method, line, character)
  local params = {
    textDocument = { uri = vim.uri_from_bufnr(source) },
    position = { line = line, character = character },
  }
  local answers = vim.lsp.buf_request_sync(source, method, params, 10000) or {}
  for _, answer in pairs(answers) do
    if answer.result then return answer.result end
  end
end

local definition = ask('textDocument/definition', 10, 8)
report('server: definition', definition and definition[1] and {
  vim.fn.fnamemodify(vim.uri_to_fname(definition[1].uri), ':t'),
  definition[1].range.start.line, definition[1].range.start.character,
}, { 'prog.zaq', 18, 0 })

local hover = ask('textDocument/hover', 22, 20)
report('server: hover', hover and hover.contents and hover.contents.value,
  '**предел** — числовой макрос, значение `5`')

-- An edit as Neovim sends it under incremental sync, on a line with Cyrillic text:
-- a module name defined nowhere appears after "writeln('Привет, мир!');" (33 bytes),
-- then goes again with the edit undone.
local function missing_name()
  for _, d in ipairs(vim.diagnostic.get(source)) do
    if d.message == 'Отсутствует: <Нет такого>' then return { d.lnum, d.col } end
  end
end
vim.api.nvim_buf_set_text(source, 12, 33, 12, 33, { ' @<Нет такого@>' })
vim.wait(20000, function() return missing_name() ~= nil end, 50)
report('server: an edit is analysed', missing_name(), { 12, 34 })
vim.api.nvim_buf_set_text(source, 12, 33, 12, 33 + #' @<Нет такого@>', { '' })
vim.wait(20000, function() return missing_name() == nil end, 50)
report('server: the edit undone', missing_name(), nil)
report('server: positions after the edits', (function()
  local again = ask('textDocument/hover', 22, 20)
  return again and again.contents and again.contents.value
end)(), '**предел** — числовой макрос, значение `5`')

local answers = io.open(work .. '/answers.json', 'w')
answers:write(vim.json.encode({ definition = definition, hover = hover }), '\n')
answers:close()

vim.lsp.stop_client(vim.lsp.get_active_clients())
results:close()

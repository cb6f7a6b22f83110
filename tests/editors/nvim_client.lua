-- The Lua client in Neovim: a missing server said once, then a stand-in server
-- (fake-lsp.js) started once for a source and its change file, with the settings,
-- the language ids and the decoded text it must receive, and its diagnostics shown.
-- Writes one line per check ("ok ..." or "FAIL ...") to $RESULTS; $WORK is a scratch
-- folder holding prog.zaq and fix.chg.

local results = assert(io.open(os.getenv('RESULTS'), 'a'))
local work = os.getenv('WORK')
local log = os.getenv('FAKE_LSP_LOG')
local rvorpex = require('rvorpex')

local function report(name, got, want)
  results:write(vim.deep_equal(got, want) and ('ok ' .. name) or
    string.format('FAIL %s: %s, expected %s', name, vim.inspect(got), vim.inspect(want)), '\n')
end

-- The messages the stand-in server has received, by method.
local function received(method)
  local found = {}
  local file = io.open(log, 'r')
  if not file then return found end
  for line in file:lines() do
    local message = vim.json.decode(line)
    if message.method == method then table.insert(found, message.params) end
  end
  file:close()
  return found
end

local notices = {}
vim.notify = function(text) table.insert(notices, text) end

rvorpex.setup({ cmd = work .. '/no-such-server' })
vim.cmd('edit! ' .. work .. '/prog.zaq')
vim.cmd('edit! ' .. work .. '/fix.chg')
report('missing server: said once', #notices, 1)
report('missing server: no client', #vim.lsp.get_active_clients(), 0)
vim.cmd('silent %bwipeout!')

rvorpex.setup({ cmd = os.getenv('FAKE_LSP'), init_options = { compiler = '/opt/fpc/bin/fpc' } })
vim.cmd('edit! ' .. work .. '/prog.zaq')
local source = vim.api.nvim_get_current_buf()
vim.cmd('edit! ' .. work .. '/fix.chg')
vim.wait(10000, function() return #received('textDocument/didOpen') == 2 end, 50)
vim.wait(10000, function() return #vim.diagnostic.get(source) == 1 end, 50)

local initialize = received('initialize')
report('one server for the folder', #initialize, 1)
report('initializationOptions', initialize[1] and initialize[1].initializationOptions, {
  compiler = '/opt/fpc/bin/fpc', compilerArgs = { '-Mtp' }, compilerTimeout = 30, changeFile = '',
})
local opened = {}
for _, params in ipairs(received('textDocument/didOpen')) do
  opened[vim.fn.fnamemodify(vim.uri_to_fname(params.textDocument.uri), ':t')] = params.textDocument
end
report('language ids', { opened['prog.zaq'] and opened['prog.zaq'].languageId,
                         opened['fix.chg'] and opened['fix.chg'].languageId }, { 'zaq', 'zaq-change' })
report('the text arrives decoded',
  opened['prog.zaq'] and vim.split(opened['prog.zaq'].text, '\n')[1],
  'Маленькая программа для первого знакомства: приветствие и таблица квадратов.')
local diagnostics = vim.diagnostic.get(source)
report('diagnostics shown', diagnostics[1] and diagnostics[1].message, '! Лишняя }')
report('no notice when the server is there', #notices, 1)

vim.lsp.stop_client(vim.lsp.get_active_clients())
results:close()

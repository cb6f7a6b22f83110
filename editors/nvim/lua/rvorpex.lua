-- Starts rvorpex-lsp for ZAQ sources and change files with Neovim's own client,
-- through vim.lsp.start_client as Neovim 0.7 has it: one server per folder, every
-- buffer of that folder attached to it. A missing server is said once.

local M = {}

local defaults = {
  -- The server command: a name found on PATH, or a full path.
  cmd = 'rvorpex-lsp',
  -- Sent to the server as initializationOptions.
  init_options = {
    compiler = 'fpc',
    compilerArgs = { '-Mtp' },
    compilerTimeout = 30,
    changeFile = '',
  },
  -- Called as on_attach(client, bufnr) for each buffer attached, e.g. to map keys.
  on_attach = nil,
}

local config = vim.deepcopy(defaults)
local clients = {} -- client id by folder
local told_missing = false

-- The languages the server knows, by file type.
local LANGUAGE_IDS = { zaq = 'zaq', zaqchange = 'zaq-change' }

local function tell_missing_once()
  if told_missing then return end
  told_missing = true
  vim.notify(string.format(
    'rvorpex: сервер «%s» не найден. Подсветка работает и без него; сообщения, ' ..
    'переходы и подсказки появятся, когда он будет установлен.', config.cmd),
    vim.log.levels.WARN)
end

local function start(folder)
  return vim.lsp.start_client({
    name = 'rvorpex',
    cmd = { config.cmd },
    root_dir = folder,
    init_options = config.init_options,
    get_language_id = function(_, filetype) return LANGUAGE_IDS[filetype] or filetype end,
    on_attach = config.on_attach,
    on_exit = function() clients[folder] = nil end,
  })
end

-- Attaches the buffer to the server of its folder, starting that server first.
function M.attach(bufnr)
  bufnr = bufnr or vim.api.nvim_get_current_buf()
  local name = vim.api.nvim_buf_get_name(bufnr)
  if name == '' then return end
  if vim.fn.executable(config.cmd) ~= 1 then
    tell_missing_once()
    return
  end
  local folder = vim.fn.fnamemodify(name, ':p:h')
  local id = clients[folder]
  if not id or not vim.lsp.get_client_by_id(id) then
    id = start(folder)
    if not id then
      tell_missing_once()
      return
    end
    clients[folder] = id
  end
  vim.lsp.buf_attach_client(bufnr, id)
end

-- Settings over the defaults (nested tables merged), and the file types that start it.
function M.setup(opts)
  config = vim.tbl_deep_extend('force', vim.deepcopy(defaults), opts or {})
  local group = vim.api.nvim_create_augroup('rvorpex', { clear = true })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = { 'zaq', 'zaqchange' },
    callback = function(args) M.attach(args.buf) end,
  })
end

return M

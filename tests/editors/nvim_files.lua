-- File types and CP866 in Neovim: the examples read with their Cyrillic intact,
-- written back byte for byte, and a new file written in CP866. Writes one line per
-- check ("ok ..." or "FAIL ...") to $RESULTS; $WORK is a scratch folder.

local results = assert(io.open(os.getenv('RESULTS'), 'a'))
local work = os.getenv('WORK')

local function report(name, got, want)
  results:write(got == want and ('ok ' .. name) or
    string.format('FAIL %s: %q, expected %q', name, tostring(got), tostring(want)), '\n')
end

local function bytes(path)
  local file = assert(io.open(path, 'rb'))
  local text = file:read('*a')
  file:close()
  return text
end

local fencs = vim.o.fileencodings
for _, case in ipairs({
  { 'examples/hello/prog.zaq', 'zaq',
    'Маленькая программа для первого знакомства: приветствие и таблица квадратов.' },
  { 'examples/life/fix.chg', 'zaqchange',
    'Местные изменения к игре "Жизнь": поле побольше, другой узор, другой знак' },
}) do
  local path, filetype, first_line = case[1], case[2], case[3]
  vim.cmd('edit! ' .. vim.fn.fnameescape(path))
  report(path .. ' file type', vim.bo.filetype, filetype)
  report(path .. ' encoding', vim.bo.fileencoding, 'cp866')
  report(path .. ' first line', vim.fn.getline(1), first_line)
  report(path .. ' leaves fileencodings as it was', vim.o.fileencodings, fencs)
  local copy = work .. '/copy-' .. vim.fn.fnamemodify(path, ':t')
  vim.cmd('silent write! ' .. vim.fn.fnameescape(copy))
  report(path .. ' written back unchanged', bytes(copy) == bytes(path), true)
  vim.cmd('bwipeout!')
end

-- Read into another buffer, a source is decoded as well.
vim.cmd('enew!')
vim.cmd('silent read examples/hello/prog.zaq')
report(':read of a .zaq file', vim.fn.getline(2),
  'Маленькая программа для первого знакомства: приветствие и таблица квадратов.')
report(':read leaves fileencodings as it was', vim.o.fileencodings, fencs)
vim.cmd('bwipeout!')

local new = work .. '/new.zaq'
vim.cmd('edit! ' .. vim.fn.fnameescape(new))
vim.api.nvim_buf_set_lines(0, 0, -1, false, { 'Привет' })
vim.cmd('silent write!')
report('a new .zaq file is written in CP866', bytes(new), '\143\224\168\162\165\226\n')

results:close()

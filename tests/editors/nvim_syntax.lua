-- Syntax groups of the Neovim files: a small source and a small change file, each
-- checked at the places where a wrong rule would show. Writes one line per check
-- ("ok ..." or "FAIL ...") to the file named by $RESULTS.

local results = assert(io.open(os.getenv('RESULTS'), 'a'))

-- The group at the first character of the occurrence-th `text` on line `row`.
local function group_at(row, text, occurrence)
  local line = vim.fn.getline(row)
  local col = 0
  for _ = 1, occurrence or 1 do
    col = assert(line:find(text, col + 1, true), text .. ' not on line ' .. row)
  end
  return vim.fn.synIDattr(vim.fn.synID(row, col, 1), 'name')
end

local function check(filetype, lines, cases)
  vim.cmd('enew!')
  vim.api.nvim_buf_set_lines(0, 0, -1, false, lines)
  vim.bo.filetype = filetype
  for _, case in ipairs(cases) do
    local row, text, occurrence, want = case[1], case[2], case[3], case[4]
    local got = group_at(row, text, occurrence)
    local name = string.format('syntax %s line %d %q', filetype, row, text)
    results:write(got == want and ('ok ' .. name) or
      string.format('FAIL %s: %s, expected %s', name, got, want), '\n')
  end
end

check('zaq', {
  'Opening text: @@ is the at sign, so this line goes on.@@ see @<Name@>',
  '@',
  'Commentary of a module that starts at a line end; |begin x| in bars.',
  '@d ab(#)==#+1 {a { nested } \\} comment} @d два=@"7Ffe',
  '@<Name@>+=x:=\'it\'\'s @\'; y:="пул @@" toя TO яend @t text@d @> @p',
  '{ cut short by a module start',
  '@* Chapter. Text @^index@>.',
  '@p @={$I-}@> @={$I+@\\ @<Name...@> ',
}, {
  {1, 'Opening', 1, 'zaqOpening'},
  {1, '@@', 2, 'zaqAtSign'},
  {1, '@<', 1, 'zaqOpening'},
  {2, '@', 1, 'zaqModuleStart'},
  {3, 'Commentary', 1, 'zaqCommentary'},
  {3, 'begin', 1, 'zaqStatement'},
  {4, '@d', 1, 'zaqDefinition'},
  {4, 'ab', 1, 'zaqMacroName'},
  {4, '(#)', 1, 'zaqMacroParameter'},
  {4, '#', 2, 'zaqParameter'},
  {4, '}', 2, 'zaqBraceComment'},
  {4, ' comment}', 1, 'zaqBraceComment'},
  {4, 'два', 1, 'zaqMacroName'},
  {4, 'F', 1, 'zaqHex'},
  {4, 'fe', 1, 'zaqDefinitionPart'},
  {5, 'Name', 1, 'zaqModuleDefinition'},
  {5, 'x', 1, 'zaqNamedPart'},
  {5, '\'it', 1, 'zaqQuoted'},
  {5, 's @', 1, 'zaqQuoted'},
  {5, '@', 3, 'zaqStringError'},
  {5, 'пул', 1, 'zaqPool'},
  {5, '@@', 1, 'zaqAtSign'},
  {5, 'toя', 1, 'zaqNamedPart'},
  {5, 'TO', 1, 'zaqStatement'},
  {5, 'яend', 1, 'zaqNamedPart'},
  {5, 'text', 1, 'zaqControlText'},
  {5, '@d', 1, 'zaqTextError'},
  {5, '@p', 1, 'zaqMisplaced'},
  {6, 'cut', 1, 'zaqBraceComment'},
  {7, '@*', 1, 'zaqModuleStart'},
  {7, 'Chapter.', 1, 'zaqChapter'},
  {7, 'Text', 1, 'zaqCommentary'},
  {7, 'index', 1, 'zaqControlText'},
  {8, '@p', 1, 'zaqProgram'},
  {8, '$I', 1, 'zaqVerbatim'},
  {8, '@> @=', 1, 'zaqVerbatim'},
  {8, '@\\', 1, 'zaqControl'},
  {8, 'Name', 1, 'zaqModuleName'},
})

check('zaqchange', {
  'Text before the first change; a lone end of change is wrong:',
  '@z',
  '@x the size',
  '@d высота=6 {клеток}',
  '@y',
  '@ @<Печать@>=',
  'writeln(\'@@\')',
  '@z',
  'Between changes: begin',
}, {
  {1, 'Text', 1, 'zaqChangeIgnored'},
  {2, '@z', 1, 'zaqChangeStray'},
  {3, 'the size', 1, 'zaqChangeLine'},
  {4, '@d', 1, 'zaqFragmentDefinition'},
  {4, 'высота', 1, 'zaqMacroName'},
  {4, 'клеток', 1, 'zaqBraceComment'},
  {5, '@y', 1, 'zaqChangeReplace'},
  {6, '@', 1, 'zaqFragmentModule'},
  {6, 'Печать', 1, 'zaqModuleDefinition'},
  {7, '@@', 1, 'zaqAtSign'},
  {8, '@z', 1, 'zaqChangeLine'},
  {9, 'begin', 1, 'zaqChangeIgnored'},
})

results:close()

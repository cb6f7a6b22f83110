" Syntax of change files: "@x" lines, the source lines to match, "@y", their
" replacement, "@z". Lines outside changes are ignored; the lines inside are
" pieces of a ZAQ source seen without their context.

if exists('b:current_syntax')
  finish
endif

runtime! syntax/zaq.vim
unlet! b:current_syntax
syn clear zaqOpening zaqCommentary zaqDefinitionPart zaqProgramPart zaqNamedPart

syn match zaqChangeIgnored /^.*$/
syn match zaqChangeStray /^@[yYzZ].*$/
syn region zaqChange matchgroup=zaqChangeLine start=/^@[xX].*$/ end=/^@[zZ].*$/
      \ contains=zaqChangeReplace,zaqFragmentModule,zaqFragmentDefinition,zaqMacroName,
      \zaqMacroParameter,zaqFragmentProgram,zaqModuleDefinition,@zaqPascal
syn match zaqChangeReplace /^@[yY].*$/ contained
syn match zaqFragmentModule /^@\*\|^@\ze[ \t]\|^@$/ contained
syn match zaqFragmentDefinition /@[dDeEfF]/ contained
syn match zaqFragmentProgram /@[pPaA]/ contained

hi def link zaqChangeIgnored Comment
hi def link zaqChangeStray Error
hi def link zaqChangeLine Statement
hi def link zaqChangeReplace Statement
hi def link zaqFragmentModule Statement
hi def link zaqFragmentDefinition PreProc
hi def link zaqFragmentProgram PreProc

let b:current_syntax = 'zaqchange'

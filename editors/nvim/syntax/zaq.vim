" Syntax of ZAQ sources: the opening text and each module's commentary, its
" definitions and its Pascal part, as the scanner reads them. A module starts at
" "@ " or "@*" (or "@" ending a line), "@@" being the at sign itself.

if exists('b:current_syntax')
  finish
endif

" Every region below runs to the next module start, so highlighting is worked out
" from the top of the file.
syn sync fromstart
syn case match

" ---------------------------------------------------------------- Pascal text

syn cluster zaqPascal contains=zaqBraceComment,zaqLineComment,zaqOutputComment,zaqModuleName,
      \zaqVerbatim,zaqControlText,zaqAtSign,zaqIndexMark,zaqControl,zaqOctal,zaqHex,zaqQuoted,
      \zaqPool,zaqNumber,zaqStatement,zaqDeclaration,zaqOperatorWord,zaqConstant,zaqOperator

" A comment in braces is dropped; braces nest, "\{" and "@{" do not count, and a
" module start or "@z" cuts it short.
syn region zaqBraceComment start=/{/ end=/}/ end=/\ze@\%([ \t*zZ]\|$\)/
      \ skip=/@[^ \t*zZ]\|\\[^@]/ contained contains=zaqBraceComment
syn match zaqLineComment +//.*$+ contained
" "@{ ... @}" and "(* ... *)": a comment written into the Pascal file.
syn region zaqOutputComment start=/@{\|(\*/ end=/@}\|\*)/ end=/\ze@\%([ \t*]\|$\)/
      \ contained contains=zaqModuleName,zaqAtSign,zaqControl,zaqOctal,zaqHex
syn region zaqModuleName matchgroup=zaqModuleBracket start=/@[<(]/ end=/@>/
      \ end=/\ze@\%([ \t*]\|$\)/ skip=/@@/ contained contains=zaqAtSign
" "@=...@>" reaches the Pascal file as it stands; any other "@" pair or the end of
" the line ends it as well.
syn region zaqVerbatim start=/@=/ end=/@>/ end=/\ze@[^@>]/ end=/$/ skip=/@@/ oneline contained
      \ contains=zaqAtSign
" "@t", "@^", "@.", "@:" up to "@>": dropped from the Pascal file; no other
" control code may stand inside.
syn region zaqControlText start=/@[tT^.:]/ end=/@>/ end=/\ze@\%([ \t*]\|$\)/ skip=/@@/
      \ contained contains=zaqAtSign,zaqTextError
syn match zaqTextError /@[^>@ \t*]/ contained
syn match zaqAtSign /@@/ contained
syn match zaqIndexMark /@!/ contained
syn match zaqControl /@[\\&$]/ contained
syn match zaqOctal /@'[0-7]*/ contained
" Hexadecimal digits are the capitals A to F.
syn match zaqHex /@"[0-9A-F]*/ contained
syn region zaqQuoted start=/'/ skip=/''/ end=/'/ end=/$/ oneline contained
      \ contains=zaqAtSign,zaqStringError
" A double-quoted string goes to the string pool (or stands for its one character).
syn region zaqPool start=/"/ skip=/""/ end=/"/ end=/$/ oneline contained
      \ contains=zaqAtSign,zaqStringError
" A lone "@" in a string must be doubled.
syn match zaqStringError /@@\@!/ contained
syn match zaqNumber /\<\d\+\%(\.\d\+\)\=\%([eE][+-]\=\d\+\)\=\>/ contained
syn match zaqNumber /\$\x\+/ contained
syn match zaqOperator /:=\|<>\|<=\|>=\|==\|\.\./ contained

syn case ignore
syn keyword zaqStatement contained begin end if then else case of for to downto do while
      \ repeat until with goto
syn keyword zaqOperatorWord contained and or not xor div mod shl shr in
syn keyword zaqConstant contained nil
syn keyword zaqDeclaration contained program unit uses interface implementation library
      \ exports procedure function constructor destructor inherited inline var const type
      \ label record object array set file packed string asm
syn case match

" ---------------------------------------------------------------- commentary

syn cluster zaqCommentaryItems contains=zaqInlinePascal,zaqControlText,zaqAtSign,
      \zaqIndexMark,zaqOctal,zaqHex
" Pascal text between vertical bars.
syn region zaqInlinePascal matchgroup=zaqInlineBar start=/|/ end=/|/
      \ end=/\ze@\%([dDeEfFpPaA<( \t*]\|$\)/ contained contains=@zaqPascal
" The title of a chapter runs to the first period.
syn match zaqChapter /\%(@\*\)\@<=\s*\%([^.@]\|@@\)*\.\=/ contained

" ---------------------------------------------------------------- structure

" Before the first module: never reaches the Pascal file.
syn region zaqOpening start=/\%^/ end=/\ze@\%([ \t*]\|$\)/ skip=/@@/
      \ contains=@zaqCommentaryItems
" A module starts with its commentary, which a definition, a Pascal part or a module
" name ends.
syn region zaqCommentary matchgroup=zaqModuleStart start=/@\*\|@\ze[ \t]\|@$/
      \ end=/\ze@\%([dDeEfFpPaA<( \t*]\|$\)/ skip=/@@/ contains=@zaqCommentaryItems,zaqChapter
" "@d"/"@e" definitions of macros and numbers, "@f" definitions that are skipped; each
" runs to the next definition, Pascal part, module name or module.
syn region zaqDefinitionPart matchgroup=zaqDefinition start=/@[dDeEfF]/
      \ end=/\ze@\%([dDeEfFpPaA<( \t*]\|$\)/ skip=/@@/
      \ contains=zaqMacroName,zaqMacroParameter,zaqParameter,@zaqPascal
syn match zaqMacroName /\%(@[dDeEfF]\s*\)\@<=\k\+/ contained
syn match zaqMacroParameter /\%(@[dDeEfF]\s*\k\+\s*\)\@<=(#)/ contained
syn match zaqParameter /#/ contained
" "@p" and "@a" (all assembler): the program's own Pascal part.
syn region zaqProgramPart matchgroup=zaqProgram start=/@[pPaA]/ end=/\ze@\%([ \t*]\|$\)/
      \ skip=/@@/ contains=@zaqPascal,zaqMisplaced
" "@<name@>=" and "@(name@>=" (all assembler), "+=" adding to the module.
syn region zaqNamedPart start=/\%(@[<(]\)\@=/ end=/\ze@\%([ \t*]\|$\)/ skip=/@@/
      \ contains=zaqModuleDefinition,@zaqPascal,zaqMisplaced
syn match zaqModuleDefinition /@[<(]\%([^@]\|@@\)\{-}@>\ze\s*\%(+\s*\)*==\=/ contained
" Definitions and program parts are dropped inside Pascal text.
syn match zaqMisplaced /@[dDeEfFpPaA]/ contained

hi def link zaqOpening Comment
hi def link zaqCommentary Comment
hi def link zaqChapter Title
hi def link zaqModuleStart Statement
hi def link zaqInlineBar Delimiter
hi def link zaqDefinition PreProc
hi def link zaqProgram PreProc
hi def link zaqMacroName Macro
hi def link zaqMacroParameter Special
hi def link zaqParameter Special
hi def link zaqModuleDefinition Title
hi def link zaqModuleName Function
hi def link zaqModuleBracket Delimiter
hi def link zaqMisplaced Error
hi def link zaqBraceComment Comment
hi def link zaqLineComment Comment
hi def link zaqOutputComment SpecialComment
hi def link zaqVerbatim String
hi def link zaqControlText SpecialComment
hi def link zaqTextError Error
hi def link zaqAtSign SpecialChar
hi def link zaqIndexMark Special
hi def link zaqControl Special
hi def link zaqOctal Number
hi def link zaqHex Number
hi def link zaqQuoted String
hi def link zaqPool String
hi def link zaqStringError Error
hi def link zaqNumber Number
hi def link zaqOperator Operator
hi def link zaqStatement Statement
hi def link zaqOperatorWord Operator
hi def link zaqConstant Constant
hi def link zaqDeclaration Keyword

let b:current_syntax = 'zaq'

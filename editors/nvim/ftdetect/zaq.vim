" ZAQ sources (.zaq) and their change files (.chg): file types, and CP866 as the
" only encoding they are read in, since rvorpex reads nothing else. Without this
" Neovim finds the bytes invalid as UTF-8 and reads them as latin1.

autocmd BufNewFile,BufRead *.zaq setfiletype zaq
autocmd BufNewFile,BufRead *.chg setfiletype zaqchange

" 'fileencodings' is global: it is set for the one read and put back after it.
autocmd BufReadPre,FileReadPre *.zaq,*.chg let g:rvorpex_saved_fencs = &fileencodings | set fileencodings=cp866
autocmd BufReadPost,FileReadPost *.zaq,*.chg
      \ if exists('g:rvorpex_saved_fencs') |
      \   let &fileencodings = g:rvorpex_saved_fencs | unlet g:rvorpex_saved_fencs |
      \ endif
" A new file is written in CP866 as well.
autocmd BufNewFile *.zaq,*.chg setlocal fileencoding=cp866

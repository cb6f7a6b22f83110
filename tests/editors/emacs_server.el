;;; Emacs with eglot and the real rvorpex-lsp, tried by hand (not part of run.sh):
;;;   cp examples/hello/prog.zaq examples/life/fix.chg "$WORK"/
;;;   RVORPEX_LSP=$PWD/build/rvorpex-lsp WORK=... emacs --batch -l tests/editors/emacs_server.el
;;; The setup of editors/README.md; prints the change file's diagnostics, a
;;; definition and a hover.
(require 'eglot)
(define-derived-mode zaq-mode prog-mode "ZAQ" "ZAQ literate programs." (setq-local comment-start "// "))
(define-derived-mode zaq-change-mode text-mode "ZAQ change")
(add-to-list 'auto-mode-alist '("\\.zaq\\'" . zaq-mode))
(add-to-list 'auto-mode-alist '("\\.chg\\'" . zaq-change-mode))
(modify-coding-system-alist 'file "\\.\\(zaq\\|chg\\)\\'" 'cp866)
(add-to-list 'eglot-server-programs
             `(((zaq-mode :language-id "zaq") (zaq-change-mode :language-id "zaq-change"))
               . (,(getenv "RVORPEX_LSP") :initializationOptions
                  (:compiler "fpc" :compilerArgs ["-Mtp"] :compilerTimeout 30 :changeFile ""))))
(setq eglot-sync-connect t)
(defvar work (getenv "WORK"))
(find-file (expand-file-name "prog.zaq" work))
(apply #'eglot (eglot--guess-contact))
(let ((src (current-buffer)))
  (find-file (expand-file-name "fix.chg" work))
  (eglot--maybe-activate-editing-mode)
  (flymake-start)
  (let ((n 0))
    (while (and (< n 100) (null (flymake-diagnostics))) (accept-process-output nil 0.1) (setq n (1+ n)))
    (princ (format "fix.chg diagnostics: %S\n"
                   (mapcar (lambda (d) (list (line-number-at-pos (flymake-diagnostic-beg d))
                                             (flymake-diagnostic-text d)))
                           (flymake-diagnostics))))
    (with-current-buffer src
      (goto-char (point-min)) (forward-line 10) (forward-char 8)
      (let* ((server (eglot-current-server))
             (def (jsonrpc-request server :textDocument/definition (eglot--TextDocumentPositionParams)))
             (hov (progn (goto-char (point-min)) (forward-line 22) (forward-char 20)
                         (jsonrpc-request server :textDocument/hover (eglot--TextDocumentPositionParams)))))
        (princ (format "definition: %S\n" def))
        (princ (format "hover: %S\n" (plist-get (plist-get hov :contents) :value)))))))
(kill-emacs 0)

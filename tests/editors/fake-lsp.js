#!/usr/bin/env node
// A stand-in language server for the editor checks: it answers initialize and
// shutdown, publishes one warning for each document opened, and writes every
// message it receives, one JSON object a line, to the file named by $FAKE_LSP_LOG.
'use strict';

const fs = require('fs');

let input = Buffer.alloc(0);

function send(message) {
    const body = Buffer.from(JSON.stringify({ jsonrpc: '2.0', ...message }), 'utf8');
    process.stdout.write(`Content-Length: ${body.length}\r\n\r\n`);
    process.stdout.write(body);
}

function handle(message) {
    fs.appendFileSync(process.env.FAKE_LSP_LOG, JSON.stringify(message) + '\n');
    switch (message.method) {
        case 'initialize':
            send({ id: message.id, result: { capabilities: { textDocumentSync: 1 } } });
            break;
        case 'textDocument/didOpen':
            send({
                method: 'textDocument/publishDiagnostics',
                params: {
                    uri: message.params.textDocument.uri,
                    diagnostics: [{
                        range: { start: { line: 0, character: 0 }, end: { line: 0, character: 1 } },
                        severity: 2,
                        message: '! Лишняя }',
                    }],
                },
            });
            break;
        case 'shutdown':
            send({ id: message.id, result: null });
            break;
        case 'exit':
            process.exit(0);
    }
}

process.stdin.on('data', (chunk) => {
    input = Buffer.concat([input, chunk]);
    for (;;) {
        const head = input.indexOf('\r\n\r\n');
        if (head < 0) return;
        const length = Number(/Content-Length: *(\d+)/i.exec(input.subarray(0, head))[1]);
        if (input.length < head + 4 + length) return;
        handle(JSON.parse(input.subarray(head + 4, head + 4 + length).toString('utf8')));
        input = input.subarray(head + 4 + length);
    }
});
process.stdin.on('end', () => process.exit(0));

// The language client: starts rvorpex-lsp for ZAQ sources and change files. The
// grammar and the encoding work without it; a missing server is said once.
'use strict';

const vscode = require('vscode');
const { findServer, initializationOptions, missingServerMessage } = require('./server');

const DOCUMENTS = [
    { scheme: 'file', language: 'zaq' },
    { scheme: 'file', language: 'zaq-change' },
];

let client = null;
let toldMissing = false;

function tellMissingOnce(command) {
    if (toldMissing) return;
    toldMissing = true;
    vscode.window.showWarningMessage(missingServerMessage(command));
}

// Starts the client on the server that the settings name, when there is one.
async function startClient() {
    const settings = vscode.workspace.getConfiguration('rvorpex.server');
    const command = settings.get('path', 'rvorpex-lsp');
    const server = findServer(command);
    if (!server) {
        tellMissingOnce(command);
        return;
    }
    const { LanguageClient } = require('vscode-languageclient/node');
    const executable = { command: server };
    client = new LanguageClient(
        'rvorpex',
        'rvorpex',
        { run: executable, debug: executable },
        {
            documentSelector: DOCUMENTS,
            initializationOptions: initializationOptions((key, fallback) =>
                settings.get(key, fallback)),
        });
    try {
        await client.start();
    } catch {
        client = null;
        tellMissingOnce(command);
    }
}

async function stopClient() {
    if (!client) return;
    const running = client;
    client = null;
    await running.stop();
}

async function activate(context) {
    context.subscriptions.push(vscode.workspace.onDidChangeConfiguration(async (event) => {
        if (!event.affectsConfiguration('rvorpex.server')) return;
        await stopClient();
        await startClient();
    }));
    await startClient();
}

function deactivate() {
    return stopClient();
}

module.exports = { activate, deactivate };

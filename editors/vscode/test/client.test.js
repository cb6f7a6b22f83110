// The client without an editor: finding the server, the options it is given, and
// a missing server said once while the extension keeps working.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const Module = require('node:module');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { findServer, initializationOptions } = require('../server');

function folderWith(files) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rvorpex-client-'));
    for (const [name, mode] of Object.entries(files)) {
        fs.writeFileSync(path.join(dir, name), '');
        fs.chmodSync(path.join(dir, name), mode);
    }
    return dir;
}

test('findServer', () => {
    const bin = folderWith({ 'rvorpex-lsp': 0o755, 'plain': 0o644, 'rvorpex-lsp.EXE': 0o755 });
    const env = { PATH: ['/nonexistent', bin].join(path.delimiter) };
    const cases = [
        ['rvorpex-lsp', env, 'linux', path.join(bin, 'rvorpex-lsp')],
        [path.join(bin, 'rvorpex-lsp'), { PATH: '' }, 'linux', path.join(bin, 'rvorpex-lsp')],
        ['plain', env, 'linux', null],
        [path.join(bin, 'plain'), env, 'linux', null],
        ['missing', env, 'linux', null],
        ['rvorpex-lsp', { PATH: '' }, 'linux', null],
        ['', env, 'linux', null],
        [bin, env, 'linux', null],
    ];
    for (const [command, environment, platform, expected] of cases) {
        assert.strictEqual(findServer(command, environment, platform), expected, command);
    }
});

test('initializationOptions: defaults, then the settings as given', () => {
    assert.deepStrictEqual(initializationOptions((key, fallback) => fallback), {
        compiler: 'fpc', compilerArgs: ['-Mtp'], compilerTimeout: 30, changeFile: '',
    });
    const set = { compiler: '/opt/fpc', compilerArgs: ['-Mtp', '-O1'], changeFile: 'fix.chg' };
    assert.deepStrictEqual(initializationOptions((key, fallback) => set[key] ?? fallback), {
        compiler: '/opt/fpc', compilerArgs: ['-Mtp', '-O1'], compilerTimeout: 30,
        changeFile: 'fix.chg',
    });
});

test('a missing server is said once, however often the client is started', async () => {
    const warnings = [];
    let onChange = null;
    const vscode = {
        window: { showWarningMessage: (text) => warnings.push(text) },
        workspace: {
            getConfiguration: () => ({ get: (key, fallback) =>
                key === 'path' ? 'rvorpex-lsp-that-is-not-there' : fallback }),
            onDidChangeConfiguration: (listener) => {
                onChange = listener;
                return { dispose() {} };
            },
        },
    };
    const resolve = Module._resolveFilename;
    Module._resolveFilename = function (request, ...rest) {
        return request === 'vscode' ? 'vscode' : resolve.call(this, request, ...rest);
    };
    require.cache.vscode = { id: 'vscode', filename: 'vscode', loaded: true, exports: vscode };
    try {
        const extension = require('../extension');
        const context = { subscriptions: [] };
        await extension.activate(context);
        await onChange({ affectsConfiguration: (section) => section === 'rvorpex.server' });
        await extension.deactivate();
        assert.strictEqual(warnings.length, 1);
        assert.match(warnings[0], /rvorpex-lsp-that-is-not-there/);
        assert.strictEqual(context.subscriptions.length, 1);
    } finally {
        Module._resolveFilename = resolve;
        delete require.cache.vscode;
    }
});

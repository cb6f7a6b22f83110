// Where the language server is and what it is told at start-up: plain functions
// of the settings and the environment, so that they can be tried without an editor.
'use strict';

const fs = require('fs');
const path = require('path');

// The full path of the server command, looked up on PATH when it names no folder;
// null when there is no such executable file.
function findServer(command, env = process.env, platform = process.platform) {
    if (!command) return null;
    const pathApi = platform === 'win32' ? path.win32 : path.posix;
    const extensions =
        platform === 'win32' ? ['', ...(env.PATHEXT || '.EXE;.CMD;.BAT').split(';')] : [''];
    const candidates = command.includes('/') || command.includes(pathApi.sep)
        ? [command]
        : (env.PATH || env.Path || '').split(pathApi.delimiter).filter(Boolean)
              .map((dir) => pathApi.join(dir, command));
    for (const candidate of candidates) {
        for (const extension of extensions) {
            if (isExecutable(candidate + extension)) return candidate + extension;
        }
    }
    return null;
}

function isExecutable(file) {
    try {
        if (!fs.statSync(file).isFile()) return false;
        fs.accessSync(file, fs.constants.X_OK);
        return true;
    } catch {
        return false;
    }
}

// The initializationOptions sent to the server, from the settings under "rvorpex.server".
// get(key, fallback) reads one setting.
function initializationOptions(get) {
    return {
        compiler: get('compiler', 'fpc'),
        compilerArgs: get('compilerArgs', ['-Mtp']),
        compilerTimeout: get('compilerTimeout', 30),
        changeFile: get('changeFile', ''),
    };
}

// What the user is told, once, when the server cannot be started.
function missingServerMessage(command) {
    return `rvorpex: сервер «${command}» не найден. Подсветка работает и без него; ` +
        'сообщения, переходы и подсказки появятся, когда он будет установлен ' +
        '(настройка rvorpex.server.path).';
}

module.exports = { findServer, initializationOptions, missingServerMessage };

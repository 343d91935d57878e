// A static file server for the browser game on 127.0.0.1, with the types the browser needs (WebAssembly
// is compiled while it streams in only when served as application/wasm). Used by scripts/play-web and
// the browser tests.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.ico': 'image/x-icon', '.png': 'image/png',
};

function handler(root) {
  return (req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch (e) {
      res.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        return;
      }
      res.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
                           'Cache-Control': 'no-cache' });
      res.end(data);
    });
  };
}

// Resolves with the listening server.
function serve(root, port = 0) {
  return new Promise((resolve, reject) => {
    const server = http.createServer(handler(path.resolve(root)));
    server.on('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

module.exports = { serve };

// node serve.js DIR [PORT]: serves DIR until stopped and prints the address.
if (require.main === module) {
  const [dir, port] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node serve.js DIR [PORT]');
    process.exit(2);
  }
  serve(dir, port !== undefined ? +port : 8080).then((server) => {
    console.log(`The game is at http://127.0.0.1:${server.address().port}/ (Ctrl+C stops it)`);
  }, (e) => {
    console.error(`cannot serve ${dir}: ${e.message}`);
    process.exit(1);
  });
}

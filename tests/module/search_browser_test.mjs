// A real browser against the module inside wghost: open the start page, type
// a keyword into the form, submit, see the result lines, follow MORE LINKS
// and see the next hits. Keeps a screenshot of the result page.
//
//   node --experimental-websocket search_browser_test.mjs SOURCE_DIR BIN_DIR ARTIFACT_DIR
//
// Exit status 0 passed, 1 failed, 77 skipped (no chromium on PATH).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const [sourceDir, binDir, artifactDir] = process.argv.slice(2);
const children = [];
const temporary = [];

function finish(status, message) {
  if (message) console.log(message);
  for (const child of children) child.kill('SIGTERM');
  setTimeout(() => {
    for (const directory of temporary) fs.rmSync(directory, { recursive: true, force: true });
    process.exit(status);
  }, 500);
}

function onPath(name) {
  for (const directory of (process.env.PATH || '').split(':')) {
    const candidate = path.join(directory, name);
    if (fs.existsSync(candidate)) return candidate;
  }
  return null;
}

// Resolves with the first match of pattern in what the child writes.
function waitFor(stream, pattern, what) {
  return new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`no ${what} after 30 s:\n${seen}`)), 30000);
    stream.on('data', (chunk) => {
      seen += chunk;
      const found = seen.match(pattern);
      if (found) {
        clearTimeout(timer);
        resolve(found);
      }
    });
  });
}

async function startHost() {
  const driveC = fs.mkdtempSync(path.join(os.tmpdir(), 'qs_browser_'));
  temporary.push(driveC);
  const layOut = spawnSync(path.join(sourceDir, 'scripts/lay-out-host'), [driveC, '0', 'pages.example.net', binDir]);
  if (layOut.status !== 0) throw new Error(`lay-out-host failed: ${layOut.stderr}`);
  const hostDir = path.join(driveC, 'WGSERV');
  const host = spawn(path.join(binDir, 'wghost'), ['QS_WWW'], {
    cwd: hostDir,
    env: { ...process.env, DOS_DRIVES: `C=${driveC}`, MCVPATH: hostDir },
  });
  children.push(host);
  host.stdout.setEncoding('utf8');
  const found = await waitFor(host.stdout, /Listening on http:\/\/127\.0\.0\.1:(\d+)\//, 'listening host');
  return Number(found[1]);
}

async function startBrowser(chromium) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qs_chromium_'));
  temporary.push(profile);
  const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, '--remote-debugging-address=127.0.0.1',
    '--remote-debugging-port=0', '--window-size=1000,900', 'about:blank'];
  if (process.getuid && process.getuid() === 0) flags.unshift('--no-sandbox');
  const browser = spawn(chromium, flags);
  children.push(browser);
  browser.stderr.setEncoding('utf8');
  const found = await waitFor(browser.stderr, /DevTools listening on ws:\/\/127\.0\.0\.1:(\d+)\//, 'DevTools');
  const targets = await (await fetch(`http://127.0.0.1:${found[1]}/json/list`)).json();
  const page = targets.find((target) => target.type === 'page');
  return page.webSocketDebuggerUrl;
}

// A minimal DevTools protocol client over one page.
async function connect(url) {
  const socket = new WebSocket(url);
  await new Promise((resolve, reject) => {
    socket.onopen = resolve;
    socket.onerror = reject;
  });
  let nextId = 1;
  const pending = new Map();
  const listeners = [];
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (message.id && pending.has(message.id)) {
      const { resolve, reject } = pending.get(message.id);
      pending.delete(message.id);
      if (message.error) reject(new Error(message.error.message));
      else resolve(message.result);
    } else if (message.method) {
      for (const listener of [...listeners]) listener(message);
    }
  };
  const send = (method, params = {}) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      socket.send(JSON.stringify({ id, method, params }));
    });
  const loaded = () =>
    new Promise((resolve) => {
      const listener = (message) => {
        if (message.method === 'Page.loadEventFired') {
          listeners.splice(listeners.indexOf(listener), 1);
          resolve();
        }
      };
      listeners.push(listener);
    });
  const evaluate = async (expression) =>
    (await send('Runtime.evaluate', { expression, returnByValue: true })).result.value;
  return { send, loaded, evaluate };
}

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// Hit lines link to the indexed pages; the page's own links go elsewhere.
const hitLinks = `[...document.querySelectorAll('a')].map((a) => a.href)
                  .filter((href) => href.startsWith('http://pages.example.net/'))`;

async function main() {
  const chromium = onPath('chromium') || onPath('chromium-browser');
  if (!chromium) return finish(77, 'chromium is not on PATH: skipped');
  const port = await startHost();
  const page = await connect(await startBrowser(chromium));
  await page.send('Page.enable');

  let load = page.loaded();
  await page.send('Page.navigate', { url: `http://127.0.0.1:${port}/Scoutex.htm` });
  await load;
  const startText = await page.evaluate('document.body.innerText');
  check(/\d+ pages, \d+ keywords/.test(startText), `start page without its figures:\n${startText}`);
  check(await page.evaluate(`document.querySelector('img').naturalWidth === 32`), 'the logo graphic did not load');

  await page.evaluate(`document.querySelector('input[name=KeyWord]').focus()`);
  await page.send('Input.insertText', { text: 'modem' });
  load = page.loaded();
  await page.evaluate(`document.querySelector('input[type=submit]').click()`);
  await load;
  const url = await page.evaluate('location.href');
  check(/KeyWord=modem/.test(url), `the form went to ${url}`);
  const first = await page.evaluate(hitLinks);
  check(first.length === 10, `first result page lists ${first.length} hits`);

  fs.mkdirSync(artifactDir, { recursive: true });
  const shot = await page.send('Page.captureScreenshot', { format: 'png' });
  fs.writeFileSync(path.join(artifactDir, 'search_result_page.png'), Buffer.from(shot.data, 'base64'));

  load = page.loaded();
  const clicked = await page.evaluate(
    `(() => { const more = [...document.querySelectorAll('a')].find((a) => a.innerText.includes('MORE LINKS'));
              if (more) more.click(); return !!more; })()`);
  check(clicked, 'no MORE LINKS on the first result page');
  await load;
  const second = await page.evaluate(hitLinks);
  check(second.length > 0, 'the next page lists no hits');
  check(second.every((link) => !first.includes(link)), 'the next page repeats hits of the first');
  finish(0, `passed: ${first.length} + ${second.length} hits; screenshot in ${artifactDir}`);
}

main().catch((error) => finish(1, `FAILED: ${error.stack || error}`));

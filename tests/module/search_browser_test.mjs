// A real browser against the module inside wghost: open the start page, type
// a keyword into the form, then two words into the result page's search box;
// see the hit count and a highlighted excerpt, follow Next and Previous.
// Keeps screenshots of the result page at 1200 px and at 400 px width.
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

// Submits the focused page's search form with text in its first text field.
async function search(page, field, submit, text) {
  await page.evaluate(`(() => { const box = document.querySelector('${field}'); box.focus(); box.select(); })()`);
  await page.send('Input.insertText', { text });
  const load = page.loaded();
  await page.evaluate(`document.querySelector('${submit}').click()`);
  await load;
}

async function follow(page, selector) {
  const load = page.loaded();
  const clicked = await page.evaluate(
    `(() => { const link = document.querySelector('${selector}'); if (link) link.click(); return !!link; })()`);
  check(clicked, `no ${selector} on the page`);
  await load;
}

// "Results 1-10 of 15 for modem club" as numbers.
async function range(page) {
  const text = await page.evaluate('document.body.innerText');
  const found = text.match(/Results (\d+)-(\d+) of (\d+) for modem club/);
  check(found, `no hit count on the page:\n${text}`);
  return found.slice(1).map(Number);
}

async function screenshot(page, width, name) {
  const mobile = width < 600;
  await page.send('Emulation.setDeviceMetricsOverride', { width, height: 900, deviceScaleFactor: 1, mobile });
  const overflow = await page.evaluate('document.documentElement.scrollWidth');
  check(overflow <= width, `at ${width} px the page is ${overflow} px wide`);
  const shot = await page.send('Page.captureScreenshot', { format: 'png' });
  fs.writeFileSync(path.join(artifactDir, name), Buffer.from(shot.data, 'base64'));
}

async function main() {
  const chromium = onPath('chromium') || onPath('chromium-browser');
  if (!chromium) return finish(77, 'chromium is not on PATH: skipped');
  const port = await startHost();
  const page = await connect(await startBrowser(chromium));
  await page.send('Page.enable');

  const load = page.loaded();
  await page.send('Page.navigate', { url: `http://127.0.0.1:${port}/Scoutex.htm` });
  await load;
  const startText = await page.evaluate('document.body.innerText');
  check(/\d+ pages, \d+ keywords/.test(startText), `start page without its figures:\n${startText}`);
  check(await page.evaluate(`document.querySelector('img').naturalWidth === 32`), 'the logo graphic did not load');

  await search(page, 'input[name=KeyWord]', 'input[type=submit]', 'modem');
  let url = await page.evaluate('location.href');
  check(/KeyWord=modem/.test(url), `the form went to ${url}`);
  check((await page.evaluate(hitLinks)).length > 0, 'no hits for modem');

  // The result page's own box, filled with the query, takes the next search.
  check(await page.evaluate(`document.querySelector('input[name=KeyWord]').value`) === 'modem',
    'the search box does not hold the query');
  await search(page, 'input[name=KeyWord]', 'form button[type=submit]', 'modem club');
  url = await page.evaluate('location.href');
  check(/KeyWord=modem\+club/.test(url), `the result page's form went to ${url}`);
  const [from, to, total] = await range(page);
  check(from === 1 && to === 10 && total > 10, `first page shows ${from}-${to} of ${total}`);
  const first = await page.evaluate(hitLinks);
  check(first.length === 10, `first result page lists ${first.length} hits`);
  const highlighted = await page.evaluate(`[...document.querySelectorAll('.excerpt b')].map((b) => b.innerText)`);
  check(highlighted.length > 0 && highlighted.every((word) => /modem|club/i.test(word)),
    `excerpt highlights: ${JSON.stringify(highlighted)}`);

  fs.mkdirSync(artifactDir, { recursive: true });
  await screenshot(page, 1200, 'search_result_1200.png');
  await screenshot(page, 400, 'search_result_400.png');

  await follow(page, 'a[rel=next]');
  const [nextFrom] = await range(page);
  check(nextFrom === 11, `the next page starts at ${nextFrom}`);
  const second = await page.evaluate(hitLinks);
  check(second.length > 0, 'the next page lists no hits');
  check(second.every((link) => !first.includes(link)), 'the next page repeats hits of the first');

  await follow(page, 'a[rel=prev]');
  const back = await page.evaluate(hitLinks);
  check(JSON.stringify(back) === JSON.stringify(first), 'Previous does not give the first page back');
  finish(0, `passed: ${first.length} + ${second.length} of ${total} hits; screenshots in ${artifactDir}`);
}

main().catch((error) => finish(1, `FAILED: ${error.stack || error}`));

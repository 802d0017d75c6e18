// The browser build in a real browser: Debian's chromium, headless, driven through
// playwright-core. Each check prints "ok - ..." or "not ok - ..."; the exit status is 1 if any
// failed.
//
//   node tests/web/browser-test.mjs --build build/web --desktop build/ci/handoff [--out DIR]
//
// --desktop is the desktop binary: its bot gives the winning taps, its headless run the result
// line the page must match, its screenshot mode the picture the page's drawing is held against.
import { chromium } from 'playwright-core';
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, mkdirSync, readFileSync, writeFileSync, cpSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { decodePng, meanDifference, sceneStats } from './png.mjs';

const args = Object.fromEntries(process.argv.slice(2).reduce((pairs, arg, i, all) =>
  arg.startsWith('--') ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs, []));
const build = resolve(args.build || 'build/web');
const desktop = resolve(args.desktop || 'build/release/handoff');
const out = resolve(args.out || join(build, 'test'));
mkdirSync(out, { recursive: true });
const repo = resolve(new URL('../..', import.meta.url).pathname);

// A phone held upright: 390 x 844 CSS pixels at a device pixel ratio of 2, touch only.
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
// The same phone at a pixel ratio of 1, for the long plays: a software-rendered canvas a quarter
// the size draws four times as fast.
const PHONE_LIGHT = { ...PHONE, deviceScaleFactor: 1 };
// Where the taps land: the middle of the course, clear of the HUD's buttons.
const TAP = { x: 195, y: 520 };

let failures = 0;
function check(condition, what, detail = '') {
  console.log(`${condition ? 'ok' : 'not ok'} - ${what}${detail ? ` (${detail})` : ''}`);
  if (!condition) failures++;
  return condition;
}

function runDesktop(options) {
  return execFileSync(desktop, options, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
}

// Serves `dir` on 127.0.0.1 with the project's own server; resolves to { url, stop }.
function serve(dir, port = 0) {
  return new Promise((resolvePromise, reject) => {
    const server = spawn('python3', [join(repo, 'scripts/web-serve.py'), dir, String(port)], { stdio: ['ignore', 'pipe', 'inherit'] });
    server.stdout.setEncoding('utf8');
    server.stdout.once('data', (line) => {
      const match = /http:\/\/127\.0\.0\.1:\d+\//.exec(line);
      if (!match) return reject(new Error(`the server said: ${line}`));
      resolvePromise({ url: match[0], stop: () => new Promise((done) => { server.once('exit', done); server.kill(); }) });
    });
    server.once('error', reject);
  });
}

function onPath(program) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = join(dir, program);
    if (existsSync(candidate)) return candidate;
  }
  throw new Error(`${program} is not on PATH (scripts/install-deps.sh --web installs it)`);
}

async function launch() {
  const options = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'];
  // Chromium's sandbox cannot start as root; as any other user it stays on.
  if (process.getuid && process.getuid() === 0) options.push('--no-sandbox');
  return chromium.launch({ executablePath: onPath('chromium'), headless: true, args: options });
}

// The page's console, kept for the checks that look for a log line.
function watchConsole(page) {
  const lines = [];
  page.on('console', (message) => lines.push(message.text()));
  page.on('pageerror', (error) => lines.push(`page error: ${error.message}`));
  if (process.env.HANDOFF_TEST_VERBOSE) page.on('console', (message) => console.log(`  page: ${message.text()}`));
  return lines;
}

async function waitForGame(page) {
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun && Module._handoff_frame &&
                                   Module._handoff_frame() >= 0, null, { timeout: 60000 });
}

const state = (page) => page.evaluate(() => Module.UTF8ToString(Module._handoff_state()));
const frame = (page) => page.evaluate(() => Module._handoff_frame());

// Stepped clock: lets the page run frames until the world has stepped `target` of them.
async function stepTo(page, target) {
  await page.evaluate((t) => Module._handoff_grant_frames(t - Module._handoff_frame()), target);
  await page.waitForFunction((t) => Module._handoff_frame() >= t, target, { timeout: 120000, polling: 16 });
}

// Plays with real touches at the given frames (a tap for frame F lands before frame F steps),
// then steps frame by frame until the level is won or lost; returns the result line.
async function playToEnd(page, taps) {
  for (const tapFrame of taps) {
    await stepTo(page, tapFrame - 1);
    await page.touchscreen.tap(TAP.x, TAP.y);
    await stepTo(page, tapFrame);
  }
  // The page stops granting frames in the frame the level ends, so the line names that frame.
  await page.evaluate(() => Module._handoff_grant_frames_to_end(3600));
  await page.waitForFunction(() => !/outcome=running/.test(Module.UTF8ToString(Module._handoff_state())) ||
                                   Module._handoff_frame() >= 3600, null, { timeout: 300000, polling: 100 });
  return state(page);
}

async function screenshot(page, name) {
  const file = join(out, name);
  await page.screenshot({ path: file });
  return decodePng(readFileSync(file));
}

async function phoneSession(browser, url, phone = PHONE) {
  const context = await browser.newContext(phone);
  // The browser's vibration calls, recorded.
  await context.addInitScript(() => {
    window.handoffVibrations = [];
    navigator.vibrate = (pattern) => { window.handoffVibrations.push(pattern); return true; };
  });
  const page = await context.newPage();
  const consoleLines = watchConsole(page);
  await page.goto(url);
  await waitForGame(page);
  return { context, page, consoleLines };
}

async function testPlayAndReload(browser, url) {
  const taps = /win=([\d,]+)/.exec(runDesktop(['--solve', '1']))[1].split(',').map(Number);
  const desktopData = mkdtempSync(join(tmpdir(), 'handoff-desktop-'));
  const expected = runDesktop(['--data-dir', desktopData, '--headless', '--taps', taps.join(',')]);
  rmSync(desktopData, { recursive: true, force: true });

  const { context, page, consoleLines } = await phoneSession(browser, `${url}?clock=stepped`, PHONE_LIGHT);
  await stepTo(page, 1);
  check((await state(page)).startsWith('level=1 outcome=running coins=0 '), 'a first visit starts at level 1', await state(page));
  const line = await playToEnd(page, taps);
  check(line === expected, 'level 1 played with the bot\'s winning taps gives the desktop\'s result line',
        `page: ${line}; desktop: ${expected}`);
  await page.waitForFunction(() => Module.handoffSavesWritten > 0, null, { timeout: 10000 }).catch(() => {});
  check(await page.evaluate(() => Module.handoffSavesWritten) > 0, 'the won level was written to the browser storage');
  const vibrations = await page.evaluate(() => window.handoffVibrations);
  check(vibrations.length > 0 && vibrations.every((ms) => ms > 0), 'passes and the goal vibrate through the browser\'s vibration call',
        JSON.stringify(vibrations));

  const coins = /coins=(\d+)/.exec(expected)[1];
  await page.reload();
  await waitForGame(page);
  await stepTo(page, 1);
  const reloaded = await state(page);
  check(reloaded.startsWith(`level=2 outcome=running coins=${coins} `), 'a reload continues at level 2 with the coins kept', reloaded);
  check(!consoleLines.some((l) => /page error|Aborted/.test(l)), 'no page error', consoleLines.filter((l) => /page error|Aborted/.test(l)).join('; '));
  await context.close();
}

// The drawing at the phone's pixel ratio: frame 40 of level 1 against the desktop's own picture.
async function testDrawing(browser, url) {
  const { context, page } = await phoneSession(browser, `${url}?clock=stepped`);
  await stepTo(page, 40);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const shot = await screenshot(page, 'level-1-frame-40-phone.png');
  const stats = sceneStats(shot);
  check(shot.width === 780 && shot.height === 1688, 'the canvas fills the phone screen at its pixel ratio', `${shot.width}x${shot.height}`);
  check(stats.colours > 200 && stats.coveredShare > 0.5, 'the screenshot holds a drawn scene',
        `${stats.colours} colours, ${(stats.coveredShare * 100).toFixed(0)} % not the commonest colour`);
  const desktopData = mkdtempSync(join(tmpdir(), 'handoff-desktop-'));
  runDesktop(['--data-dir', desktopData, '--screenshot', join(out, 'level-1-frame-40-desktop.png'), '--level', '1', '--frame', '40',
              '--size', '780x1688']);
  rmSync(desktopData, { recursive: true, force: true });
  const reference = decodePng(readFileSync(join(out, 'level-1-frame-40-desktop.png')));
  const difference = meanDifference(shot, reference);
  check(difference < 8, 'the page draws what the desktop draws at the same frame', `mean difference ${difference.toFixed(2)} of 255`);

  // A rotated or resized viewport: the canvas follows at the same pixel ratio.
  await page.setViewportSize({ width: 360, height: 740 });
  await page.waitForFunction(() => Module.canvas.width === 720 && Module.canvas.height === 1480, null, { timeout: 5000 })
    .catch(() => {});
  const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  check(size[0] === 720 && size[1] === 1480, 'the canvas follows a resized viewport', size.join('x'));
  await context.close();
}

// A collector on another port of 127.0.0.1 that acknowledges every event it is sent (and
// answers the browser's cross-origin preflight).
async function startCollector() {
  const batches = [];
  const server = createServer((request, response) => {
    response.setHeader('Access-Control-Allow-Origin', '*');
    response.setHeader('Access-Control-Allow-Headers', 'Content-Type, Authorization');
    if (request.method === 'OPTIONS') { response.writeHead(204); response.end(); return; }
    let body = '';
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', () => {
      const batch = JSON.parse(body);
      batches.push({ authorization: request.headers.authorization, events: batch.events });
      if (process.env.HANDOFF_TEST_VERBOSE) console.log(`collector: ${batch.events.length} events`);
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify({ acknowledged: batch.events.map((e) => e.id) }));
    });
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { batches, endpoint: `http://127.0.0.1:${server.address().port}/collect`, stop: () => server.close() };
}

async function testAnalyticsUploads(browser, url) {
  const collector = await startCollector();
  const { context, page } = await phoneSession(browser, `${url}?clock=stepped`, PHONE_LIGHT);
  await page.evaluate((endpoint) => new Promise((done) => {
    Module.FS.writeFile('/save/analytics.json', JSON.stringify({ endpoint, collector_key: 'browser-test-key', appmetrica: { api_key: 'browser-test' } }));
    Module.FS.syncfs(false, done);
  }), collector.endpoint);
  await page.reload();
  await waitForGame(page);
  const arrived = async (count) => {
    for (let i = 0; i < 400 && collector.batches.length < count; ++i) await page.waitForTimeout(100);
    return collector.batches.length >= count;
  };
  // A level's start and end are reported and flushed.
  const taps = /win=([\d,]+)/.exec(runDesktop(['--solve', '1']))[1].split(',').map(Number);
  await playToEnd(page, taps);
  const first = await arrived(1);
  const events = collector.batches.flatMap((b) => b.events);
  check(first && events.length > 0 && collector.batches.every((b) => b.authorization === 'Bearer browser-test-key'),
        'the page uploads the outbox through fetch with the collector key',
        first ? `${events.length} events: ${[...new Set(events.map((e) => e.name))].join(', ')}` : 'nothing arrived');
  const ids = events.map((e) => e.id);
  check(new Set(ids).size === ids.length, 'acknowledged events are not sent again', `${ids.length} events`);
  collector.stop();
  await context.close();
}

async function testPauseWhenHidden(browser, url) {
  const { context, page } = await phoneSession(browser, url);
  await page.waitForFunction(() => Module._handoff_frame() > 10, null, { timeout: 30000 });
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  await page.waitForFunction(() => Module._handoff_paused() === 1, null, { timeout: 5000 });
  const before = await frame(page);
  await page.waitForTimeout(700);
  const after = await frame(page);
  check(after === before, 'a hidden page does not step the game', `frames ${before} -> ${after}`);
  await setHidden(false);
  await page.waitForFunction((f) => Module._handoff_frame() > f + 5, after, { timeout: 10000 });
  check(true, 'the game goes on when the page is shown again');
  await context.close();
}

async function testCoinsAndDamagedStorage(browser, url) {
  // A person's taps: the bot's most forgiving route with every tap 150 ms (9 frames) late, the
  // way a player taps after seeing the catch; the route picks up coins on the way.
  const route = /win=([\d,]+)/.exec(runDesktop(['--solve', '1']))[1].split(',').map(Number);
  const taps = route.map((f) => f + 9);
  const expected = runDesktop(['--data-dir', mkdtempSync(join(tmpdir(), 'handoff-desktop-')), '--headless', '--taps', taps.join(',')]);
  const { context, page, consoleLines } = await phoneSession(browser, `${url}?clock=stepped`, PHONE_LIGHT);
  const line = await playToEnd(page, taps);
  const coins = Number(/coins=(\d+)/.exec(expected)[1]);
  check(line === expected && expected.includes('outcome=won') && coins > 0, 'a win that picks up coins gives the desktop\'s result line', `page: ${line}; desktop: ${expected}`);
  await page.waitForFunction(() => Module.handoffSavesWritten > 0, null, { timeout: 10000 });
  await page.reload();
  await waitForGame(page);
  await stepTo(page, 1);
  const reloaded = await state(page);
  check(reloaded.startsWith(`level=2 outcome=running coins=${coins} `), 'a reload keeps the coins picked up', reloaded);

  // Every saved file but the log overwritten with noise, and written to IndexedDB.
  const damaged = await page.evaluate(() => new Promise((done) => {
    const names = Module.FS.readdir('/save').filter((n) => n !== '.' && n !== '..' && !n.endsWith('.log'));
    for (const name of names) Module.FS.writeFile('/save/' + name, 'not a store: ' + 'x'.repeat(5000));
    Module.FS.syncfs(false, () => done(names));
  }));
  await page.reload();
  await waitForGame(page);
  await stepTo(page, 1);
  const fresh = await state(page);
  check(damaged.length > 0 && fresh.startsWith('level=1 outcome=running coins=0 '), 'damaged browser storage starts a fresh store',
        `damaged ${damaged.join(', ')}; ${fresh}`);
  check(consoleLines.some((l) => /KeyValueStore/.test(l) && /aside/.test(l)), 'and says so in the log',
        consoleLines.filter((l) => /KeyValueStore/.test(l)).join(' | '));
  await context.close();
}

async function testNoBrowserStorage(browser, url) {
  const context = await browser.newContext(PHONE);
  // A browser that refuses IndexedDB (some private modes): the game must still start.
  await context.addInitScript(() => { Object.defineProperty(window, 'indexedDB', { get: () => undefined }); });
  const page = await context.newPage();
  const consoleLines = watchConsole(page);
  await page.goto(url);
  await waitForGame(page);
  await page.waitForFunction(() => Module._handoff_frame() > 5, null, { timeout: 30000 });
  check(consoleLines.some((l) => /browser's storage could not be read/.test(l)),
        'without browser storage the game starts fresh and says so', consoleLines.filter((l) => /storage/.test(l)).join(' | '));
  await context.close();
}

async function testSingleFileFromDisk(browser) {
  const { context, page, consoleLines } = await phoneSession(browser, pathToFileURL(join(build, 'handoff.html')).href);
  await page.waitForFunction(() => Module._handoff_frame() > 30, null, { timeout: 60000 });
  const shot = await screenshot(page, 'single-file-from-disk.png');
  const stats = sceneStats(shot);
  check(stats.colours > 200 && stats.coveredShare > 0.5, 'the one-file page opened from disk plays and draws',
        `${stats.colours} colours`);
  check(!consoleLines.some((l) => /page error|Aborted/.test(l)), 'the one-file page has no page error');
  await context.close();
}

async function testOffline(browser) {
  // A copy, so that the server can be stopped and a later version written over it.
  const dir = mkdtempSync(join(tmpdir(), 'handoff-split-'));
  cpSync(join(build, 'split'), dir, { recursive: true });
  let server = await serve(dir);
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  watchConsole(page);
  await page.goto(server.url);
  await waitForGame(page);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
  const firstCaches = await page.evaluate(() => caches.keys());
  await server.stop();

  await page.reload();
  await waitForGame(page);
  await page.waitForFunction(() => Module._handoff_frame() > 10, null, { timeout: 30000 });
  check(true, 'with the server stopped, a reload still starts the game (service worker)');

  // A new version at the same address: the next start caches it in place of the old one.
  const version = /const VERSION = '([0-9a-f]+)'/.exec(readFileSync(join(dir, 'sw.js'), 'utf8'))[1];
  const newVersion = version.split('').reverse().join('');
  writeFileSync(join(dir, 'sw.js'), readFileSync(join(dir, 'sw.js'), 'utf8').replace(version, newVersion));
  server = await serve(dir, new URL(server.url).port);
  await page.reload();
  await waitForGame(page);
  const cachesSwapped = await page.waitForFunction((v) => caches.keys().then((keys) => keys.length === 1 && keys[0] === 'handoff-' + v),
                                                   newVersion, { timeout: 120000, polling: 250 }).then(() => true, () => false);
  await server.stop();
  check(firstCaches.length === 1 && firstCaches[0] === 'handoff-' + version, 'the first visit caches its version', firstCaches.join(', '));
  check(cachesSwapped, 'a new version replaces the cached one', `caches now ${(await page.evaluate(() => caches.keys())).join(', ')}`);
  await context.close();
  rmSync(dir, { recursive: true, force: true });
}

// --only NAME runs one group (play, drawing, pause, storage, no-storage, analytics, single, offline).
const only = args.only;
const wanted = (name) => !only || only === name;
const browser = await launch();
try {
  const server = await serve(join(build, 'split'));
  try {
    if (wanted('play')) await testPlayAndReload(browser, server.url);
    if (wanted('drawing')) await testDrawing(browser, server.url);
    if (wanted('pause')) await testPauseWhenHidden(browser, server.url);
    if (wanted('storage')) await testCoinsAndDamagedStorage(browser, server.url);
    if (wanted('no-storage')) await testNoBrowserStorage(browser, server.url);
    if (wanted('analytics')) await testAnalyticsUploads(browser, server.url);
  } finally {
    await server.stop();
  }
  if (wanted('single')) await testSingleFileFromDisk(browser);
  if (wanted('offline')) await testOffline(browser);
} catch (error) {
  check(false, 'the browser tests ran to the end', error.stack || String(error));
} finally {
  await browser.close();
}
process.exit(failures ? 1 : 0);

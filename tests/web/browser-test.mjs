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

// The desktop's headless result line, as far as the page reports it: the page's line ends at the
// frames, the desktop's goes on with the worn and owned skins.
function runDesktop(options) {
  const line = execFileSync(desktop, options, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  return line.replace(/ ball=\S+ kit=\S+ owned=\S*$/, '');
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

const touchTap = (page) => page.touchscreen.tap(TAP.x, TAP.y);
const mouseClick = (page) => page.mouse.click(TAP.x, TAP.y);

// Plays with real touches (or `tap`) at the given frames (a tap for frame F lands before frame
// F steps), then steps frame by frame until the level is won or lost; returns the result line.
async function playToEnd(page, taps, tap = touchTap) {
  for (const tapFrame of taps) {
    await stepTo(page, tapFrame - 1);
    await tap(page);
    await stepTo(page, tapFrame);
  }
  // The page stops granting frames in the frame the level ends, so the line names that frame.
  await page.evaluate(() => Module._handoff_grant_frames_to_end(3600));
  await page.waitForFunction(() => !/outcome=running/.test(Module.UTF8ToString(Module._handoff_state())) ||
                                   Module._handoff_frame() >= 3600, null, { timeout: 300000, polling: 100 });
  return state(page);
}

// Waits until what the game has saved so far is in IndexedDB.
async function waitForBrowserStorage(page) {
  await page.waitForFunction(() => Module.handoffSavesWritten > 0 && !Module.handoffSavesBusy(), null, { timeout: 20000 })
    .catch(() => {});
  return page.evaluate(() => Module.handoffSavesWritten > 0 && !Module.handoffSavesBusy());
}

// Presses a control of the game's UI (handoff_control_point) with the mouse at its place on
// the screen; false when it is not shown.
async function clickControl(page, name) {
  const point = await page.evaluate((n) => {
    const text = Module.UTF8ToString(Module.ccall('handoff_control_point', 'number', ['string'], [n]));
    if (!text) return null;
    const [x, y] = text.split(',').map(Number);
    const box = Module.canvas.getBoundingClientRect();
    return { x: box.left + x * box.width / Module.canvas.width, y: box.top + y * box.height / Module.canvas.height };
  }, name);
  if (!point) return false;
  await page.mouse.click(point.x, point.y);
  return true;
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
  check(await waitForBrowserStorage(page), 'the won level was written to the browser storage');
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

// Writes an analytics settings file into the page's store that sends both services' reports to
// `endpoint`, and restarts the game so that it reads it.
async function pointAnalyticsAt(page, endpoint) {
  await page.evaluate((to) => new Promise((done) => {
    Module.FS.writeFile('/save/analytics.json', JSON.stringify({ endpoint: to, collector_key: 'browser-test-key', appmetrica: { api_key: 'browser-test' } }));
    Module.FS.syncfs(false, done);
  }), endpoint);
  await page.reload();
  await waitForGame(page);
}

async function testAnalyticsUploads(browser, url) {
  const collector = await startCollector();
  const { context, page } = await phoneSession(browser, `${url}?clock=stepped`, PHONE_LIGHT);
  await pointAnalyticsAt(page, collector.endpoint);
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

// A desktop browser's window: a mouse, no touch screen.
const DESKTOP_WINDOW = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 1 };

// With the mouse: level 1 is started and won by clicks, the sound starts at the first click
// (not before), passes and the goal vibrate; the vibration switch of the settings window,
// clicked off, silences the vibrations of the next level.
async function testMouseSoundAndVibrationSwitch(browser) {
  // An address of its own: chromium lets a page start its sound without a gesture on an origin
  // that was tapped before (the other checks), as it would for a site the player came back to.
  const server = await serve(join(build, 'split'));
  const url = server.url;
  const context = await browser.newContext(DESKTOP_WINDOW);
  // The page's audio context is reported as it is made. Until then the test must not touch the
  // page: playwright's page.evaluate counts as a user gesture, after which chromium would let
  // the context start at once.
  let audioMade;
  const audioMadeState = new Promise((resolvePromise) => { audioMade = resolvePromise; });
  await context.exposeBinding('handoffAudioMade', (source, state) => audioMade(state));
  await context.addInitScript(() => {
    window.handoffVibrations = [];
    navigator.vibrate = (pattern) => { window.handoffVibrations.push(pattern); return true; };
    // The audio contexts the game makes, kept to read their state.
    window.handoffAudioContexts = [];
    const Original = window.AudioContext;
    window.AudioContext = window.webkitAudioContext = class extends Original {
      constructor(...options) {
        super(...options);
        window.handoffAudioContexts.push(this);
        window.handoffAudioMade(this.state);
      }
    };
  });
  const page = await context.newPage();
  const consoleLines = watchConsole(page);
  await page.goto(`${url}?clock=stepped`);
  const stateWhenMade = await Promise.race([audioMadeState, new Promise((done) => setTimeout(() => done('never made'), 60000))]);
  await waitForGame(page);
  const audioStates = () => page.evaluate(() => window.handoffAudioContexts.map((c) => c.state));

  const taps = /win=([\d,]+)/.exec(runDesktop(['--solve', '1']))[1].split(',').map(Number);
  const desktopData = mkdtempSync(join(tmpdir(), 'handoff-desktop-'));
  const expected = runDesktop(['--data-dir', desktopData, '--headless', '--taps', taps.join(',')]);
  rmSync(desktopData, { recursive: true, force: true });
  await stepTo(page, taps[0] - 1);
  const beforeClick = await audioStates();
  await page.mouse.click(TAP.x, TAP.y);
  await page.waitForFunction(() => window.handoffAudioContexts.some((c) => c.state === 'running'), null, { timeout: 5000 })
    .catch(() => {});
  const afterClick = await audioStates();
  check(stateWhenMade === 'suspended' && beforeClick.length > 0 && beforeClick.every((s) => s !== 'running') &&
        afterClick.some((s) => s === 'running'),
        'the sound starts at the first click, not before',
        `made ${stateWhenMade}; before the click: ${beforeClick.join(', ')}; after: ${afterClick.join(', ')}`);
  await stepTo(page, taps[0]);
  const line = await playToEnd(page, taps.slice(1), mouseClick);
  check(line === expected, 'level 1 started and won by mouse clicks gives the desktop\'s result line', `page: ${line}; desktop: ${expected}`);
  const vibrations = await page.evaluate(() => window.handoffVibrations);
  check(vibrations.length >= 2, 'passes and the goal vibrate while vibration is on', JSON.stringify(vibrations));

  // Level 2: the gear, the vibration switch and the close button clicked where they are drawn.
  await waitForBrowserStorage(page);
  await page.reload();
  await waitForGame(page);
  await stepTo(page, 1);
  await page.evaluate(() => { window.handoffVibrations = []; });
  const pressed = [];
  let at = 1;
  for (const [control, settle] of [['settings', 30], ['vibration', 5], ['close', 30]]) {
    pressed.push(await clickControl(page, control));
    at += settle;
    await stepTo(page, at);
  }
  const closed = (await page.evaluate(() => Module.UTF8ToString(Module.ccall('handoff_control_point', 'number', ['string'], ['close'])))) === '';
  // Taps until the level ends: a goal or an interception, which vibrate when vibration is on.
  const line2 = await playToEnd(page, Array.from({ length: 15 }, (_, i) => at + 10 + 40 * i), mouseClick);
  const after = await page.evaluate(() => window.handoffVibrations);
  check(pressed.every(Boolean) && closed && /^level=2 outcome=(won|lost) /.test(line2) && after.length === 0,
        'vibration switched off in the settings window: level 2 played to its end without a vibration',
        `controls found: ${pressed.join(', ')}; window closed: ${closed}; ${line2}; vibrations ${JSON.stringify(after)}`);
  check(!consoleLines.some((l) => /page error|Aborted/.test(l)), 'no page error with the mouse',
        consoleLines.filter((l) => /page error|Aborted/.test(l)).join('; '));
  await context.close();
  await server.stop();
}

// The browser's online state, switched through the DevTools protocol: offline, the events stay
// in the outbox and nothing is sent; the outbox reaches IndexedDB without a save of the game
// (a reload right after keeps the events); back online, they are sent.
async function testOfflineAnalytics(browser, url) {
  const collector = await startCollector();
  const context = await browser.newContext(PHONE_LIGHT);
  await context.addInitScript(() => {
    window.handoffPosts = 0;
    const original = window.fetch;
    window.fetch = function (input, init) {
      if (init && init.method === 'POST') window.handoffPosts++;
      return original.apply(this, arguments);
    };
  });
  const page = await context.newPage();
  watchConsole(page);
  await page.goto(`${url}?clock=stepped`);
  await waitForGame(page);
  await pointAnalyticsAt(page, collector.endpoint);
  // What was recorded up to now (the start) may go out before the network is cut.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
  await stepTo(page, 5);
  for (let i = 0; i < 50 && collector.batches.length === 0; ++i) await page.waitForTimeout(100);

  const devtools = await context.newCDPSession(page);
  const network = (offline) => devtools.send('Network.emulateNetworkConditions',
                                             { offline, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await devtools.send('Network.enable');
  await network(true);
  const offlineAt = Date.now();
  const postsBefore = await page.evaluate(() => window.handoffPosts);
  const batchesBefore = collector.batches.length;
  // Level 1 started (its start is recorded) and played for a while.
  await page.touchscreen.tap(TAP.x, TAP.y);
  await stepTo(page, 10);
  await page.touchscreen.tap(TAP.x, TAP.y);
  await stepTo(page, 120);
  const offlineState = await page.evaluate(() => navigator.onLine);
  const postsOffline = (await page.evaluate(() => window.handoffPosts)) - postsBefore;
  check(!offlineState && postsOffline === 0 && collector.batches.length === batchesBefore,
        'offline, the uploader sends nothing', `navigator.onLine ${offlineState}; ${postsOffline} requests started`);

  // A reload right after (still offline; the service worker starts the page): the events were
  // written to IndexedDB with the outbox.
  await waitForBrowserStorage(page);
  const reloadedAt = Date.now();
  await page.reload();
  await waitForGame(page);
  await stepTo(page, 5);
  await network(false);
  const recordedBefore = () => collector.batches.flatMap((b) => b.events).filter((e) => e.time >= offlineAt && e.time < reloadedAt);
  for (let i = 0; i < 200 && !recordedBefore().some((e) => e.name === 'level_start'); ++i) {
    await stepTo(page, 6 + i);
    await page.waitForTimeout(100);
  }
  const kept = recordedBefore(); // recorded offline, before the reload
  check(kept.some((e) => e.name === 'level_start'), 'a reload right after keeps the outbox, and back online its events are sent',
        `${kept.length} events recorded offline before the reload arrived: ${[...new Set(kept.map((e) => e.name))].join(', ')}`);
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
  await waitForBrowserStorage(page);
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

  // A new version at the same address: the next start installs its worker, which takes over
  // with the new files cached and the old version's cache dropped.
  const version = /const VERSION = '([0-9a-f]+)'/.exec(readFileSync(join(dir, 'sw.js'), 'utf8'))[1];
  const newVersion = version.split('').reverse().join('');
  writeFileSync(join(dir, 'sw.js'), readFileSync(join(dir, 'sw.js'), 'utf8').replace(version, newVersion));
  server = await serve(dir, new URL(server.url).port);
  await page.reload();
  await waitForGame(page);
  // The page asks for the worker's update at each start; the test waits for that update check
  // and for the worker it brings to be activated (or to fail), through the workers' events.
  const swap = await page.evaluate(() => Promise.race([
    navigator.serviceWorker.getRegistration().then(async (registration) => {
      await registration.update().catch(() => {});
      await new Promise((done) => {
        const settled = () => {
          const coming = registration.installing || registration.waiting;
          if (coming) return coming.addEventListener('statechange', settled, { once: true });
          const active = registration.active;
          if (active && active.state !== 'activated') return active.addEventListener('statechange', settled, { once: true });
          done();
        };
        settled();
      });
      return { settled: true, caches: await caches.keys() };
    }),
    new Promise((done) => setTimeout(() => caches.keys().then((keys) => done({ settled: false, caches: keys })), 300000)),
  ]));
  // The next start runs on the new version's cache, and the old one stays gone.
  await page.reload();
  await waitForGame(page);
  await page.waitForFunction(() => Module._handoff_frame() > 5, null, { timeout: 30000 });
  const cachesAfter = await page.evaluate(() => caches.keys());
  await server.stop();
  check(firstCaches.length === 1 && firstCaches[0] === 'handoff-' + version, 'the first visit caches its version', firstCaches.join(', '));
  const onlyNew = (keys) => keys.length === 1 && keys[0] === 'handoff-' + newVersion;
  check(swap.settled && onlyNew(swap.caches) && onlyNew(cachesAfter), 'a new version replaces the cached one, and the next start keeps only it',
        `${swap.settled ? 'worker updated' : 'no activated worker within 300 s'}; caches then: ${swap.caches.join(', ')}; at the next start: ${cachesAfter.join(', ')}`);
  await context.close();
  rmSync(dir, { recursive: true, force: true });
}

// --only NAME[,NAME...] runs only those groups (play, drawing, pause, storage, no-storage, analytics,
// offline-analytics, mouse, single, offline).
const only = args.only;
const wanted = (name) => !only || only.split(',').includes(name);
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
    if (wanted('offline-analytics')) await testOfflineAnalytics(browser, server.url);
  } finally {
    await server.stop();
  }
  if (wanted('mouse')) await testMouseSoundAndVibrationSwitch(browser);
  if (wanted('single')) await testSingleFileFromDisk(browser);
  if (wanted('offline')) await testOffline(browser);
} catch (error) {
  check(false, 'the browser tests ran to the end', error.stack || String(error));
} finally {
  await browser.close();
}
process.exit(failures ? 1 : 0);

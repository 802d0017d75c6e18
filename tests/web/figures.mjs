// Measures the page in headless chromium (swiftshader WebGL2), phone viewport 390 x 844 at a
// device pixel ratio of 2 (a 780 x 1688 canvas):
//  - start: from the navigation's start to the end of the first drawn frame (performance.now()
//    when the frame loop has stepped and drawn its first frame), served from 127.0.0.1;
//  - frame: the median time of a frame's step and draw up to glFinish while level 1 is played
//    with the bot's winning taps on the stepped clock.
// Each of --runs runs (default 3) in a fresh browser context; prints each run and the medians.
//
//   node tests/web/figures.mjs --build build/web --desktop build/release/handoff [--runs N]
import { chromium } from 'playwright-core';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';

const args = Object.fromEntries(process.argv.slice(2).reduce((pairs, arg, i, all) =>
  arg.startsWith('--') ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs, []));
const build = resolve(args.build || 'build/web');
const desktop = resolve(args.desktop || 'build/release/handoff');
const runs = Number(args.runs || 3);
const repo = resolve(new URL('../..', import.meta.url).pathname);

const chromiumPath = (process.env.PATH || '').split(':').map((d) => join(d, 'chromium')).find(existsSync);
const taps = /win=([\d,]+)/.exec(execFileSync(desktop, ['--solve', '1'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }))[1]
  .split(',').map(Number);

const server = spawn('python3', [join(repo, 'scripts/web-serve.py'), join(build, 'split'), '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((done) => server.stdout.once('data', (line) => done(/http:\S+\//.exec(String(line))[0])));
const options = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
if (process.getuid && process.getuid() === 0) options.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: options });

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const starts = [], frames = [];
for (let run = 1; run <= runs; ++run) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  await page.goto(`${url}?clock=stepped&time-frames`);
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun && Module._handoff_frame, null, { timeout: 60000 });
  await page.evaluate(() => Module._handoff_grant_frames(1));
  await page.waitForFunction(() => window.handoffFirstFrameMs !== undefined, null, { timeout: 60000 });
  const start = await page.evaluate(() => window.handoffFirstFrameMs);
  for (const tap of taps) {
    await page.evaluate((t) => Module._handoff_grant_frames(t - 1 - Module._handoff_frame()), tap);
    await page.waitForFunction((t) => Module._handoff_frame() >= t - 1, tap, { polling: 16 });
    await page.touchscreen.tap(195, 520);
  }
  await page.evaluate(() => Module._handoff_grant_frames_to_end(3600));
  await page.waitForFunction(() => !/outcome=running/.test(Module.UTF8ToString(Module._handoff_state())), null,
                             { timeout: 300000, polling: 100 });
  const frame = await page.evaluate(() => Module._handoff_median_frame_ms());
  const line = await page.evaluate(() => Module.UTF8ToString(Module._handoff_state()));
  console.log(`run ${run}: first drawn frame ${start.toFixed(0)} ms after navigation, median frame ${frame.toFixed(2)} ms (${line})`);
  starts.push(start);
  frames.push(frame);
  await context.close();
}
console.log(`median of ${runs}: first drawn frame ${median(starts).toFixed(0)} ms, median frame ${median(frames).toFixed(2)} ms`);
await browser.close();
server.kill();

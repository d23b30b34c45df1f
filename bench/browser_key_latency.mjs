// SPDX-License-Identifier: GPL-2.0-or-later
// Key to picture in the browser: GLYPHEX's page in headless chromium, at
// its menu's prompt, KEYS keys (100), "1" and Backspace in turn (the
// prompt's echo, then its erasing), each after a rest of 300 to 600 ms,
// timed from the key event reaching the page (its first listener) to the
// first animation frame after the canvas was drawn different from every
// picture it showed at rest (the cursor blinks there: two); and the page's
// main thread busy at that prompt over 10 s. One server, one browser.
// Run by bench/browser_key_latency.sh, which builds the site first.
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const site = process.env.CGA_SITE;
const source = process.env.CGA_SOURCE_DIR;
const keys = Number(process.env.KEYS || 100);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const server = spawn('python3', ['-u', join(source, 'tools', 'site_server.py'), site, '0'],
  { stdio: ['ignore', 'pipe', 'ignore'] });
const address = await new Promise((resolve) => {
  let said = '';
  server.stdout.on('data', (chunk) => {
    said += chunk;
    const port = /port (\d+)/.exec(said);
    if (port) resolve(`http://127.0.0.1:${port[1]}/`);
  });
});
const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run',
  '--disable-sync', '--disable-quic'];
if (process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: '/usr/lib/chromium/chromium', headless: true, args });

try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1000 });
  // Before the page's own script: the key's moment, and every drawing of
  // the canvas kept in a copy of it, compared with the pictures at rest.
  await page.evaluateOnNewDocument(() => {
    const probe = { keyAt: null, changedAt: null, shownAt: null, rest: [], shadow: null, width: 0, gathering: true };
    window.cgaProbe = probe;
    window.addEventListener('keydown', (event) => {
      probe.keyAt = performance.now();
      probe.changedAt = probe.shownAt = null;
      probe.gathering = false;
    }, true);
    // Compared a band of rows at a time (those just drawn; a cursor's blink
    // and a prompt's echo both lie in one), as 32-bit pixels.
    const sameRows = (a, b, from, to) => {
      for (let i = from; i < to; i += 1) if (a[i] !== b[i]) return false;
      return true;
    };
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (image, x, y) {
      put.call(this, image, x, y);
      const canvas = this.canvas;
      if (!probe.shadow || probe.width !== canvas.width || probe.shadow.length !== canvas.width * canvas.height) {
        probe.width = canvas.width;
        probe.shadow = new Uint32Array(canvas.width * canvas.height);
        probe.rest = [];
      }
      const pixels = new Uint32Array(image.data.buffer, image.data.byteOffset, image.width * image.height);
      for (let row = 0; row < image.height; row += 1)
        probe.shadow.set(pixels.subarray(row * image.width, (row + 1) * image.width), (y + row) * probe.width + x);
      const from = y * probe.width;
      const to = (y + image.height) * probe.width;
      const atRest = probe.rest.some((picture) => sameRows(picture, probe.shadow, from, to));
      if (probe.gathering) {
        if (!atRest) {
          if (probe.rest.length === 2) probe.rest = [];
          probe.rest.push(probe.shadow.slice());
        }
      } else if (!atRest && probe.keyAt !== null && probe.changedAt === null) {
        probe.changedAt = performance.now();
        requestAnimationFrame(() => { probe.shownAt = performance.now(); });
      }
    };
  });
  await page.goto(`${address}glyphex.html`);
  await page.waitForFunction(() => window.cgaPage && window.cgaPage.screenText().includes('Enter (1 or 2)'),
    { timeout: 30000 });
  await page.focus('canvas');
  await sleep(1000);
  const before = await page.metrics();
  await sleep(10000);
  const after = await page.metrics();
  const busy = (after.TaskDuration - before.TaskDuration) / (after.Timestamp - before.Timestamp);
  const times = [];
  // The first key starts the page's sound (an AudioContext): two keys
  // before the ones timed.
  for (let i = -2; i < keys; i += 1) {
    // At rest: the pictures of the prompt gathered anew.
    await page.evaluate(() => { window.cgaProbe.gathering = true; window.cgaProbe.rest = []; });
    await sleep(300 + Math.floor(Math.random() * 300));
    await page.keyboard.press((i + 2) % 2 === 0 ? 'Digit1' : 'Backspace');
    await page.waitForFunction(() => window.cgaProbe.shownAt !== null, { timeout: 5000, polling: 'raf' });
    const { keyAt, shownAt } = await page.evaluate(() => window.cgaProbe);
    if (i >= 0) times.push(shownAt - keyAt);
  }
  const sorted = [...times].sort((a, b) => a - b);
  const median = (sorted[(sorted.length - 1) >> 1] + sorted[sorted.length >> 1]) / 2;
  console.log(`each key, ms, in order: ${times.map((t) => t.toFixed(1)).join(' ')}`);
  console.log(`browser: median ${median.toFixed(2)} ms, worst ${sorted[sorted.length - 1].toFixed(2)} ms, of ${keys} keys; ` +
    `main thread busy at the prompt ${(busy * 100).toFixed(2)} %`);
} finally {
  await browser.close();
  server.kill();
}
